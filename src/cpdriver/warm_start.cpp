#include "cpdriver/warm_start.hpp"

#include <algorithm>
#include <optional>

#include "strong/strong_search.hpp"
#include "utils/failure.hpp"

namespace uav {

namespace {

// Whether the strong search, which reads the scenario's own kinds and
// capacities, plans the model's problem.
bool strong_search_applies(const ModelProblem& p) {
  const Scenario& sc = p.cost_matrices.scenario();
  return sc.nb_machines() > 0 && p.task_kind == sc.task_kind() &&
         p.kind0_capacity == sc.kind0_capacity() && p.second_capacity == sc.second_capacity();
}

std::optional<RunResult> strong_start(const ModelProblem& problem, const Limits& limits,
                                      const WarmStart& warm) {
  if (warm.iterations <= 0 || !strong_search_applies(problem)) return std::nullopt;
  Limits bounds;
  bounds.iterations = warm.iterations;
  bounds.cpu_seconds = limits.cpu_seconds;
  bounds.stop_requested = limits.stop_requested;
  strong::Config config;
  config.seed = warm.seed;
  config.sorties = problem.sorties;
  try {
    return strong::run(problem.cost_matrices.scenario(), config, bounds, {});
  } catch (const GeneralFailure&) {
    return std::nullopt;  // some task fits no machine: the model will say so
  }
}

}  // namespace

RunResult warm_started_solve(const ModelProblem& problem, SolverRun run, const Limits& limits,
                             const OnImprovement& on_improvement, const WarmStart& warm) {
  const std::optional<RunResult> start = strong_start(problem, limits, warm);
  const double spent = start ? start->cpu_seconds : 0.0;
  if (start && start->improvements > 0) run.initial = start->best;
  Limits rest = limits;
  // A budget already spent is the smallest one: the model still reports the
  // strong search's planning.
  if (limits.cpu_seconds) rest.cpu_seconds = std::max(*limits.cpu_seconds - spent, 1e-9);
  const OnImprovement shifted = [&](const Improvement& i) {
    if (on_improvement) on_improvement(Improvement{spent + i.time, i.iteration, i.solution});
  };
  RunResult r = solve(problem, run, rest, shifted);
  r.cpu_seconds += spent;
  if (start) {
    r.lower_bound = start->lower_bound;
    r.lower_bound_seconds = start->lower_bound_seconds;
  }
  return r;
}

}  // namespace uav
