/*
 * Turns a finished run into readable lines on the given stream, flushed at the end. The gap
 * calculation is shared with the JSON summary, so both give the same percentage. A bound met by
 * the longest route is reported apart from a proof of the whole planning.
 */
#include "batch/batch_run.hpp"

#include <algorithm>
#include <cinttypes>
#include <string_view>

#include "plans/leximin.hpp"

namespace uav {

double gap_percent(std::int64_t longest, std::int64_t lower_bound) noexcept {
  // A bound of zero or less is never divided by: the gap is then 0 or a flat 100. Otherwise 1100
  // against 1000 gives 10.0, and a longest route below its bound gives a negative gap.
  if (lower_bound <= 0) return longest <= 0 ? 0.0 : 100.0;
  return 100.0 * static_cast<double>(longest - lower_bound) / static_cast<double>(lower_bound);
}

void print_summary(std::FILE* err, const char* solver, const RunResult& result) {
  const CostVector& best = result.best.durations();
  // Other solvers carry their nodes and failed nodes in the same two counters, so only the labels
  // change. The view compares the text of the name, not its pointer.
  if (std::string_view(solver) == "search") {
    std::fprintf(err, "iterations: %ld\n", result.iterations);
    std::fprintf(err, "candidates examined: %ld\n", result.candidates_examined);
  } else {
    std::fprintf(err, "solver: %s\n", solver);
    std::fprintf(err, "search nodes: %ld\n", result.iterations);
    std::fprintf(err, "failed nodes: %ld\n", result.candidates_examined);
  }
  std::fprintf(err, "improvements: %ld\n", result.improvements);
  std::fprintf(err, "processor time: %.2f s\n", result.cpu_seconds);
  std::fprintf(err, "best cost vector:");
  for (const std::int64_t d : best) std::fprintf(err, " %" PRId64, d);
  if (!best.empty()) std::fprintf(err, " (longest %" PRId64 ")", longest(best));
  std::fprintf(err, "\n");
  if (result.best.has_sorties()) {
    // "-": a machine without an endurance, one flight.
    std::fprintf(err, "sorties per machine:");
    for (const auto& flown : result.best.sorties()) {
      if (flown)
        std::fprintf(err, " %zu", flown->size());
      else
        std::fprintf(err, " -");
    }
    std::fprintf(err, "\n");
  }
  // A bound met by the longest route proves that route only: the shorter
  // ones may still improve, so the planning as a whole is not proved.
  bool longest_optimal = false;
  // Without a bound or without durations the flag stays false, and the last line can say only
  // "proved" or "not proved".
  if (result.lower_bound && !best.empty()) {
    const std::int64_t longest_route = longest(best);
    longest_optimal = longest_route <= *result.lower_bound;
    std::fprintf(
        err, "lower bound on the longest: %" PRId64 " (gap %.2f %%%s), computed in %.2f s\n",
        *result.lower_bound, gap_percent(longest_route, *result.lower_bound),
        longest_optimal ? ", the longest route is optimal" : "", result.lower_bound_seconds);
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
