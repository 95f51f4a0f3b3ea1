/*
 * Adapts the strong search to the batch program's types: options become a configuration and
 * limits, the search runs with a callback that reads the stop signal, and its result is repacked
 * for the caller. One entry point reports improvements as they come; the other runs silently and
 * keeps only what a later search can start from.
 */
#include "batch/strong_run.hpp"

#include "batch/stop_signal.hpp"
#include "search/planning_problem.hpp"
#include "strong/strong_search.hpp"

namespace uav {

namespace {

StopReason reason_of(strong::Stop stop) noexcept {
  switch (stop) {
    case strong::Stop::iterations:
      return StopReason::iterations;
    case strong::Stop::cpu_seconds:
      return StopReason::cpu_seconds;
    case strong::Stop::improvements:
      return StopReason::improvements;
    // Leaves the switch for the final return, which also covers a value outside the enumerators.
    case strong::Stop::interrupted:
      break;
  }
  return StopReason::interrupted;
}

}  // namespace

BatchResult run_strong_batch(const Scenario& sc, const BatchOptions& options, std::FILE* out,
                             const std::function<void(const Improvement&)>& sink) {
  strong::Config config;
  config.seed = options.seed;
  config.threads = options.threads;
  strong::Limits limits;
  limits.iterations = options.limits.iterations;
  limits.cpu_seconds = options.limits.cpu_seconds;
  limits.improvements = options.limits.improvements;
  const auto report = [&](const strong::Improvement& i) {
    print_report_line(out, i.time, i.durations);
    // An empty sink is the default argument, and calling an empty std::function would throw.
    if (sink) sink(Improvement{i.time, i.iteration, i.planning, i.durations});
  };
  strong::Result r = strong::run(
      sc, config, limits, [] { return stop_signal() != 0; }, report);
  BatchResult result;
  result.iterations = r.iterations;
  // One candidate per iteration: the recreated planning after its local search.
  result.candidates_examined = r.iterations;
  result.improvements = r.improvements;
  result.cpu_seconds = r.cpu_seconds;
  // Moving these members out leaves r.reason and r.bound intact for the reads below.
  result.best = std::move(r.best);
  result.best_durations = std::move(r.best_durations);
  result.reason = reason_of(r.reason);
  result.lower_bound = r.bound.value();
  result.lower_bound_seconds = r.bound.seconds;
  return result;
}

WarmStart warm_start(const Scenario& sc, const BatchOptions& options) {
  strong::Config config;
  config.seed = options.seed;
  // The improvement limit and thread count from the options are not passed on here.
  strong::Limits limits;
  limits.iterations = options.warm_start.value_or(0);
  limits.cpu_seconds = options.limits.cpu_seconds;
  strong::Result r = strong::run(sc, config, limits, [] { return stop_signal() != 0; }, {});
  return WarmStart{std::move(r.best.plans), r.cpu_seconds, r.bound.value(), r.bound.seconds};
}

}  // namespace uav
