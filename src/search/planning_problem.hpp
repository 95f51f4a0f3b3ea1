#pragma once
// The planning problem handed to the anytime loop: a random start, a
// perturbation that takes three to six random tasks out, a repair that puts
// them back in every allowed combination of machines (each at its cheapest
// position), leximin cost vectors, and the report of a new best planning.
//
// PlanningProblem is the reference form, kept for the tests and the
// benchmarks: every candidate is a full planning copied at each level of the
// enumeration, and every cost vector is recomputed from the plans.
// FastPlanningProblem (fast_planning_problem.hpp) is the form the programs use;
// it gives the same candidates, reports and current plannings.

#include <cstdio>
#include <functional>
#include <span>
#include <vector>

#include "plans/leximin.hpp"
#include "plans/planning.hpp"
#include "scenario/scenario.hpp"
#include "utils/rng.hpp"

namespace uav {

// The tasks taken out, last drawn first, and the planning they were taken from.
struct Perturbation {
  std::vector<int> removed;
  Planning partial;
};

// The cost vector of a planning: plan_cost of every machine, in machine order.
CostVector cost_vector(const Scenario& sc, const Planning& planning);

// n distinct elements of pool drawn at random: one draw in [0, size) per
// element, each drawn element removed from the pool; the result holds the last
// drawn first.
std::vector<int> choose_in_pool(std::vector<int> pool, int n, Rng& rng);

// The starting planning: capacities from the scenario, a random allocation
// (one draw per task), the plans built from it.
Planning random_planning(const Scenario& sc, Rng& rng);

// A copy of planning with three to six random tasks (at most all of them) taken
// out: one draw in [0, 4), then the draws of choose_in_pool.
Perturbation remove_random_tasks(const Scenario& sc, const Planning& planning, Rng& rng);

// How a problem reports a new best planning: the line goes to out, then the
// plans are handed to draw (if set).
struct Reporter {
  std::FILE* out = stdout;
  std::function<void(const Plans&)> draw;
  double start_time = 0.0;
  void report(const Scenario& sc, const Planning& planning) const;
};

// The reference form of the planning problem (see above).
class PlanningProblem {
 public:
  using Solution = Planning;
  using Perturbation = uav::Perturbation;
  using Cost = CostVector;

  PlanningProblem(const Scenario& sc, Rng& rng, Reporter reporter)
      : sc_(sc), rng_(rng), reporter_(std::move(reporter)) {}

  Planning init();
  Perturbation shaking(const Planning& planning, int k);
  // Every repaired planning, in the order the loop scans them.
  std::vector<Planning> local_search(const Perturbation& perturbation);
  CostVector cost(const Planning& planning) const { return cost_vector(sc_, planning); }
  bool cmp(const CostVector& a, const CostVector& b) const { return leximin_less(a, b); }
  void print(const Planning& planning) { reporter_.report(sc_, planning); }

  const Scenario& scenario() const noexcept { return sc_; }
  // Candidates returned by local_search so far.
  long candidates_examined() const noexcept { return candidates_; }

 private:
  void search(std::span<const int> tasks, const Planning& s, std::vector<Planning>& leaves) const;

  const Scenario& sc_;
  Rng& rng_;
  Reporter reporter_;
  long candidates_ = 0;
};

}  // namespace uav
