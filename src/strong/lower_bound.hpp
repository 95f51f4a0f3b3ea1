#pragma once
// Lower bounds on the longest route that hold for any table: asymmetric,
// without the triangle inequality (the wind breaks it), one table per
// machine. Nothing is assumed but non-negative legs; with a negative leg
// the bound is 0.

#include "scenario/scenario.hpp"

namespace uav::strong {

struct LowerBound {
  int round_trip = 0;  // largest over tasks of the cheapest way out and back
  int empty = 0;       // largest over machines of its cheapest way from start to end
  int total_work = 0;  // assignment relaxation of the total duration, divided among machines
  int value() const noexcept;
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
// predecessor is summed instead.
LowerBound lower_bound(const Scenario& sc);

inline constexpr int kAssignmentLimit = 400;

}  // namespace uav::strong
