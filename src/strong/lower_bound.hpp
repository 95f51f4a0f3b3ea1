#pragma once
// Lower bounds on the longest route that hold for any table: asymmetric,
// without the triangle inequality (the wind breaks it), one table per
// machine. Nothing is assumed but non-negative legs; with a negative leg
// the bound is 0.

#include <cstdint>
#include <functional>

#include "scenario/scenario.hpp"
#include "sorties/sortie_data.hpp"

namespace uav::strong {

struct LowerBound {
  std::int64_t round_trip = 0;  // largest over tasks of the cheapest way out and back
  std::int64_t empty = 0;       // largest over machines of its cheapest way from start to end
  std::int64_t total_work = 0;  // assignment relaxation of the total, divided among machines
  std::int64_t held_karp = 0;   // Lagrangian 1-tree bound on the total, divided by speed
  double seconds = 0.0;         // processor time spent computing the bound
  std::int64_t value() const noexcept;
};

// How hard the Lagrangian ascent of held_karp works: at most `iterations`
// minimum 1-trees, fewer once `stop` (when set; asked before each) returns
// true. The bound is valid after any number of them; more only tighten it.
// `stop` is also asked before each part of the bound: a part not computed
// counts 0.
// Up to `dense_nodes` nodes (tasks, starts and ends) the ascent solves every
// 1-tree on all edges; above, its steps solve them on a few candidate edges
// per node (O(N log N) instead of O(N^2)) and the bound is the full 1-tree's
// value at the best penalties found (held_karp.cpp).
struct LowerBoundOptions {
  long iterations = 4000;
  std::function<bool()> stop;
  int dense_nodes = 150;
};

// round_trip: for every task t, the least over the machines allowed to take
// it of dist_k(start_k, t) + dist_k(t, end_k), shortest paths in machine k's
// table over its own nodes (a route may pass through other tasks first);
// empty: every machine flies at least dist_k(start_k, end_k);
// total_work: the sum of the durations is at least the cheapest assignment
// of one successor to every start and task and one predecessor to every task
// and end (a leg between tasks priced at its cheapest machine), so the
// longest route is at least that sum over the number of machines, rounded
// up. The assignment is solved exactly (Hungarian method) up to
// kAssignmentLimit nodes; above, each node's cheapest successor or
// predecessor is summed instead. Where machines fly different tables (up to
// kBalancedLimit tasks and machines), also the least assignment with its
// cycles joined into the circuit, at the speed ratios of speed_ratios
// (tour_graph.hpp), over the machines' shares; the larger holds.
// held_karp: the routes, joined end of one machine to start of the next,
// form one circuit through every node. Forgetting the direction of the
// legs (an edge costs the cheaper of its two legs), that circuit is a tour
// of an undirected graph that contains the joins, and the Held-Karp bound
// (the best Lagrangian 1-tree over node penalties, found by subgradient
// ascent) bounds its cost. Machine k's legs are priced at leg_k / s_k, s_k
// its speed ratio (speed_ratios), and shifted by the tasks' potentials
// (potentials, tour_graph.hpp), which change no route's total; then every
// route k costs at most D_k / s_k and the longest route is at least the
// bound over the sum of 1 / s_k, i.e. over the number of machines when all
// fly alike. Up to kBalancedLimit tasks and machines, the bound at the least
// ratios of each machine's legs between tasks to the fastest table's,
// without potentials, is computed too, and the larger holds. Only machines allowed to take
// a task (its kind's capacity, the machine's task limit) have its edges.
LowerBound lower_bound(const Scenario& sc, const LowerBoundOptions& options = {});

inline constexpr int kAssignmentLimit = 400;

// Whether a route flown in sorties lasts at least as long as the same task
// order flown in one flight, for every machine with an endurance, so that the
// bounds above hold for it too: true when no way through the base is shorter
// than the leg it replaces (task a -> base -> task b against a -> b, and the
// same with the start before the base or the end after it). Legs by the
// wind triangle keep this (under a uniform wind a straight flight is the
// fastest, and rounding up each leg keeps it); other tables need not, so it
// is checked, in O(n^2) per machine with an endurance. Without it the search
// reports a bound of 0, which always holds.
bool sorties_keep_bound(const Scenario& sc, const FleetSorties& fleet);

}  // namespace uav::strong
