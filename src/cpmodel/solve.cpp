/*
 * Builds the model data, reports the planning to start from, if any, then runs one of the two
 * searches, which reports through the same Improved into the result that solve returns.
 */
#include "cpmodel/solve.hpp"

#include <memory>

#include "cpmodel/initial_planning.hpp"
#include "cpmodel/model.hpp"
#include "cpmodel/searches.hpp"
#include "utils/cpu_time.hpp"

namespace uav {

void Improved::operator()(Plans plans) const {
  result.best = Solution(sc, std::move(plans), fleet);
  // Counted before the sink is called, so numbers start at 1: a given planning is 1, the search's
  // first is 2.
  ++result.improvements;
  if (sink) sink(Improvement{cpu_time() - start, result.improvements, result.best});
}

RunResult solve(const ModelProblem& problem, const SolverRun& run, const Limits& limits,
                const OnImprovement& on_improvement) {
  const double start = cpu_time();
  auto data = ModelData::make(problem.task_kind, problem.kind0_capacity, problem.second_capacity,
                              problem.cost_matrices, problem.sorties);
  RunResult result;
  const Improved improved{*data->sc, start, result, on_improvement, data->sorties};
  const Solution& first = run.initial;
  if (!first.empty()) {
    // Checked first, so a planning that fails the check never reaches the sink.
    check_planning(*data, first.routes());
    improved(first.routes());
  }
  if (limits.iterations && *limits.iterations == 0) {
    // The engine cannot be asked for no node at all. A planning to start
    // from is still this run's planning: it was reported first.
    result.reason = StopReason::iterations;
  } else if (run.solver == CpSolver::exact) {
    exact_search(data, first, start, limits, run, improved);
  } else {
    local_search(data, first, start, limits, run.lns, improved);
  }
  result.cpu_seconds = cpu_time() - start;
  // A given planning counts too, even when the search finds nothing better.
  result.found = result.improvements > 0;
  return result;
}

RunResult solve(const Scenario& sc, const SolverRun& run, const Limits& limits,
                const OnImprovement& on_improvement) {
  // No sorties are passed on, so machines fly single flights here.
  return solve(ModelProblem::of(sc), run, limits, on_improvement);
}

}  // namespace uav
