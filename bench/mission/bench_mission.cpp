// A mission of N tasks and M machines (local metres, wind, two airspeeds so
// that each machine has its own table, a few restricted tasks): time to read
// the file into a scenario, and from the file to the first improving
// planning of the search (what a user waits for before the first line).
//
//   bench_mission [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "batch/batch_run.hpp"
#include "mission/mission.hpp"
#include "scenario/scenario.hpp"
#include "search/fast_planning_problem.hpp"
#include "utils/rng.hpp"

namespace {

// Written once per size into the temporary directory; positions from a
// fixed sequence, so that every run reads the same file.
std::string mission_file(int tasks, int machines) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("bench-mission-" + std::to_string(tasks) + "-" +
                             std::to_string(machines) + "-" + std::to_string(getpid()) + ".json"))
                               .string();
  if (std::filesystem::exists(path)) return path;
  nlohmann::json j;
  j["service_time"] = 30;
  j["wind"] = {{"speed", 4.0}, {"from", 250.0}};
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525U + 1013904223U;
    return static_cast<double>(state >> 8) / 16777216.0;
  };
  for (int t = 0; t < tasks; ++t)
    j["tasks"].push_back({{"id", "t" + std::to_string(t)},
                          {"position", {{"x", 20000.0 * next()}, {"y", 20000.0 * next()}}},
                          {"restricted", t < machines}});
  for (int k = 0; k < machines; ++k)
    j["machines"].push_back({{"id", "m" + std::to_string(k)},
                             {"start", {{"x", 10000.0}, {"y", 10000.0}}},
                             {"airspeed", k % 2 == 0 ? 15.0 : 18.0},
                             {"restricted_limit", 1}});
  std::ofstream(path) << j.dump();
  return path;
}

void BM_LoadMission(benchmark::State& state) {
  const std::string path =
      mission_file(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    uav::Mission m = uav::load_mission(path, std::nullopt, std::nullopt);
    const uav::Scenario sc = uav::Scenario::from_data(std::move(m.data));
    benchmark::DoNotOptimize(sc.leg(0, 0, 1));
  }
  std::filesystem::remove(path);
}

void BM_FirstPlanning(benchmark::State& state) {
  const std::string path =
      mission_file(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    uav::Mission m = uav::load_mission(path, std::nullopt, std::nullopt);
    const uav::Scenario sc = uav::Scenario::from_data(std::move(m.data));
    uav::Rng rng;
    uav::Limits limits;
    limits.improvements = 1;
    const uav::RunResult r = uav::run_batch<uav::FastPlanningProblem>(sc, rng, limits);
    if (r.improvements != 1) state.SkipWithError("no first planning");
    benchmark::DoNotOptimize(r.best.durations().data());
  }
  std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_LoadMission)->Args({100, 5})->Args({1000, 10})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPlanning)->Args({100, 5})->Args({1000, 10})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
