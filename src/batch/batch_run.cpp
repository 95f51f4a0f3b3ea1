#include "batch/batch_run.hpp"

#include <algorithm>
#include <string_view>

#include "plans/leximin.hpp"

namespace uav {

const char* stop_reason_name(StopReason reason) noexcept {
  switch (reason) {
    case StopReason::iterations:
      return "iterations";
    case StopReason::cpu_seconds:
      return "cpu-seconds";
    case StopReason::improvements:
      return "improvements";
    case StopReason::exhausted:
      return "exhausted";
    case StopReason::idle_restarts:
      return "idle-restarts";
    case StopReason::interrupted:
      break;
  }
  return "interrupted";
}

double gap_percent(int longest, int lower_bound) noexcept {
  if (lower_bound <= 0) return longest <= 0 ? 0.0 : 100.0;
  return 100.0 * static_cast<double>(longest - lower_bound) / static_cast<double>(lower_bound);
}

void print_summary(std::FILE* err, const BatchResult& result) {
  if (std::string_view(result.solver) == "search") {
    std::fprintf(err, "iterations: %ld\n", result.iterations);
    std::fprintf(err, "candidates examined: %ld\n", result.candidates_examined);
  } else {
    std::fprintf(err, "solver: %s\n", result.solver);
    std::fprintf(err, "search nodes: %ld\n", result.iterations);
    std::fprintf(err, "failed nodes: %ld\n", result.candidates_examined);
  }
  std::fprintf(err, "improvements: %ld\n", result.improvements);
  std::fprintf(err, "processor time: %.2f s\n", result.cpu_seconds);
  std::fprintf(err, "best cost vector:");
  for (int d : result.best_durations) std::fprintf(err, " %d", d);
  if (!result.best_durations.empty()) {
    std::fprintf(err, " (longest %d)", longest(result.best_durations));
  }
  std::fprintf(err, "\n");
  // A bound met by the longest route proves that route only: the shorter
  // ones may still improve, so the planning as a whole is not proved.
  bool longest_optimal = false;
  if (result.lower_bound && !result.best_durations.empty()) {
    const int best = longest(result.best_durations);
    longest_optimal = best <= *result.lower_bound;
    std::fprintf(err, "lower bound on the longest: %d (gap %.2f %%%s), computed in %.2f s\n",
                 *result.lower_bound, gap_percent(best, *result.lower_bound),
                 longest_optimal ? ", the longest route is optimal" : "",
                 result.lower_bound_seconds);
  }
  std::fprintf(err, "stopped by: %s\n", stop_reason_name(result.reason));
  std::fprintf(err, "optimality: %s\n",
               result.proved     ? "proved"
               : longest_optimal ? "not proved (the longest route is optimal, the routes below it "
                                   "are not proved)"
                                 : "not proved");
  std::fflush(err);
}

}  // namespace uav
