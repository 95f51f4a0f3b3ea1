#pragma once
// The assignment problem on a dense table: give every row a distinct column
// at the least total cost.

#include <vector>

#include "utils/matrix.hpp"

namespace uav {

struct Assignment {
  long long cost = 0;                       // the least total
  std::vector<int> column;                  // of each row, in one least assignment
  std::vector<long long> row_potential;     // u, one per row
  std::vector<long long> column_potential;  // w, one per column, each <= 0
};

// The Hungarian method with potentials, O(rows^2 cols), for rows <= cols.
// Entries are taken as given: a pair that must not be chosen is priced above
// any assignment of allowed pairs by the caller, who then compares the cost
// with that price. The potentials are dual values: cost(i, j) - u[i] - w[j]
// >= 0 everywhere (the reduced cost), 0 on the assignment, and the least
// cost equals sum u + sum w; so any assignment that puts row i in column j
// costs at least the least cost plus that reduced cost. Entries and sums
// must stay below 2^61 in absolute value.
Assignment least_assignment(const Matrix<long long>& cost);

// The same for callers that solve one table after another (a propagator):
// the buffers and the result are kept, so that nothing is allocated once
// they have grown to the largest table.
class AssignmentSolver {
 public:
  // Valid until the next call.
  const Assignment& solve(const Matrix<long long>& cost);

 private:
  void augment(const Matrix<long long>& cost, int i);
  void extract(const Matrix<long long>& cost);

  // Rows and columns counted from 1, row 0 and column 0 the method's
  // virtual start.
  std::vector<long long> u_, w_, minv_;
  std::vector<int> row_of_;  // of each column, 0 for none
  std::vector<int> way_;     // the column before each one on the augmenting path
  std::vector<char> used_;
  Assignment result_;
};

}  // namespace uav
