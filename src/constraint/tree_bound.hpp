#pragma once
// A Lagrangian 1-tree bound on the total of a circuit of successors, for
// routing models (the layout of assignment_circuit_bound, assignment_bound.hpp:
// row i takes value x[i], which leads to row next_row[x[i]], costing
// costs.cost(group[i], i, x[i]); the rows form one circuit).
//
// The circuit is a Hamiltonian circuit of a directed graph
// (directed_tree.hpp): a row is a vertex that the circuit leaves by its
// arc; a value that is its own row (a task) is entered at that vertex, any
// other value (an end node, leading to the next start node) at a vertex of
// its own, joined to its row by a forced link of no cost, so that the legs
// into an end node and out of a start node are never taken for one edge.
// An arc costs its cost at the cheapest group still possible; an arc
// already fixed is in every circuit. The Lagrangian 1-tree bound on that
// circuit bounds the total from below. The first run of a search ascends
// with one penalty per vertex (the undirected Held-Karp bound on the cheaper
// arc of each pair) and with a penalty on leaving and one on entering each
// vertex, which can hold the direction of the legs (a strong wind), and
// keeps for the search the way that bounds higher there. Penalties are kept
// from node to node: a space starts its ascent from its parent's, so that a
// few 1-trees per node keep the bound close to what a long ascent gives at
// the root.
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
// same arguments, and when a row of `wait_for` is not a row.
//
// wait_for: rows from which a path of fixed values must lead out of the
// rows (to a value that is no row of its own, an end node) before the bound
// runs: a routing search that completes its routes one after the other
// then runs it only where the routes left are few, where a bound on the
// total is close; it runs at the first node in any case, where its
// penalties are found. Empty: it runs at every node.
void circuit_tree_bound(Gecode::Home home, const Gecode::IntVarArgs& x,
                        const Gecode::IntVarArgs& group, Gecode::IntVar total,
                        std::shared_ptr<const AssignmentCosts> costs,
                        const std::vector<int>& next_row, CycleJoin join,
                        const std::vector<int>& wait_for = {});

}  // namespace uav
