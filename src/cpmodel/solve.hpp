#pragma once
// The two solvers of the constraint model (see model.hpp for the model): an
// exact branch-and-bound, and a large neighbourhood search on the same model,
// called through the run interface (run/run.hpp): limits.iterations counts
// search nodes, an improvement's iteration is its number. Plannings are
// compared in the leximin order: durations sorted non-increasingly, the
// lexicographically smaller wins. uavcp's way of calling them (its report
// lines and the strong search's planning to start from) is in cpdriver.

#include <cstddef>
#include <functional>
#include <vector>

#include "plans/plan.hpp"
#include "run/run.hpp"
#include "scenario/scenario.hpp"
#include "sorties/sortie_data.hpp"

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

// What the model solves: the legs of a scenario's machines, with task kinds
// and capacities that may differ from the scenario's own. task_kind has one
// entry per task (kind 0 is capacity-limited, see model.hpp for kind 1);
// kind0_capacity and second_capacity one per machine. sorties (the caller's,
// outliving the run) gives the machines' endurances: a machine with one flies
// its tasks as sorties, its duration the best split of its order
// (run/solution.hpp); null or no endurance: single flights.
struct ModelProblem {
  const std::vector<int>& task_kind;
  const std::vector<int>& kind0_capacity;
  const std::vector<int>& second_capacity;
  CostMatrices cost_matrices;
  const FleetSorties* sorties = nullptr;

  // The scenario's own kinds and capacities.
  static ModelProblem of(const Scenario& sc, const FleetSorties* sorties = nullptr) noexcept {
    return {sc.task_kind(), sc.kind0_capacity(), sc.second_capacity(), CostMatrices(sc), sorties};
  }
};

// The exact search's lower bound on the total of the route durations: the
// cheapest assignment of successors (plain), or that plus the cheapest way
// to join the assignment's cycles into the one circuit that every planning
// is. join_fail (SolverRun's default) only fails nodes that the joined bound
// rules out: every other node keeps the domains of the plain bound, so the
// search reports the same improving plannings in the same order as with it,
// on fewer nodes. join_filter (uavcp's and uavbatch's) also removes the
// successors that the joined bound shows too dear: fewer nodes still, but the
// route-order cut (model.hpp) is made only at branching and may then see a
// different set of links, so the plannings reported before the optimum may
// differ.
enum class CycleBound { plain, join_fail, join_filter };

// The large neighbourhood search's own bounds (beside the run's limits).
struct LnsLimits {
  unsigned long idle_restarts = 100;  // restarts in a row without improvement
  unsigned fail_cutoff = 1000;        // failures per restart at level 0 (below)
  unsigned seed = 5489;               // the relaxations' generator
};

enum class CpSolver { exact, lns };

// Which solver runs, from where, and the exact search's settings.
struct SolverRun {
  CpSolver solver = CpSolver::exact;
  // A planning to start from, or empty. It is reported first; the exact
  // search then looks only for strictly better plannings (so that, when it
  // finds none, this one is proved optimal), the large neighbourhood search
  // starts from it instead of its insertion planning.
  Solution initial;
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
};

// Exact branch-and-bound on the whole model. With no limit, it runs until
// the search space is exhausted (StopReason::exhausted, proved): the last
// planning reported is then optimal, or there is none.
//
// Large neighbourhood search: Gecode's restart engine over branch-and-bound
// on the model. With no limit it stops after LnsLimits::idle_restarts
// restarts in a row without improvement (StopReason::idle_restarts), or
// when it proves the optimum (exhausted).
//
// First planning: built by insertion (while tasks are left, each finds the
// place that leaves its route shortest, and the task whose place is the
// worst goes there; capacities kept), then improved by moving single tasks
// while a move improves it in the leximin order; the first search only
// checks it and reports it. When the capacities leave some task nowhere, the
// first search is the plain branch-and-bound instead.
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
// and when its search is exhausted the optimum is proved. Repeatable
// (seeded, and bounded by restarts unless the time limit comes first).
//
// Machines with an endurance: the exact search proves the optimum of the
// sorties too (see sortie_duration.hpp for how the model bounds them).
//
// Fails with Invalid_argument("index out of bounds") when the sizes of the
// problem disagree or there is no machine, and with Invalid_argument naming
// the fault for an initial planning that is not a planning of the problem
// within its capacities and endurances.
RunResult solve(const ModelProblem& problem, const SolverRun& run, const Limits& limits,
                const OnImprovement& on_improvement);

// The same on the scenario's own kinds and capacities.
RunResult solve(const Scenario& sc, const SolverRun& run, const Limits& limits,
                const OnImprovement& on_improvement);

}  // namespace uav
