#pragma once
// The large neighbourhood search's first planning, built without the solver.

#include "cpmodel/model.hpp"
#include "plans/plan.hpp"

namespace uav {

// A first planning by insertion (empty when the capacities leave some task
// nowhere): while tasks are left, each finds its cheapest place, the one
// that leaves its route shortest (then the smallest increase, then the
// lowest machine and position), and the task whose place is the worst goes
// there. The far tasks are placed first and the routes grow evenly. Then
// single tasks move to other places, on their route or another one within
// the capacities, while a move improves the planning in the leximin order
// (the first improving move is taken, then the scan starts again).
// Every place is costed by the route's duration after it: for a machine
// with an endurance, the best split (a place that no split keeps within
// the endurance is none).
Plans insertion_planning(const ModelData& d);

// Whether machine k may take one more task t on its route plan within the
// capacities.
bool fits(const ModelData& d, const Plan& plan, int t, int k);

}  // namespace uav
