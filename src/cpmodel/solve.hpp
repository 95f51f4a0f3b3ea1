#pragma once
// The two solvers of the constraint model (see model.hpp for the model):
// cp_solve, an exact branch-and-bound, and lns_solve, a large neighbourhood
// search on the same model.
//
// Both report every improving planning as uavplan does: one line
//   elapsed<TAB>largest<TAB><TAB>d0<TAB>d1<TAB>...<TAB>
// with the processor seconds since the solver started ("%04.2f"), the largest
// route duration and every route duration in machine order, flushed, and then
// hand the planning to draw. Plannings are compared in the leximin order:
// durations sorted non-increasingly, the lexicographically smaller wins.
//
// After the search one more line may follow:
//   "optimal"     the search space was exhausted: the last planning is optimal;
//   "infeasible"  the search space was exhausted without any planning;
//   "stopped"     (cp_solve only) the time limit ended the search first.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <span>
#include <vector>

#include "plans/plan.hpp"
#include "scenario/scenario.hpp"

namespace uav {

// Machine k's leg durations, read as cost_matrices(k, i, j): a view of the
// scenario's tables, shared by every machine or one per machine.
class CostMatrices {
 public:
  explicit CostMatrices(const Scenario& sc) noexcept : sc_(&sc) {}
  int nb_machines() const noexcept { return sc_->nb_machines(); }
  int nb_nodes() const noexcept { return sc_->nb_nodes(); }
  // True when every machine reads one table.
  bool shared() const noexcept { return sc_->shared_table(); }
  // Unchecked: 0 <= k < nb_machines, 0 <= i, j < nb_nodes.
  int operator()(int k, int i, int j) const noexcept { return sc_->leg(k, i, j); }
  const Scenario& scenario() const noexcept { return *sc_; }

