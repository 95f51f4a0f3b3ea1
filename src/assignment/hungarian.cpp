#include "assignment/hungarian.hpp"

#include <cassert>
#include <cstddef>
#include <limits>
#include <span>

namespace uav {

namespace {

constexpr long long kInfinity = std::numeric_limits<long long>::max() / 4;

// The potentials and the matching as the method builds them: rows and
// columns counted from 1, row 0 and column 0 its virtual start.
struct Potentials {
  std::vector<long long> u, w;
  std::vector<int> row_of;  // of each column, 0 for none
  std::vector<int> way;     // the column before each one on the augmenting path

  Potentials(int rows, int cols)
      : u(static_cast<std::size_t>(rows) + 1, 0),
        w(static_cast<std::size_t>(cols) + 1, 0),
        row_of(static_cast<std::size_t>(cols) + 1, 0),
        way(static_cast<std::size_t>(cols) + 1, 0) {}
};

// Matches row i (counted from 1) by a shortest augmenting path over the
// reduced costs, moving the potentials so that they stay feasible.
void augment(const Matrix<long long>& a, int i, Potentials& p, std::vector<long long>& minv,
             std::vector<char>& used) {
  const int cols = a.cols();
  p.row_of[0] = i;
  int j0 = 0;
  minv.assign(minv.size(), kInfinity);
  used.assign(used.size(), 0);
  do {
    used[static_cast<std::size_t>(j0)] = 1;
    const int i0 = p.row_of[static_cast<std::size_t>(j0)];
    const std::span<const long long> row = a.row(i0 - 1);
    const long long ui = p.u[static_cast<std::size_t>(i0)];
    long long delta = kInfinity;
    int j1 = 0;
    for (int j = 1; j <= cols; ++j) {
      const auto jj = static_cast<std::size_t>(j);
      if (used[jj]) continue;
      const long long cur = row[jj - 1] - ui - p.w[jj];
      if (cur < minv[jj]) {
        minv[jj] = cur;
        p.way[jj] = j0;
      }
      if (minv[jj] < delta) {
        delta = minv[jj];
        j1 = j;
      }
    }
    for (std::size_t j = 0; j <= static_cast<std::size_t>(cols); ++j) {
      if (used[j]) {
        p.u[static_cast<std::size_t>(p.row_of[j])] += delta;
        p.w[j] -= delta;
      } else {
        minv[j] -= delta;
      }
    }
    j0 = j1;
  } while (p.row_of[static_cast<std::size_t>(j0)] != 0);
  do {
    const int j1 = p.way[static_cast<std::size_t>(j0)];
    p.row_of[static_cast<std::size_t>(j0)] = p.row_of[static_cast<std::size_t>(j1)];
    j0 = j1;
  } while (j0 != 0);
}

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
  return sum == s.cost;
}
#endif

}  // namespace

Assignment least_assignment(const Matrix<long long>& a) {
  const int rows = a.rows();
  const int cols = a.cols();
  assert(rows <= cols);
  Potentials p(rows, cols);
  std::vector<long long> minv(static_cast<std::size_t>(cols) + 1);
  std::vector<char> used(static_cast<std::size_t>(cols) + 1);
  for (int i = 1; i <= rows; ++i) augment(a, i, p, minv, used);

  Assignment s;
  s.row_potential.assign(p.u.begin() + 1, p.u.end());
  s.column_potential.assign(p.w.begin() + 1, p.w.end());
  s.column.assign(static_cast<std::size_t>(rows), -1);
  for (int j = 1; j <= cols; ++j) {
    const int i = p.row_of[static_cast<std::size_t>(j)];
    if (i != 0) s.column[static_cast<std::size_t>(i - 1)] = j - 1;
  }
  for (int i = 0; i < rows; ++i) s.cost += a(i, s.column[static_cast<std::size_t>(i)]);
  assert(s.cost == -p.w[0]);
  assert(duals_hold(a, s));
  return s;
}

}  // namespace uav
