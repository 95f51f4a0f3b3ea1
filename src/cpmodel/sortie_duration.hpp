#pragma once
// The duration of a machine with an endurance in the constraint model
// (model.hpp). Such a machine flies its tasks as sorties, and its duration is
// the best split of its task order into sorties (sorties/sortie_split.hpp),
// not the sum of its legs along the successor chain. The chain's arrival
// times stay in the model (for every machine alike), but this machine's
// duration is a variable of its own, bound by a propagator that follows the
// machine's route from its start node along the bound successors:
//   - while the route is open, the duration is at least the best split of its
//     tasks so far with the last sortie left open, flying on for at least the
//     least leg out of the last task to the base or to a successor it may
//     still take (SortieSplitter::open_duration: a lower bound for every
//     completion); no such split within the endurance fails;
//   - a successor of the last task whose open split (or, for the end node,
//     whose complete split) is already above the duration's largest value
//     is removed;
//   - once the route reaches its end node, the duration is its best split,
//     and no split within the endurance fails.
// The propagator reads the same split as every other solver and the
// solution (run/solution.hpp), so the model's durations are the solution's.
//
// What the model bounds on the total of the durations with the legs alone
// does not hold for sorties as it is: landing at the base between two nodes
// can be cheaper than the leg between them when the legs break the triangle
// inequality. leg_or_landing gives, for a machine with an endurance, the
// least that its route can spend between two consecutive nodes, the leg or
// the landing at the base between them; the bounds read it instead.

#include <gecode/int.hh>

#include "cpmodel/model_data.hpp"

namespace uav {

// Posts machine k's duration: k has an endurance in data.sorties; succ holds
// the successor variables of the tasks and start nodes, at least.
void sortie_duration(Gecode::Home home, const Gecode::IntVarArgs& succ,
                     const Gecode::IntVar& duration, const ModelData& data, int k);

// The largest duration of machine k flying sorties: at most n + 2 of them
// (a task each and two ferry flights), each within the endurance, with a
// turnaround between each two; at least horizon, at most Gecode's limit.
int sortie_horizon(const ModelData& data, int k, int horizon);

// What machine k's route spends at least between consecutive nodes i and j
// (i a task or k's start node, j a task or k's end node): the leg from i to
// j, or, for a machine with an endurance, less when landing at the base
// between them (to the base, a turnaround, from the base) is less. A route's
// duration, whatever its split, is at least the sum of these over its
// consecutive nodes: every sortie of the split ends at the base or the end
// and the next one leaves the base, so between two consecutive nodes the
// route flies either the leg or one landing at the base.
int leg_or_landing(const ModelData& data, int k, int i, int j) noexcept;

}  // namespace uav
