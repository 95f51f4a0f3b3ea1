// The Hungarian method against enumeration on small random tables: square
// and rectangular, negative entries, many ties, and pairs that must not be
// chosen, priced as the two users price them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "assignment/hungarian.hpp"
#include "support/random_table.hpp"

namespace uav {
namespace {

using Allowed = std::function<bool(int, int)>;

// The least cost of giving each row a distinct allowed column, by trying
// every order of the columns; nullopt when there is none.
std::optional<long long> least_by_enumeration(const Matrix<long long>& a, const Allowed& allowed) {
  std::vector<int> perm(static_cast<std::size_t>(a.cols()));
  std::iota(perm.begin(), perm.end(), 0);
  std::optional<long long> best;
  do {
    long long c = 0;
    bool ok = true;
    for (int i = 0; i < a.rows() && ok; ++i) {
      const int j = perm[static_cast<std::size_t>(i)];
      ok = allowed(i, j);
      c += a(i, j);
    }
    if (ok && (!best || c < *best)) best = c;
  } while (std::next_permutation(perm.begin(), perm.end()));
  return best;
}

// The assignment is one of distinct columns of its cost, and the
// potentials are feasible and tight duals with w <= 0.
void expect_consistent(const Matrix<long long>& a, const Assignment& s, const std::string& what) {
  ASSERT_EQ(s.column.size(), static_cast<std::size_t>(a.rows())) << what;
  ASSERT_EQ(s.row_potential.size(), static_cast<std::size_t>(a.rows())) << what;
  ASSERT_EQ(s.column_potential.size(), static_cast<std::size_t>(a.cols())) << what;
  std::vector<int> used(static_cast<std::size_t>(a.cols()), 0);
  long long matched = 0;
  for (int i = 0; i < a.rows(); ++i) {
    const int j = s.column[static_cast<std::size_t>(i)];
    ASSERT_TRUE(j >= 0 && j < a.cols()) << what;
    EXPECT_EQ(used[static_cast<std::size_t>(j)]++, 0) << what;
    matched += a(i, j);
  }
  EXPECT_EQ(matched, s.cost) << what;
  long long duals = 0;
  for (long long u : s.row_potential) duals += u;
  for (long long w : s.column_potential) {
    duals += w;
    EXPECT_LE(w, 0) << what;
  }
  EXPECT_EQ(duals, s.cost) << what;
  for (int i = 0; i < a.rows(); ++i)
    for (int j = 0; j < a.cols(); ++j)
      EXPECT_GE(a(i, j) - s.row_potential[static_cast<std::size_t>(i)] -
                    s.column_potential[static_cast<std::size_t>(j)],
                0)
          << what << " at " << i << ", " << j;
}

std::string shape(const Matrix<long long>& a, int trial) {
  return std::to_string(a.rows()) + "x" + std::to_string(a.cols()) + ", trial " +
         std::to_string(trial);
}

TEST(LeastAssignment, AgreesWithEnumeration) {
  struct Case {
    const char* name;
    long long lo, hi;
  };
  const Case cases[] = {
      {"many ties", 0, 6}, {"wide range", 0, 1000}, {"negative entries", -40, 40}};
  std::mt19937 gen(11);
  for (const Case& c : cases)
    for (int trial = 0; trial < 150; ++trial) {
      const int rows = static_cast<int>(gen() % 6);
      const int cols = rows + static_cast<int>(gen() % 3);
      const Matrix<long long> a = testing::random_matrix(rows, cols, gen, c.lo, c.hi);
      const std::string what = std::string(c.name) + ", " + shape(a, trial);
      const Assignment s = least_assignment(a);
      EXPECT_EQ(s.cost, least_by_enumeration(a, [](int, int) { return true; })) << what;
      expect_consistent(a, s, what);
    }
}

// A pair that must not be chosen is priced above any assignment of allowed
// pairs: the lower bound prices it at a fixed 2^45 (its legs are
// non-negative and small), the propagator at twice the largest absolute
// cost of an allowed assignment plus one. Either way the least cost stays
// within that largest absolute cost exactly when an allowed assignment
// exists, and is then the least allowed one.
TEST(LeastAssignment, ForbiddenPairsPricedByEitherUser) {
  struct Case {
    const char* name;
    long long lo, hi;
    std::function<long long(long long span)> price;
  };
  const Case cases[] = {
      {"fixed price", 0, 100, [](long long) { return 1LL << 45; }},
      {"twice the span", -50, 50, [](long long span) { return 2 * span + 1; }},
  };
  std::mt19937 gen(23);
  for (const Case& c : cases) {
    int none = 0;
    for (int trial = 0; trial < 200; ++trial) {
      const int rows = 1 + static_cast<int>(gen() % 5);
      const int cols = rows + static_cast<int>(gen() % 3);
      Matrix<long long> a = testing::random_matrix(rows, cols, gen, c.lo, c.hi);
      Matrix<char> allowed(rows, cols);
      for (char& x : allowed.flat()) x = gen() % 3 != 0 ? 1 : 0;
      long long span = 0;
      for (int i = 0; i < rows; ++i) {
        long long largest = 0;
        for (int j = 0; j < cols; ++j)
          if (allowed(i, j)) largest = std::max(largest, std::abs(a(i, j)));
        span += largest;
      }
      const long long price = c.price(span);
      for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
          if (!allowed(i, j)) a(i, j) = price;
      const std::string what = std::string(c.name) + ", " + shape(a, trial);
      const std::optional<long long> expected =
          least_by_enumeration(a, [&](int i, int j) { return allowed(i, j) != 0; });
      const Assignment s = least_assignment(a);
      expect_consistent(a, s, what);
      EXPECT_EQ(s.cost <= span, expected.has_value()) << what;
      if (!expected) {
        ++none;
        continue;
      }
      EXPECT_EQ(s.cost, *expected) << what;
      for (int i = 0; i < rows; ++i)
        EXPECT_TRUE(allowed(i, s.column[static_cast<std::size_t>(i)])) << what << ", row " << i;
    }
    EXPECT_GT(none, 0) << c.name << ": some tables have no allowed assignment";
  }
}

TEST(LeastAssignment, NoRows) {
  const Assignment s = least_assignment(Matrix<long long>(0, 3));
  EXPECT_EQ(s.cost, 0);
  EXPECT_TRUE(s.column.empty());
  EXPECT_EQ(s.column_potential, (std::vector<long long>{0, 0, 0}));
}

// A solver kept from table to table (larger, then smaller, then larger)
// gives what a fresh one gives: nothing of a previous table leaks into the
// next.
TEST(LeastAssignment, ReusedSolverAgreesWithFreshOnes) {
  std::mt19937 gen(31);
  AssignmentSolver reused;
  for (int trial = 0; trial < 60; ++trial) {
    const int rows = static_cast<int>(gen() % 7);
    const int cols = rows + static_cast<int>(gen() % 3);
    const Matrix<long long> a = testing::random_matrix(rows, cols, gen, -20, 60);
    const Assignment fresh = least_assignment(a);
    const Assignment& again = reused.solve(a);
    EXPECT_EQ(again.cost, fresh.cost) << shape(a, trial);
    EXPECT_EQ(again.column, fresh.column) << shape(a, trial);
    EXPECT_EQ(again.row_potential, fresh.row_potential) << shape(a, trial);
    EXPECT_EQ(again.column_potential, fresh.column_potential) << shape(a, trial);
  }
}

}  // namespace
}  // namespace uav
