#pragma once
// Insertion of tasks into a machine's plan, at a given or at the cheapest
// position, and the plans of all machines built from an allocation (a given
// one or a fresh random one).
// No operation changes the plan it is given.

#include <cstdint>
#include <limits>
#include <span>

#include "plans/plan.hpp"
#include "plans/planning.hpp"
#include "scenario/scenario.hpp"

namespace uav {

// Extra duration of task t inserted at position p (1 <= p <= L-1) of plan P of
// machine m. Fails with "index out of bounds" for a bad machine, node or position.
std::int64_t insertion_cost(const Scenario& sc, int m, int t, const Plan& plan, int p);

// P with node e at index p (0 <= p <= L); outside that range: Failure("tl").
Plan insert_at_position(int e, const Plan& plan, int p);

// The cheapest position for t in the plan (ties to the lowest position) and
// its extra duration; position -1 and kNoInsertion when the plan has fewer
// than 2 nodes. Callers guarantee valid nodes; this is the inner-loop form.
// The extra duration of an insertion (two legs in, one out) may pass the
// range of int: it is 64-bit.
inline constexpr std::int64_t kNoInsertion = std::numeric_limits<std::int64_t>::max();
struct BestInsertion {
  int position = -1;
  std::int64_t delta = kNoInsertion;
};
BestInsertion best_insertion(const Scenario& sc, int t, std::span<const int> plan, int m) noexcept;

// P with t at its cheapest position.
Plan insert_at_best_position(const Scenario& sc, int t, const Plan& plan, int m);

// The extra duration of the cheapest position; kNoInsertion for a plan
// shorter than 2.
std::int64_t insertion_cost_at_best_position(const Scenario& sc, int t, const Plan& plan, int m);

// One plan per machine: each machine's tasks inserted greedily at their
// cheapest positions, highest task index first. Fails with "index out of
// bounds" for an entry outside 0..nb_machines-1.
Plans generate_plans(const Scenario& sc, std::span<const int> alloc);

// Plans built from a fresh random allocation (generate_random_alloc, which
// charges caps.first, then generate_plans).
Plans generate_first_plans(const Scenario& sc, Capacities& caps, Rng& rng);

}  // namespace uav
