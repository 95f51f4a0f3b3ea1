/*
 * Solves the least-cost assignment of every row to its own column by inserting rows one at a time,
 * each insertion keeping the earlier rows matched. Rows and columns count from 1 internally: row 0
 * marks a free column, and column 0 is a virtual one holding the row being inserted. The result is
 * converted to counting from 0 at the end.
 */
#include "assignment/hungarian.hpp"

#include <cassert>
#include <cstddef>
#include <limits>
#include <span>

namespace uav {

namespace {

constexpr long long kInfinity = std::numeric_limits<long long>::max() / 4;

#ifndef NDEBUG
// The duals are feasible and tight: what the callers' filtering relies on.
bool duals_hold(const Matrix<long long>& a, const Assignment& s) {
  long long sum = 0;
  for (long long x : s.row_potential) sum += x;
  for (long long x : s.column_potential) sum += x;
  for (int i = 0; i < a.rows(); ++i)
    for (int j = 0; j < a.cols(); ++j)
      if (a(i, j) - s.row_potential[static_cast<std::size_t>(i)] -
              s.column_potential[static_cast<std::size_t>(j)] <
          0)
        return false;
  // Free columns keep potential 0, so equal sums mean that every matched pair has reduced cost
  // zero.
  return sum == s.cost;
}
#endif

}  // namespace

// Matches row i (counted from 1) by a shortest augmenting path over the
// reduced costs, moving the potentials so that they stay feasible.
void AssignmentSolver::augment(const Matrix<long long>& a, int i) {
  const auto cols = static_cast<std::size_t>(a.cols());
  row_of_[0] = i;
  std::size_t j0 = 0;
  minv_.assign(cols + 1, kInfinity);
  used_.assign(cols + 1, 0);
  do {
    used_[j0] = 1;
    const int i0 = row_of_[j0];
    const std::span<const long long> row = a.row(i0 - 1);
    const long long ui = u_[static_cast<std::size_t>(i0)];
    long long delta = kInfinity;
    std::size_t j1 = 0;
    for (std::size_t j = 1; j <= cols; ++j) {
      if (used_[j]) continue;
      // minv_[j] is the shortest distance found so far to column j, and way_[j] the column before
      // it on that path.
      const long long cur = row[j - 1] - ui - w_[j];
      if (cur < minv_[j]) {
        minv_[j] = cur;
        way_[j] = static_cast<int>(j0);
      }
      if (minv_[j] < delta) {
        delta = minv_[j];
        j1 = j;
      }
    }
    for (std::size_t j = 0; j <= cols; ++j) {
      if (used_[j]) {
        // Raising the row and lowering its column by the same delta keeps their pair at reduced
        // cost zero, while column j1 becomes tight. For a first row {4, 2}, delta is 2: the row's
        // potential becomes 2, w_[0] becomes -2, and the free column 2 ends the search.
        u_[static_cast<std::size_t>(row_of_[j])] += delta;
        w_[j] -= delta;
      } else {
        minv_[j] -= delta;
      }
    }
    j0 = j1;
  } while (row_of_[j0] != 0);
  do {
    const auto j1 = static_cast<std::size_t>(way_[j0]);
    // Walks the path backwards, each column taking its predecessor's row, until column 0 hands
    // over row i.
    row_of_[j0] = row_of_[j1];
    j0 = j1;
  } while (j0 != 0);
}

void AssignmentSolver::extract(const Matrix<long long>& a) {
  Assignment& s = result_;
  s.row_potential.assign(u_.begin() + 1, u_.end());
  s.column_potential.assign(w_.begin() + 1, w_.end());
  s.column.assign(static_cast<std::size_t>(a.rows()), -1);
  for (std::size_t j = 1; j < row_of_.size(); ++j)
    if (row_of_[j] != 0)
      s.column[static_cast<std::size_t>(row_of_[j] - 1)] = static_cast<int>(j - 1);
  s.cost = 0;
  for (int i = 0; i < a.rows(); ++i) s.cost += a(i, s.column[static_cast<std::size_t>(i)]);
  // Column 0 is used in every pass, so w_[0] has lost every delta, which together make up the
  // cost.
  assert(s.cost == -w_[0]);
  assert(duals_hold(a, s));
}

const Assignment& AssignmentSolver::solve(const Matrix<long long>& a) {
  assert(a.rows() <= a.cols());
  const auto rows = static_cast<std::size_t>(a.rows());
  const auto cols = static_cast<std::size_t>(a.cols());
  u_.assign(rows + 1, 0);
  w_.assign(cols + 1, 0);
  row_of_.assign(cols + 1, 0);
  way_.assign(cols + 1, 0);
  // With no more rows than columns, a free column is left for each insertion.
  for (int i = 1; i <= a.rows(); ++i) augment(a, i);
  extract(a);
  return result_;
}

Assignment least_assignment(const Matrix<long long>& cost) {
  AssignmentSolver solver;
  return solver.solve(cost);
}

}  // namespace uav
