#include "batch/model_solver.hpp"

#include <algorithm>

#include "batch/stop_signal.hpp"
#include "cpmodel/solve.hpp"
#include "plans/planning.hpp"
#include "search/planning_problem.hpp"
#include "utils/cpu_time.hpp"

namespace uav {

namespace {

// The planning record of plans: each task's machine and the kind-0
// capacity left.
Planning planning_of(const Scenario& sc, const Plans& plans) {
  Planning p;
  p.alloc.assign(static_cast<std::size_t>(sc.nb_tasks()), -1);
  p.capacities.first = sc.kind0_capacity();
  p.capacities.second = sc.second_capacity();
  for (std::size_t k = 0; k < plans.size(); ++k)
    for (std::size_t i = 1; i + 1 < plans[k].size(); ++i) {
      const int t = plans[k][i];
      p.alloc[static_cast<std::size_t>(t)] = static_cast<int>(k);
      if (sc.is_kind0(t)) --p.capacities.first[k];
    }
  p.plans = plans;
  return p;
}

StopReason reason_of(SolveStop stop) {
  switch (stop) {
    case SolveStop::exhausted:
      return StopReason::exhausted;
    case SolveStop::cpu_seconds:
      return StopReason::cpu_seconds;
    case SolveStop::improvements:
      return StopReason::improvements;
    case SolveStop::nodes:
    case SolveStop::failures:
      return StopReason::iterations;
    case SolveStop::idle_restarts:
      return StopReason::idle_restarts;
    case SolveStop::interrupted:
      break;
  }
  return StopReason::interrupted;
}

}  // namespace

BatchResult run_model_solver(const Scenario& sc, SolverChoice solver, const Limits& limits,
                             std::FILE* out, const std::function<void(const Improvement&)>& sink,
                             const Plans& initial, double seconds_before) {
  SolverRun run;
  run.solver = solver == SolverChoice::cp_lns ? CpSolver::lns : CpSolver::exact;
  if (limits.cpu_seconds) {
    // 0 means no limit to the solver: a budget already spent is the smallest one.
    run.limits.cpu_seconds = std::max(*limits.cpu_seconds - seconds_before, 1e-9);
  }
  if (limits.improvements) run.limits.improvements = *limits.improvements;
  if (limits.iterations) run.limits.nodes = static_cast<unsigned long>(*limits.iterations);
  run.limits.stop_requested = [] { return stop_signal() != 0; };
  run.initial = initial;
  // uavbatch owes no one uavcp's exact sequence of plannings: the joined
  // cycle bound may also prune successors, which proves sooner (the same
  // optimum, possibly other plannings on the way).
  run.cycle_bound = CycleBound::join_filter;
  long count = 0;
  BatchResult result;
  result.solver = solver == SolverChoice::cp_lns ? "cp-lns" : "cp";
  const auto report = [&](const Plans& plans, const std::vector<int>& durations, double seconds) {
    print_report_line(out, seconds, durations);
    result.best = planning_of(sc, plans);
    result.best_durations = durations;
    ++count;
    if (sink) sink(Improvement{seconds, count, result.best, result.best_durations});
  };
  if (limits.iterations && *limits.iterations == 0) {
    // The engine cannot be asked for no node at all. A warm start's planning
    // is still this run's planning: the model would have reported it first.
    result.reason = StopReason::iterations;
    if (!initial.empty()) {
      std::vector<int> durations(initial.size());
      for (std::size_t k = 0; k < initial.size(); ++k)
        durations[k] = plan_cost(sc, initial, static_cast<int>(k));
      report(initial, durations, seconds_before);
    }
    result.cpu_seconds = seconds_before;
    result.improvements = count;
    result.found = count > 0;
    return result;
  }
  run.on_improvement = [&](const Plans& plans, const std::vector<int>& durations,
                           double solver_seconds) {
    report(plans, durations, seconds_before + solver_seconds);
  };
  const double start = cpu_time();
  const SolveResult r = solve(sc, run);
  result.cpu_seconds = seconds_before + (cpu_time() - start);
  result.iterations = static_cast<long>(r.nodes);
  result.candidates_examined = static_cast<long>(r.failures);
  result.improvements = count;
  result.found = count > 0;
  result.reason = reason_of(r.stopped_by);
  result.proved = r.proved;
  return result;
}

}  // namespace uav
