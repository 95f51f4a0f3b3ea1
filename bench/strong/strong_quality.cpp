// Solution quality of the strong search against time, one case per run:
//   strong_quality tsp FILE M SECONDS SEED THREADS SCALE REFERENCE
//   strong_quality gen N M SECONDS SEED THREADS [D1 D2 ...]
// tsp: a TSPLIB file with M machines at its depot; prints the longest
// route after SECONDS of processor time (per thread with several), its gap
// to REFERENCE in percent, and when it first came within 1 % of it and
// reached it. gen: the generated scenario of uavplan N M; with a known
// optimal cost vector D1 D2 ..., prints when the longest route and the whole
// vector reached it. One tab-separated line per run; "-" for never.
// tsp also prints, last, the longest route of the best planning re-measured
// in unrounded Euclidean distance between the file's coordinates, in the
// file's units whatever SCALE ("-" for a file without coordinates).

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mission/mission.hpp"
#include "plans/leximin.hpp"
#include "scenario/scenario.hpp"
#include "strong/strong_search.hpp"
#include "utils/rng.hpp"

namespace {

std::string seconds_or_dash(double t) {
  if (t < 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", t);
  return buf;
}

std::vector<int> sorted_down(std::vector<int> v) {
  std::sort(v.begin(), v.end(), std::greater<>());
  return v;
}

uav::CostVector sorted_down(uav::CostVector v) {
  std::sort(v.begin(), v.end(), std::greater<>());
  return v;
}

int usage() {
  std::fprintf(stderr,
               "usage: strong_quality tsp FILE M SECONDS SEED THREADS SCALE REFERENCE\n"
               "       strong_quality gen N M SECONDS SEED THREADS [D1 D2 ...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) return usage();
  const std::string mode = argv[1];
  const int machines = std::atoi(argv[3]);
  uav::strong::Config config;
  config.seed = std::strtoull(argv[5], nullptr, 10);
  config.threads = std::atoi(argv[6]);
  uav::Limits limits;
  limits.cpu_seconds = std::atof(argv[4]);

  if (mode == "tsp") {
    if (argc != 9) return usage();
    const double scale = std::atof(argv[7]);
    const double reference = std::atof(argv[8]);
    // TSPLIB's convention (nint of the distance) with SCALE 1, nint of SCALE
    // times the distance otherwise: the file read as uavbatch --mission reads it.
    const uav::Scenario sc = uav::Scenario::from_data(
        uav::load_mission(argv[2], machines,
                          scale == 1.0 ? std::nullopt : std::optional<long>(std::lround(scale)))
            .data);
    double within = -1, reached = -1;
    const auto report = [&](const uav::Improvement& i) {
      const int longest = uav::longest(i.solution.durations());
      if (within < 0 && longest <= reference * 1.01) within = i.time;
      if (reached < 0 && longest <= reference) reached = i.time;
    };
    const auto r = uav::strong::run(sc, config, limits, report);
    const int longest = uav::longest(r.best.durations());
    std::string real = "-";
    if (!sc.positions().empty()) {
      double worst = 0.0;
      for (const auto& plan : r.best.routes()) {
        double length = 0.0;
        for (std::size_t q = 1; q < plan.size(); ++q) {
          const auto& a = sc.positions()[static_cast<std::size_t>(plan[q - 1])];
          const auto& b = sc.positions()[static_cast<std::size_t>(plan[q])];
          length += std::hypot(a.x - b.x, a.y - b.y);
        }
        worst = std::max(worst, length);
      }
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.3f", worst);
      real = buf;
    }
    std::printf("%d\t%.0f\t%.2f\t%s\t%s\t%ld\t%" PRId64 "\t%s\n", longest, reference,
                100.0 * (longest - reference) / reference, seconds_or_dash(within).c_str(),
                seconds_or_dash(reached).c_str(), r.iterations, r.lower_bound.value_or(0),
                real.c_str());
    return 0;
  }
  if (mode == "gen") {
    uav::Rng rng;
    const uav::Scenario sc = uav::Scenario::generate(std::atoi(argv[2]), machines, rng);
    std::vector<int> target;
    for (int a = 7; a < argc; ++a) target.push_back(std::atoi(argv[a]));
    target = sorted_down(target);
    double longest_at = -1, vector_at = -1;
    const auto report = [&](const uav::Improvement& i) {
      const uav::CostVector d = sorted_down(i.solution.durations());
      if (target.empty()) return;
      if (longest_at < 0 && d[0] <= target[0]) longest_at = i.time;
      if (vector_at < 0 &&
          !std::lexicographical_compare(target.begin(), target.end(), d.begin(), d.end()))
        vector_at = i.time;
    };
    const auto r = uav::strong::run(sc, config, limits, report);
    std::string best;
    for (const std::int64_t d : sorted_down(r.best.durations()))
      best += (best.empty() ? "" : " ") + std::to_string(d);
    std::printf("%s\t%s\t%s\t%ld\t%" PRId64 "\n", best.c_str(), seconds_or_dash(longest_at).c_str(),
                seconds_or_dash(vector_at).c_str(), r.iterations, r.lower_bound.value_or(0));
    return 0;
  }
  return usage();
}
