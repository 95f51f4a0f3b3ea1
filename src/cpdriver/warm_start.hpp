#pragma once
// A run of the constraint model that starts from the strong search's best
// planning: the caller composes the two searches (uavcp always, uavbatch
// with --warm-start).

#include <cstdint>

#include "cpmodel/solve.hpp"
#include "run/run.hpp"

namespace uav {

struct WarmStart {
  long iterations = 0;     // of the strong search, one thread
  std::uint64_t seed = 1;  // the strong search's
};

// First runs the strong search on the problem's scenario without reporting,
// for warm.iterations iterations within the limits' processor time and stop
// request, then solve() from its best planning, which the model reports
// first. The strong search's processor time counts in the model's reported
// times, in the result's processor time and against the processor-time
// limit; the result holds its lower bound. The model starts from nothing
// when the strong search does not apply (task kinds or capacities that are
// not the scenario's own, which it reads, or no machine), when a task fits
// no machine, or when it was stopped before its first planning.
RunResult warm_started_solve(const ModelProblem& problem, SolverRun run, const Limits& limits,
                             const OnImprovement& on_improvement, const WarmStart& warm);

}  // namespace uav
