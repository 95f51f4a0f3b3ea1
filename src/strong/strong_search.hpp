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
// per thread, so that large scenarios meet often), where the improvements of
// the epoch are reported in (iteration, thread) order. With at least three
// routes per thread, the routes are shared out at each meeting: each thread
// searches its own group of routes of one common planning, and the groups
// are put together at the next meeting. With fewer, each thread searches
// every route, and a search whose best is worse than the best of all goes on
// from it at once (by its own stream, at its own temperature). The run
// therefore repeats exactly for a given seed and thread count when it is
// bounded by iterations or improvements.

#include <cstdint>
#include <functional>

#include "run/run.hpp"
#include "scenario/scenario.hpp"
#include "sorties/sortie_data.hpp"

namespace uav::strong {

struct Config {
  std::uint64_t seed = 1;
  int threads = 1;
  // Between two meetings of the threads: `epoch` iterations when the run is
  // bounded by iterations or improvements (so that it repeats), else
  // meet_seconds of each thread's processor time.
  long epoch = 200;
  double meet_seconds = 0.5;
  // With at least three routes per thread, the threads share out the routes
  // between meetings (each searches its own group of them) instead of each
  // searching every route; they then meet every shared_meet_seconds of
  // processor time when the run is not bounded by iterations.
  bool share_routes = true;
  double shared_meet_seconds = 0.06;
  // The processor-time clock in seconds, for tests; by default the process's
  // clock with one thread, each thread's own with several. Called from every
  // search thread.
  std::function<double()> clock;
  // The machines' endurances, turnarounds and bases (null or empty: every
  // route is one flight). A machine with one has the duration of its task
  // order's best split into sorties; it outlives the run.
  const FleetSorties* sorties = nullptr;
};

// Runs until a limit is reached or limits.stop_requested() returns true
// (limits.iterations counts the iterations of each search thread). The stop
// request and the processor time are watched inside the iterations and
// inside the building of the first planning, every ~Poll::kWorkPerCheck legs
// read (so within a small fraction of a second at any size); stop_requested
// is then called from every search thread. An iteration cut short is dropped; a first planning cut
// short is complete but not locally optimal. The iteration and improvement limits act between
// iterations (with several threads, at the meetings), so that runs bounded by them repeat. A
// longest route equal to the lower bound does not stop the run: the routes below it may still
// improve. Each improvement's time is processor seconds since the search started: of the process
// with one thread, of the thread that found it with several; its iteration is that thread's. The
// result counts one candidate per iteration (the recreated planning after its local search), the
// iterations summed over the threads, and holds the lower bound (0 with sorties where the base is a
// shortcut, see sorties_keep_bound), which the first thread computes right after the first planning
// is reported, within the budget of bound_budget.hpp (its processor time is left out of the
// search's clock; none when a stop came before it). Every solution carries the sorties of the
// machines with an endurance. Throws GeneralFailure when a task fits no machine, or when the first
// planning finds no place within the endurances for a task (which cannot happen when every
// machine's start, base and end are one place and every task passed the check of what no sortie can
// fly: a task then always fits as a sortie of its own).
RunResult run(const Scenario& sc, const Config& config, const Limits& limits,
              const OnImprovement& report);

}  // namespace uav::strong
