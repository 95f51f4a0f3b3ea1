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

#include "scenario/scenario.hpp"

namespace uav {

// Machine k's leg durations, read as cost_matrices(k, i, j). The scenario
// keeps one N x N table for all machines; the view shares it.
class CostMatrices {
 public:
  explicit CostMatrices(const Scenario& sc) noexcept
      : nb_machines_(sc.nb_machines()), nb_nodes_(sc.nb_nodes()), table_(sc.table()) {}
  int nb_machines() const noexcept { return nb_machines_; }
  int nb_nodes() const noexcept { return nb_nodes_; }
  // Unchecked: 0 <= k < nb_machines, 0 <= i, j < nb_nodes.
  int operator()(int k, int i, int j) const noexcept {
    (void)k;
    return table_[static_cast<std::size_t>(i) * static_cast<std::size_t>(nb_nodes_) +
                  static_cast<std::size_t>(j)];
  }

 private:
  int nb_machines_;
  int nb_nodes_;
  std::span<const int> table_;
};

using DrawPlanning = std::function<void(const Plans&)>;

struct SolveResult {
  Plans plans;                 // the best planning found (empty when none)
  std::vector<int> durations;  // its route durations, in machine order
  int nb_solutions = 0;        // improving plannings reported
  bool proved = false;         // the search space was exhausted
  unsigned long nodes = 0;     // search statistics
  unsigned long failures = 0;
  unsigned long restarts = 0;
};

// Exact branch-and-bound on the whole model.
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

// The bounds of lns_solve. The defaults are the documented behaviour of the
// program; tests and benchmarks may tighten them.
struct LnsLimits {
  unsigned long idle_restarts = 400;  // restarts in a row without improvement
  double seconds = 60.0;              // processor seconds in all
  unsigned fail_cutoff = 1000;        // failures per restart
  unsigned seed = 5489;               // the relaxations' generator
};

// Large neighbourhood search: restarts from the best planning with some tasks
// freed, the other tasks keeping their machine and their order, each restart
// a branch-and-bound limited to fail_cutoff failures. A neighbourhood is, a
// third of the time each, 3 to 8 tasks nearest to a random task, 3 to 8 tasks
// drawn at random, or the tasks of the longest route with (three machines or
// more) those of another random route, or else (fewer machines) the 3 to 8
// tasks nearest to one of its tasks. It never frees every task, unless the
// drawn size (3 to 8) covers them all: that neighbourhood is the whole
// problem, and when its search is exhausted the optimum is proved and the
// search ends ("optimal"). Otherwise lns_solve returns after idle_restarts
// restarts without improvement or after the processor seconds. Same
// arguments and failures as cp_solve; repeatable (seeded, and bounded by
// restarts unless the time bound comes first).
SolveResult lns_solve(const std::vector<int>& task_kind, const std::vector<int>& kind0_capacity,
                      const std::vector<int>& second_capacity, const CostMatrices& cost_matrices,
                      const DrawPlanning& draw, std::FILE* out = stdout,
                      const LnsLimits& limits = {});

}  // namespace uav
