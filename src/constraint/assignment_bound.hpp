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

#include <gecode/int.hh>
#include <memory>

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

// The Hungarian method on a dense rows x cols matrix (rows <= cols, row-major,
// entries as given), with potentials: returns the least cost of giving every
// row a distinct column and fills u (rows) and w (cols) with dual values such
// that a[i][j] - u[i] - w[j] >= 0 everywhere, w[j] <= 0, and the least cost
// equals sum u + sum w. Any assignment that puts row i in column j costs at
// least the least cost plus that reduced cost. Scratch memory is the caller's.
long long hungarian(int rows, int cols, const long long* a, long long* u, long long* w);

}  // namespace uav
