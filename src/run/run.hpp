#pragma once
// How a caller runs any solver (the classic search, the strong search, the
// constraint model's exact search and its large neighbourhood search): the
// limits it sets, the improvements it is told of as they are found, the
// result it gets back and the one list of reasons a run stops for.
//
// A solver prints nothing: the caller's OnImprovement writes the lines and
// the files. Every solver reports its improving plannings in the order
// found, each strictly better than the one before in the leximin order.

#include <cstdint>
#include <functional>
#include <optional>

#include "run/solution.hpp"

namespace uav {

// When to stop; a limit that is not set never stops the run.
struct Limits {
  // The solver's own steps: iterations of the searches, search nodes of the
  // constraint model.
  std::optional<long> iterations;
  // Processor seconds since the run started.
  std::optional<double> cpu_seconds;
  // Improving plannings reported.
  std::optional<long> improvements;
  // Polled while the run goes on (possibly from several threads); true ends
  // it. Empty: never.
  std::function<bool()> stop_requested;
};

// Why a run stopped. exhausted and idle_restarts end only the constraint
// model's solvers: the search space was exhausted (the best planning is
// optimal, or none exists), or the large neighbourhood search made no
// progress over its restarts.
enum class StopReason {
  iterations,
  cpu_seconds,
  improvements,
  interrupted,
  exhausted,
  idle_restarts
};

// "iterations", "cpu-seconds", "improvements", "interrupted": the names of
// the options (and of the stop request) that ended a run; "exhausted",
// "idle-restarts".
const char* stop_reason_name(StopReason reason) noexcept;

// The first of the limits (stop request, improvements, iterations, processor
// time, in that order) that a run has reached after `iterations` steps and
// `improvements` reports; none when it may go on. seconds() gives the
// processor time of the run; it is read only when a processor-time limit is
// set and no limit before it is reached (reading the clock is a system call,
// too dear for every iteration of a search that has no such limit).
template <class Seconds>
std::optional<StopReason> limit_reached(const Limits& limits, long iterations, long improvements,
                                        Seconds&& seconds) {
  if (limits.stop_requested && limits.stop_requested()) return StopReason::interrupted;
  if (limits.improvements && improvements >= *limits.improvements) return StopReason::improvements;
  if (limits.iterations && iterations >= *limits.iterations) return StopReason::iterations;
  if (limits.cpu_seconds && seconds() >= *limits.cpu_seconds) return StopReason::cpu_seconds;
  return std::nullopt;
}

// One improving planning, as it was found.
struct Improvement {
  double time = 0.0;   // processor seconds since the run started
  long iteration = 0;  // the solver's step that found it (its number, for the model)
  const Solution& solution;
};

using OnImprovement = std::function<void(const Improvement&)>;

struct RunResult {
  long iterations = 0;           // the solver's steps (search nodes for the model)
  long candidates_examined = 0;  // plannings looked at (failed nodes for the model)
  long improvements = 0;
  long restarts = 0;         // restarts of the model's large neighbourhood search
  double cpu_seconds = 0.0;  // processor time of the run
  // The last improvement reported; for the classic search the starting
  // planning when none was.
  Solution best;
  StopReason reason = StopReason::interrupted;
  bool proved = false;  // best is optimal (only the exact search proves it)
  // best holds a planning: the constraint model's solvers may stop before
  // their first one.
  bool found = true;
  // The strong search's lower bound on the longest route, and the processor
  // seconds it took (not counted in cpu_seconds).
  std::optional<std::int64_t> lower_bound;
  double lower_bound_seconds = 0.0;
};

}  // namespace uav
