#pragma once
// A lower bound on the total cost of an assignment, for routing models.
//
// Rows i = 0..r-1 each take a value x[i] (in a routing model: node i takes
// its successor), the values pairwise distinct, and row i then costs
// costs.cost(g, i, x[i]) where g = group[i] (the machine that flies the leg).
// The constraint is
//     x pairwise distinct  and  total >= sum_i costs.cost(group[i], i, x[i]).
// The propagator solves the assignment relaxation over the domains (each
// entry the cheapest group still possible for its row) with the Hungarian
// method: no distinct assignment left fails, otherwise total gets the
// relaxation's value as its lower bound, and a value whose reduced cost would
// push the bound above total's upper bound is removed from its row.
// It costs O(r^2 c) per run for c distinct values: post it beside the
// cheaper constraints (distinct, element) that do the rest.
//
// With circuit links (a routing model whose successors form one circuit),
// value v leads to row next_row[v], and the constraint also requires the
// rows to form one circuit: row i -> next_row[x[i]] -> ... visits every row.
// The bound then adds, to the least assignment, the cheapest way to connect
// its cycles (an additive bound): every circuit costs the least assignment
// plus the sum of its reduced costs, and enters every cycle of the least
// assignment, so its reduced costs are at least those of a spanning
// arborescence of the cycles (rooted at any cycle) under the cheapest reduced
// cost from cycle to cycle; it also leaves every cycle, so the same holds
// with the arcs reversed. Values are removed on the same ground: a value
// that enters cycle C can be the arc that enters C, the others still need
// the arborescence rooted at C (and likewise for the cycle it leaves); a
// value inside a cycle enters and leaves none. No arborescence (the cycles
// cannot be joined) fails.

#include <gecode/int.hh>
#include <memory>
#include <vector>

namespace uav {

// The costs of the assignment. cost() is called only with a group in the
// domain of group[i] and a value in the domain of x[i] at posting time.
class AssignmentCosts {
 public:
  virtual ~AssignmentCosts() = default;
  virtual int cost(int group, int row, int value) const = 0;
  // True when no cost depends on the group: the group variables are then
  // neither read nor watched.
  virtual bool same_for_every_group() const = 0;
};

// Posts the constraint. Throws Gecode::Int::ArgumentSizeMismatch when x and
// group differ in size, Gecode::Int::OutOfLimits when the values of x span
// more than 2^20 or include a negative one, and Gecode::Exception when
// costs is null. Fails the space when no distinct assignment exists.
void assignment_bound(Gecode::Home home, const Gecode::IntVarArgs& x,
                      const Gecode::IntVarArgs& group, Gecode::IntVar total,
                      std::shared_ptr<const AssignmentCosts> costs);

// What the cost of joining the cycles does: only fail the space when the
// bound exceeds total's largest value (every domain then stays as the plain
// assignment bound leaves it, so that a search sees the same nodes, fewer
// of them), or also raise total to the bound and remove the values that
// the joining shows too dear.
enum class CycleJoin { fail_only, filter };

// The same with circuit links: next_row[v] for every value v of x's
// domains (-1 for other values). Throws Gecode::Int::OutOfLimits when a
// value of x has no row or a row outside 0..r-1, and Gecode::Exception
// when two values lead to the same row.
void assignment_circuit_bound(Gecode::Home home, const Gecode::IntVarArgs& x,
                              const Gecode::IntVarArgs& group, Gecode::IntVar total,
                              std::shared_ptr<const AssignmentCosts> costs,
                              const std::vector<int>& next_row, CycleJoin join);

}  // namespace uav
