// Scenario generation: time per build, and the peak memory of one build.
//
// The peak is measured in a fresh process (this program started again with
// --peak N M), so that neither the benchmark's own repetitions nor other
// sizes raise it: the child reads its peak resident size (VmHWM) before and
// after one build and prints both.
//
//   bench_scenario                     run the benchmarks
//   bench_scenario --peak 1000 20      one build, prints "before_kb after_kb"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "scenario/scenario.hpp"
#include "utils/rng.hpp"

namespace {

// Peak resident set size of this process, in kB (VmHWM), or -1.
long peak_rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

std::string self_path() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

// Runs one build of (n, m) in a fresh process; false if that failed.
bool peak_of_one_build(int n, int m, long& before_kb, long& after_kb) {
  // Appended piece by piece: GCC 12 warns (-Wrestrict) on a chain of "+".
  std::string cmd = "'";
  cmd += self_path();
  cmd += "' --peak ";
  cmd += std::to_string(n);
  cmd += ' ';
  cmd += std::to_string(m);
  std::FILE* child = popen(cmd.c_str(), "r");
  if (!child) return false;
  const int got = std::fscanf(child, "%ld %ld", &before_kb, &after_kb);
  return pclose(child) == 0 && got == 2;
}

void BM_Generate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int m = static_cast<int>(state.range(1));
  for (auto _ : state) {
    uav::Rng rng;
    const uav::Scenario s = uav::Scenario::generate(n, m, rng);
    benchmark::DoNotOptimize(s.tables().data());
    benchmark::ClobberMemory();
  }
  const double nodes = n + 2.0 * m;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(nodes * nodes));
  state.counters["nodes"] = nodes;
  state.counters["table_MB"] = nodes * nodes * sizeof(int) / 1e6;
  long before = 0, after = 0;
  if (peak_of_one_build(n, m, before, after)) {
    state.counters["peak_MB"] = static_cast<double>(after) / 1024.0;
    state.counters["peak_increase_MB"] = static_cast<double>(after - before) / 1024.0;
  } else {
    state.SkipWithError("peak measurement in a child process failed");
  }
}
BENCHMARK(BM_Generate)->Args({200, 10})->Args({1000, 20})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
    const long before = peak_rss_kb();
    uav::Rng rng;
    const uav::Scenario s = uav::Scenario::generate(std::atoi(argv[2]), std::atoi(argv[3]), rng);
    benchmark::DoNotOptimize(s.tables().data());
    std::printf("%ld %ld\n", before, peak_rss_kb());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
