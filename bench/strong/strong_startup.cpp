// What the strong search costs before it iterates, one case per run:
//   strong_startup first gen N M SEED
//   strong_startup first tsp FILE M SCALE SEED
//   strong_startup bound gen N M [STEPS ...]
//   strong_startup bound tsp FILE M SCALE [STEPS ...]
// A TSPLIB file is read as uavbatch --mission reads it: TSPLIB's convention
// with SCALE 1, as --precision SCALE otherwise.
// first: the processor time of the process from its start to the scenario
// built (as uavbatch builds it) and to the first planning's report (then also
// the search's read-only data and the first planning), the longest route of
// that planning, and the processor time at which the run returned, stopped
// by a request at that report (what a stop leaves of the work done after the
// first line and before the first iteration).
// bound: for each number of 1-trees of the Held-Karp ascent (by default the
// search's own setting), the lower bound, its Held-Karp part, the processor
// time of its computation, and its other parts (round trip, empty route,
// assignment). One tab-separated line per result.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "mission/mission.hpp"
#include "plans/leximin.hpp"
#include "scenario/scenario.hpp"
#include "strong/lower_bound.hpp"
#include "strong/strong_search.hpp"
#include "utils/cpu_time.hpp"
#include "utils/rng.hpp"

namespace {

int usage() {
  std::fprintf(
      stderr,
      "usage: strong_startup first gen N M SEED | first tsp FILE M SCALE SEED\n"
      "       strong_startup bound gen N M [STEPS ...] | bound tsp FILE M SCALE [STEPS ...]\n");
  return 2;
}

uav::Scenario scenario(const std::string& kind, const char* what, int machines, long scale) {
  if (kind == "tsp")
    return uav::Scenario::from_data(
        uav::load_mission(what, machines, scale == 1 ? std::nullopt : std::optional<long>(scale))
            .data);
  uav::Rng rng;
  return uav::Scenario::generate(std::atoi(what), machines, rng);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return usage();
  const std::string mode = argv[1];
  const std::string kind = argv[2];
  if (kind != "gen" && kind != "tsp") return usage();
  const int machines = std::atoi(argv[4]);
  // The arguments after the scenario's.
  const int rest = kind == "tsp" ? 6 : 5;
  const long scale = kind == "tsp" ? std::atol(argv[5]) : 1;
  if (mode == "first") {
    if (argc != rest + 1) return usage();
    const uav::Scenario sc = scenario(kind, argv[3], machines, scale);
    uav::strong::Config config;
    config.seed = std::strtoull(argv[rest], nullptr, 10);
    double first = -1.0;
    std::int64_t longest = 0;
    uav::Limits limits;
    limits.stop_requested = [&first] { return first >= 0.0; };
    const auto report = [&](const uav::Improvement& i) {
      if (first >= 0.0) return;
      first = uav::cpu_time();
      longest = uav::longest(i.solution.durations());
    };
    const double built = uav::cpu_time();
    const uav::RunResult r = uav::strong::run(sc, config, limits, report);
    std::printf("%.3f\t%.3f\t%" PRId64 "\t%.3f\n", built, first, longest, uav::cpu_time());
    (void)r;
    return 0;
  }
  if (mode == "bound") {
    if (argc < rest) return usage();
    const uav::Scenario sc = scenario(kind, argv[3], machines, scale);
    std::vector<long> steps;
    for (int a = rest; a < argc; ++a) steps.push_back(std::atol(argv[a]));
    if (steps.empty()) steps.push_back(uav::strong::LowerBoundOptions{}.iterations);
    for (const long s : steps) {
      uav::strong::LowerBoundOptions options;
      options.iterations = s;
      const uav::strong::LowerBound lb = uav::strong::lower_bound(sc, options);
      std::printf("%ld\t%" PRId64 "\t%" PRId64 "\t%.3f\t%" PRId64 "\t%" PRId64 "\t%" PRId64 "\n", s,
                  lb.value(), lb.held_karp, lb.seconds, lb.round_trip, lb.empty, lb.total_work);
    }
    return 0;
  }
  return usage();
}