 private:
  const Scenario* sc_;
};

using DrawPlanning = std::function<void(const Plans&)>;

// The exact search's lower bound on the total of the route durations: the
// cheapest assignment of successors (plain), or that plus the cheapest way
// to join the assignment's cycles into the one circuit that every planning
// is. join_fail (SolverRun's default) only fails nodes that the joined bound
// rules out: every other node keeps the domains of the plain bound, so the
// search reports the same improving plannings in the same order as with it,
// on fewer nodes. join_filter (cp_solve's, and uavbatch's) also removes the
// successors that the joined bound shows too dear: fewer nodes still, but the
// route-order cut (model.hpp) is made only at branching and may then see a
// different set of links, so the plannings reported before the optimum may
// differ.
enum class CycleBound { plain, join_fail, join_filter };

// What ended a search.
enum class SolveStop {
  exhausted,      // the search space: the best planning is optimal (or none exists)
  cpu_seconds,    // the processor-time limit
  improvements,   // the number of improving plannings asked for
  nodes,          // the search-node limit
  failures,       // the failure limit
  idle_restarts,  // restarts in a row without improvement (large neighbourhood search)
  interrupted,    // the caller's stop request
};
const char* solve_stop_name(SolveStop stop) noexcept;

struct SolveResult {
  Plans plans;                 // the best planning found (empty when none)
  std::vector<int> durations;  // its route durations, in machine order
  int nb_solutions = 0;        // improving plannings reported
  bool proved = false;         // the search space was exhausted
  SolveStop stopped_by = SolveStop::exhausted;
  unsigned long nodes = 0;  // search statistics
  unsigned long failures = 0;
  unsigned long restarts = 0;
};

// Every limit set stops the search when reached; none set: the exact search
// runs until the space is exhausted, the large neighbourhood search until
// its idle restarts (LnsLimits::idle_restarts).
struct SolverLimits {
  double cpu_seconds = 0;                // processor seconds since the start; 0: none
  long improvements = -1;                // improving plannings reported; < 0: none
  unsigned long nodes = 0;               // search nodes (over all restarts); 0: none
  unsigned long failures = 0;            // failed nodes (over all restarts); 0: none
  std::function<bool()> stop_requested;  // polled at every search node; empty: never
};

// Exact branch-and-bound on the whole model. It starts from the strong
// search's best planning after kCpSolveWarmIterations iterations (one
// thread, a fixed seed: the same planning on every run), reported first, and
// then looks only for strictly better plannings, with the joined bound
// filtering (CycleBound::join_filter); so the last planning reported is
// optimal when the search ends on "optimal". Without that first planning
// (task kinds or capacities that are not the scenario's own, or none fits)
// the branch-and-bound alone finds the first one.
//   verbose:    after the final line, one line "nodes %lu failures %lu" with
//               the search statistics;
//   time_limit: processor seconds after which the search stops (the line
//               "stopped" then ends the output); 0 or less for no limit.
// The off values (false, 0) run the plain proof of optimality.
// task_kind has one entry per task (kind 0 is capacity-limited, see
// model.hpp for kind 1); kind0_capacity and second_capacity one per machine.
// Fails with Invalid_argument("index out of bounds") when the sizes disagree
// or there is no machine.
SolveResult cp_solve(bool verbose, double time_limit, const std::vector<int>& task_kind,
                     const std::vector<int>& kind0_capacity,
                     const std::vector<int>& second_capacity, const CostMatrices& cost_matrices,
                     const DrawPlanning& draw, std::FILE* out = stdout);

inline constexpr long kCpSolveWarmIterations = 2000;

// The same search bounded by limits, "stopped" at the end when one of them
// ended it.
SolveResult cp_solve_limited(const SolverLimits& limits, const std::vector<int>& task_kind,
                             const std::vector<int>& kind0_capacity,
                             const std::vector<int>& second_capacity,
                             const CostMatrices& cost_matrices, const DrawPlanning& draw,
                             std::FILE* out = stdout, bool verbose = false);

// The bounds of lns_solve. The defaults are the documented behaviour of the
// program; tests and benchmarks may tighten them.
struct LnsLimits {
  unsigned long idle_restarts = 100;  // restarts in a row without improvement
  double seconds = 60.0;              // processor seconds in all
  unsigned fail_cutoff = 1000;        // failures per restart at level 0 (below)
  unsigned seed = 5489;               // the relaxations' generator
};

// Large neighbourhood search: Gecode's restart engine over branch-and-bound
// on the model.
//
// First planning: built by insertion (while tasks are left, each finds the
// place that leaves its route shortest, and the task whose place is the
// worst goes there; capacities kept), then improved by moving single tasks
// while a move improves it in the leximin order; the first search only
// checks it and reports it. When the capacities leave some task nowhere, the first search
// is the plain branch-and-bound instead.
//
// Every later restart starts from the best planning with some tasks freed,
// the other tasks keeping their machine and their order, and looks for a
// strictly better planning within a failure cutoff. Restarts in a row
// without improvement (idle) set a level, idle / 25 capped at 4; the cutoff
// is fail_cutoff * (1 + level) and sizes grow by 2 * level. The focused
// route is the one of rank (idle / 8) mod (m - 1) in the durations sorted
// non-increasingly (the longest when m <= 2): after an improvement the
// longest route, then in turn the lower ones, which may still improve when
// the longest cannot. A neighbourhood is, a third of the time each:
//   - routes (with one machine: nearest): the tasks of the focused route
//     and of a partner, with four machines or more from level 2 also those
//     of a random third route. Focused on the longest route, the partner is
//     any other route and every task of them is freed (at most n - 1);
//     below it, the partner is the shortest route or half the time (when
//     there is one) a random route below the focus, and at most
//     10 + 2 * level of their tasks are freed, drawn at random;
//   - nearest: s tasks nearest, by the two legs between them, to a random
//     task or, below the longest route, to a task of the focused route;
//   - random: s tasks drawn at random;
// where s is drawn in 3..8 and grown by 2 * level, at most n - 1. Only the
// draw in 3..8 can free every task: that neighbourhood is the whole problem,
// and when its search is exhausted the optimum is proved and the search
// ends ("optimal"). Otherwise lns_solve returns after idle_restarts restarts
// without improvement or after the processor seconds. Same arguments and
// failures as cp_solve; repeatable (seeded, and bounded by restarts unless
// the time bound comes first).
SolveResult lns_solve(const std::vector<int>& task_kind, const std::vector<int>& kind0_capacity,
                      const std::vector<int>& second_capacity, const CostMatrices& cost_matrices,
                      const DrawPlanning& draw, std::FILE* out = stdout,
                      const LnsLimits& limits = {});

// The solvers for a caller with its own limits and outputs (uavbatch), on
// any scenario with its own task kinds and capacities.
enum class CpSolver { exact, lns };

// An improving planning: its plans, route durations in machine order, and
// the processor seconds since the solver started.
using OnImprovement =
    std::function<void(const Plans& plans, const std::vector<int>& durations, double seconds)>;

struct SolverRun {
  CpSolver solver = CpSolver::exact;
  SolverLimits limits;
  // A planning to start from (one plan per machine, start node, tasks, end
  // node), or empty. It is reported first; the exact search then looks only
  // for strictly better plannings (so that, when it finds none, this one is
  // proved optimal), the large neighbourhood search starts from it instead of
  // its insertion planning.
  Plans initial;
  OnImprovement on_improvement;
  // The large neighbourhood search's own bounds; its processor seconds are
  // SolverLimits::cpu_seconds (none when 0).
  LnsLimits lns;
  // The exact search cuts partial routes that another order of the same
  // tasks beats (see Model); off only to measure what the cut gains.
  bool route_memo = true;
  // The exact search cuts the remainders (the routes of the last machines)
  // that it has already exhausted after routes no shorter (RemainderMemo in
  // route_memo.hpp); off only to measure what the cut gains.
  bool remainder_memo = true;
  // The exact search's bound (above); plain only to measure what joining
  // gains.
  CycleBound cycle_bound = CycleBound::join_fail;
  // Without an initial planning: the exact search first runs the strong
  // search for this many iterations and starts from its best planning,
  // reported first, as if it were given as initial (cp_solve's start); 0 for
  // none.
  long warm_iterations = 0;
};

// Fails with Invalid_argument("index out of bounds") for a scenario without
// machines, and with Invalid_argument naming the fault for an initial
// planning that is not a planning of sc within its capacities.
SolveResult solve(const Scenario& sc, const SolverRun& run);

}  // namespace uav
