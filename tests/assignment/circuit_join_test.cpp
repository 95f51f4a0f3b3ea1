// The cost of joining a least assignment's cycles against the least circuits
// found by enumeration: the bound and every pair's filtering bound hold.

#include "assignment/circuit_join.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/random_table.hpp"

namespace uav {
namespace {

constexpr long long kForbidden = 1LL << 40;

// The least circuit through every pair (i, j), by trying every assignment.
struct Circuits {
  std::optional<long long> least;
  Matrix<long long> through;  // -1 when no circuit puts row i in column j
  bool any_assignment = false;
};

bool is_circuit(const std::vector<int>& column, const std::vector<int>& next_row) {
  const auto n = column.size();
  std::size_t row = 0;
  for (std::size_t step = 1; step <= n; ++step) {
    row = static_cast<std::size_t>(next_row[static_cast<std::size_t>(column[row])]);
    if (row == 0) return step == n;
  }
  return false;
}

Circuits enumerate(const Matrix<long long>& a, const std::vector<int>& next_row) {
  Circuits c;
  c.through = Matrix<long long>(a.rows(), a.cols(), -1);
  std::vector<int> column(static_cast<std::size_t>(a.cols()));
  std::iota(column.begin(), column.end(), 0);
  do {
    long long cost = 0;
    bool allowed = true;
    for (int i = 0; i < a.rows(); ++i) {
      cost += a(i, column[static_cast<std::size_t>(i)]);
      allowed = allowed && a(i, column[static_cast<std::size_t>(i)]) < kForbidden;
    }
    if (!allowed) continue;
    c.any_assignment = true;
    if (!is_circuit(column, next_row)) continue;
    if (!c.least || cost < *c.least) c.least = cost;
    for (int i = 0; i < a.rows(); ++i) {
      long long& t = c.through(i, column[static_cast<std::size_t>(i)]);
      if (t < 0 || cost < t) t = cost;
    }
  } while (std::next_permutation(column.begin(), column.end()));
  return c;
}

TEST(CircuitJoin, BoundsEveryCircuitAndEveryPair) {
  std::mt19937 gen(29);
  int raised = 0, unjoinable = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 2 + static_cast<int>(gen() % 5);
    Matrix<long long> a = testing::random_matrix(n, n, gen, 0, 20);
    for (long long& x : a.flat())
      if (gen() % 4 == 0) x = kForbidden;
    std::vector<int> next_row(static_cast<std::size_t>(n));
    std::iota(next_row.begin(), next_row.end(), 0);
    std::shuffle(next_row.begin(), next_row.end(), gen);
    const std::string what = std::to_string(n) + " rows, trial " + std::to_string(trial);

    const Circuits circuits = enumerate(a, next_row);
    // The callers join cycles only once an assignment of allowed pairs exists.
    if (!circuits.any_assignment) continue;
    const Assignment least = least_assignment(a);
    const std::optional<CircuitJoin> join = join_cycles(a, least, next_row, kForbidden);
    if (!join) {
      ++unjoinable;
      EXPECT_FALSE(circuits.least) << what << ": a circuit exists";
      continue;
    }
    if (!circuits.least) continue;
    raised += join->largest > 0 ? 1 : 0;
    EXPECT_GE(*circuits.least, least.cost + join->largest) << what;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        if (circuits.through(i, j) < 0) continue;
        const long long reduced = a(i, j) - least.row_potential[static_cast<std::size_t>(i)] -
                                  least.column_potential[static_cast<std::size_t>(j)];
        EXPECT_GE(circuits.through(i, j), least.cost + reduced + join->beyond(i, j, next_row))
            << what << ", pair " << i << ", " << j;
      }
  }
  // The cases that matter occur: joining adds to the bound, and sometimes
  // the cycles cannot be joined at all.
  EXPECT_GT(raised, 0);
  EXPECT_GT(unjoinable, 0);
}

// Two cycles of the least assignment, 0 <-> 1 and 2 <-> 3 (column j leads
// to row j), and one arc each way between them (the other pairs are
// forbidden): joining them costs those two arcs' reduced costs, 5 + 10 less
// the two arcs of cost 1 that they replace, and each arborescence holds one.
TEST(CircuitJoin, TwoCyclesJoinedByTheOnlyArcs) {
  constexpr long long kNone = 1000;
  Matrix<long long> a(4, 4, kNone);
  a(0, 1) = a(1, 0) = a(2, 3) = a(3, 2) = 1;
  a(1, 2) = 5;
  a(3, 0) = 10;
  const std::vector<int> next_row{0, 1, 2, 3};
  const Assignment least = least_assignment(a);
  ASSERT_EQ(least.cost, 4);
  const std::optional<CircuitJoin> join = join_cycles(a, least, next_row, kNone);
  ASSERT_TRUE(join);
  ASSERT_EQ(join->nb_cycles, 2);
  const auto first = static_cast<std::size_t>(join->cycle[0]);
  const auto second = static_cast<std::size_t>(join->cycle[2]);
  EXPECT_EQ(join->cycle[1], join->cycle[0]);
  EXPECT_EQ(join->cycle[3], join->cycle[2]);
  EXPECT_NE(first, second);
  EXPECT_EQ(join->entering[first] + join->entering[second], 17 - 4);
  EXPECT_EQ(join->leaving[first], join->entering[second]);
  EXPECT_EQ(join->leaving[second], join->entering[first]);
  EXPECT_EQ(join->largest, std::max(join->entering[first], join->entering[second]));
  EXPECT_EQ(join->beyond(1, 2, next_row), join->largest);
  // Without the way back no arborescence is rooted at the second cycle.
  a(3, 0) = kNone;
  EXPECT_FALSE(join_cycles(a, least_assignment(a), next_row, kNone));
}

// A joiner kept from table to table gives what a fresh one gives.
TEST(CircuitJoin, ReusedJoinerAgreesWithFreshOnes) {
  std::mt19937 gen(41);
  CycleJoiner reused;
  int joined = 0;
  for (int trial = 0; trial < 100; ++trial) {
    const int n = 1 + static_cast<int>(gen() % 8);
    Matrix<long long> a = testing::random_matrix(n, n, gen, 0, 30);
    for (long long& x : a.flat())
      if (gen() % 5 == 0) x = kForbidden;
    std::vector<int> next_row(static_cast<std::size_t>(n));
    std::iota(next_row.begin(), next_row.end(), 0);
    std::shuffle(next_row.begin(), next_row.end(), gen);
    const Assignment least = least_assignment(a);
    const std::optional<CircuitJoin> fresh = join_cycles(a, least, next_row, kForbidden);
    const CircuitJoin* again = reused.join(a, least, next_row, kForbidden);
    const std::string what = std::to_string(n) + " rows, trial " + std::to_string(trial);
    ASSERT_EQ(again != nullptr, fresh.has_value()) << what;
    if (!fresh) continue;
    joined += fresh->nb_cycles > 1 ? 1 : 0;
    EXPECT_EQ(again->nb_cycles, fresh->nb_cycles) << what;
    EXPECT_EQ(again->cycle, fresh->cycle) << what;
    EXPECT_EQ(again->entering, fresh->entering) << what;
    EXPECT_EQ(again->leaving, fresh->leaving) << what;
    EXPECT_EQ(again->largest, fresh->largest) << what;
  }
  EXPECT_GT(joined, 0);
}

}  // namespace
}  // namespace uav
