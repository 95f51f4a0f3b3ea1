#pragma once
// A Lagrangian 1-tree bound on the total of a circuit of successors, for
// routing models (the layout of assignment_circuit_bound, assignment_bound.hpp:
// row i takes value x[i], which leads to row next_row[x[i]], costing
// costs.cost(group[i], i, x[i]); the rows form one circuit).
//
// Forgetting the direction of the arcs, the circuit is a Hamiltonian cycle
// of the rows: an edge {i, j} costs the cheaper of the arcs i -> j and
// j -> i that the domains still allow (at the cheapest group still
// possible), an arc already fixed costs what it costs and is in every cycle.
// The Held-Karp bound on that cycle (one_tree.hpp) bounds the total from
// below. Its penalties are kept from node to node of a search: a space
// starts its ascent from its parent's, so that a few 1-trees per node keep
// the bound close to what a long ascent gives at the root.
//
// The propagator fails when the bound exceeds total's largest value, or when
// no cycle is left. With CycleJoin::fail_only it changes no domain, so that a
// search sees the same nodes as without it, fewer of them; with
// CycleJoin::filter it also removes every value whose arc no 1-tree under
// the same penalties can hold within total's largest value (the least
// 1-tree holding an edge replaces the dearest edge on the tree's path
// between its ends). It costs O(r^2) per 1-tree, and a scan of the domains,
// per run.

#include <gecode/int.hh>
#include <memory>
#include <vector>

#include "constraint/assignment_bound.hpp"

namespace uav {

// Posts the bound (nothing with fewer than three rows, where the cycle's
// edges are not a tree's). Throws as assignment_circuit_bound does, for the
// same arguments.
void circuit_tree_bound(Gecode::Home home, const Gecode::IntVarArgs& x,
                        const Gecode::IntVarArgs& group, Gecode::IntVar total,
                        std::shared_ptr<const AssignmentCosts> costs,
                        const std::vector<int>& next_row, CycleJoin join);

}  // namespace uav
