#pragma once
// The strong search: ruin and recreate (ruin_recreate.hpp) followed by a
// local search that empties the longest routes first (inter_route.hpp,
// intra_route.hpp), under simulated annealing on the longest route with the
// mean route as a small second term, restarted from the best planning in
// cycles of growing length. The best planning is kept in the exact leximin
// order and every improvement is reported.
//
// With several threads, each runs its own search from its own stream of the
// seed; they meet after every epoch (a fixed number of iterations when the
// run is bounded by iterations or improvements, else a fixed processor time
// per thread, so that large scenarios meet often), where
// the improvements of the epoch are reported in (iteration, thread) order
// and a search whose best is worse than the best of all takes it at its next
// restart (until then the searches stay apart, which is what makes two
// threads faster than one). The run therefore repeats exactly for a given
// seed and thread count when it is bounded by iterations or improvements.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "plans/planning.hpp"
#include "scenario/scenario.hpp"
#include "strong/lower_bound.hpp"

namespace uav::strong {

struct Limits {
  std::optional<long> iterations;  // per search thread
  std::optional<double> cpu_seconds;
  std::optional<long> improvements;
};

struct Config {
  std::uint64_t seed = 1;
  int threads = 1;
  // Between two meetings of the threads: `epoch` iterations when the run is
  // bounded by iterations or improvements (so that it repeats), else
  // meet_seconds of each thread's processor time.
  long epoch = 200;
  double meet_seconds = 0.5;
  // The processor-time clock in seconds, for tests; by default the process's
  // clock with one thread, each thread's own with several. Called from every
  // search thread.
  std::function<double()> clock;
};

enum class Stop { iterations, cpu_seconds, improvements, interrupted };

// One improving planning as reported.
struct Improvement {
  // Processor seconds since the search started: of the process with one
  // thread, of the thread that found it with several.
  double time = 0.0;
  long iteration = 0;  // of the thread that found it
  const Planning& planning;
  const std::vector<int>& durations;
};

struct Result {
  long iterations = 0;  // summed over the threads
  long improvements = 0;
  double cpu_seconds = 0.0;  // processor time of the process during the search
  Planning best;
  std::vector<int> best_durations;
  LowerBound bound;
  Stop reason = Stop::interrupted;
};

using ReportFn = std::function<void(const Improvement&)>;
using StopRequested = std::function<bool()>;

// Runs until a limit is reached or stop_requested() returns true. Both are
// watched inside the iterations and inside the building of the first
// planning, every ~Poll::kWorkPerCheck legs read (so within a small fraction
// of a second at any size); stop_requested is then called from every search
// thread. An iteration cut short is dropped; a first planning cut short is
// complete but not locally optimal. The iteration and improvement limits
// act between iterations (with several threads, at the meetings), so that
// runs bounded by them repeat.
// A longest route equal to the lower bound does not stop the run: the routes
// below it may still improve. Throws GeneralFailure when a task fits no
// machine.
Result run(const Scenario& sc, const Config& config, const Limits& limits,
           const StopRequested& stop_requested, const ReportFn& report);

}  // namespace uav::strong
