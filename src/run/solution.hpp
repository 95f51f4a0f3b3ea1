#pragma once
// A planning as every solver hands it out and every output reads it: per
// machine, its route (its start node, its tasks in visiting order, its end
// node, in the scenario's numbering) and the route's duration. The durations
// are computed here, from the scenario's tables, and nowhere else: a solver
// that keeps its own durations while it works checks them against these in
// debug builds.

#include <span>

#include "plans/leximin.hpp"
#include "plans/plan.hpp"
#include "scenario/scenario.hpp"
#include "utils/failure.hpp"

namespace uav {

class Solution {
 public:
  // No route at all: what a solver that found nothing hands out.
  Solution() = default;

  // The routes of sc's machines, one per machine in machine order, with
  // their durations from machine k's table. Fails with "index out of bounds"
  // for a number of routes other than sc's machines or a node outside sc.
  Solution(const Scenario& sc, Plans routes);

  const Plans& routes() const noexcept { return routes_; }
  // Machine k's route: start node, tasks, end node.
  const Plan& route(int k) const { return at(routes_, k); }
  // Machine k's tasks in visiting order, without its start and end.
  std::span<const int> tasks(int k) const;
  // Route durations in machine order.
  const CostVector& durations() const noexcept { return durations_; }
  bool empty() const noexcept { return routes_.empty(); }

  friend bool operator==(const Solution&, const Solution&) = default;

 private:
  Plans routes_;
  CostVector durations_;
};

}  // namespace uav
