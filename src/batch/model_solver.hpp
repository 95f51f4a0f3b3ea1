#pragma once
// uavbatch's --solver cp and --solver cp-lns: the constraint model's exact
// branch-and-bound or its large neighbourhood search on any scenario, bounded
// by the run's limits (--iterations counts search nodes) and by a stop
// signal, reporting every improving planning as the anytime search does.

#include <cstdio>
#include <functional>

#include "batch/batch_run.hpp"
#include "batch/options.hpp"
#include "scenario/scenario.hpp"

namespace uav {

// Prints each improving planning's line on out and hands it to sink (its
// iteration is the search nodes of no meaning here: the improvement's
// number). The result's iterations are the search nodes, its candidates
// examined the failed nodes; proved says whether the search space was
// exhausted. initial, when not empty, is a planning to start from (see
// SolverRun::initial in cpmodel/solve.hpp); seconds_before is the processor
// time already spent on it, added to every reported time and to the result's,
// and taken from the processor-time limit.
BatchResult run_model_solver(const Scenario& sc, SolverChoice solver, const Limits& limits,
                             std::FILE* out, const std::function<void(const Improvement&)>& sink,
                             const Plans& initial = {}, double seconds_before = 0.0);

}  // namespace uav
