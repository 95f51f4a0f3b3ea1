#pragma once
// A planning as every solver hands it out and every output reads it: per
// machine, its route (its start node, its tasks in visiting order, its end
// node, in the scenario's numbering) and the route's duration. The durations
// are computed here, from the scenario's tables, and nowhere else: a solver
// that keeps its own durations while it works checks them against these in
// debug builds.
//
// A machine with an endurance flies its tasks as sorties: its duration is
// the best split of its task order into sorties (every sortie and the
// turnarounds between them), and the solution keeps that split.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "plans/leximin.hpp"
#include "plans/plan.hpp"
#include "scenario/scenario.hpp"
#include "sorties/sortie_data.hpp"
#include "utils/failure.hpp"

namespace uav {

// The duration of a route that no split into sorties keeps within its
// machine's endurance: longer than any route can be (legs are at most
// INT_MAX, and no table of four million nodes fits in memory), so that no
// comparison of durations prefers it, and far enough below the range of
// int64 that a sum of a thousand durations holding it does not overflow.
inline constexpr std::int64_t kNoSplit = std::numeric_limits<std::int64_t>::max() / 1024;

// Machine k's route duration (route: start, tasks, end): the sum of its legs,
// or, for a machine with an endurance (ms not null), the best split of its
// task order into sorties, kNoSplit when there is none. Allocates nothing
// once the thread's work arrays have grown to the longest route.
std::int64_t route_duration(const Scenario& sc, int k, std::span<const int> route,
                            const MachineSorties* ms) noexcept;

// One sortie as flown: its tasks (task numbers, none for a ferry flight) and
// its duration from leaving the ground to landing.
struct FlownSortie {
  std::vector<int> tasks;
  long long duration = 0;
  friend bool operator==(const FlownSortie&, const FlownSortie&) = default;
};

class Solution {
 public:
  // No route at all: what a solver that found nothing hands out.
  Solution() = default;

  // The routes of sc's machines, one per machine in machine order, with
  // their durations from machine k's table. Fails with "index out of bounds"
  // for a number of routes other than sc's machines or a node outside sc.
  Solution(const Scenario& sc, Plans routes);

  // The same where fleet gives the machines' endurances (null, empty or no
  // machine with one: exactly as above): a machine with one has the duration of its task
  // order's best split into sorties and keeps those sorties. Fails when no
  // split keeps a machine's sorties within its endurance.
  Solution(const Scenario& sc, Plans routes, const FleetSorties* fleet);

  const Plans& routes() const noexcept { return routes_; }
  // Machine k's route: start node, tasks, end node.
  const Plan& route(int k) const { return at(routes_, k); }
  // Machine k's tasks in visiting order, without its start and end.
  std::span<const int> tasks(int k) const;
  // Route durations in machine order.
  const CostVector& durations() const noexcept { return durations_; }
  bool empty() const noexcept { return routes_.empty(); }

  // Whether any machine flies sorties (has an endurance).
  bool has_sorties() const noexcept { return !sorties_.empty(); }
  // Per machine in machine order: its sorties in flying order, none for a
  // machine without an endurance (one flight). Empty when no machine has an
  // endurance.
  const std::vector<std::optional<std::vector<FlownSortie>>>& sorties() const noexcept {
    return sorties_;
  }

  friend bool operator==(const Solution&, const Solution&) = default;

 private:
  Plans routes_;
  CostVector durations_;
  std::vector<std::optional<std::vector<FlownSortie>>> sorties_;
};

}  // namespace uav
