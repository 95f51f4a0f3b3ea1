#include "constraint/assignment_bound.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "enumeration.hpp"

namespace uav {
namespace {

using namespace Gecode;
using testing::Assignment;
using testing::Domains;
using testing::Vars;

// cost(g, i, v) from a table [group][row][value], values counted from 0.
class TableCosts : public AssignmentCosts {
 public:
  TableCosts(std::vector<std::vector<std::vector<int>>> t, bool same)
      : t_(std::move(t)), same_(same) {}
  int cost(int g, int i, int v) const override {
    return t_[static_cast<std::size_t>(same_ ? 0 : g)][static_cast<std::size_t>(i)]
             [static_cast<std::size_t>(v)];
  }
  bool same_for_every_group() const override { return same_; }

 private:
  std::vector<std::vector<std::vector<int>>> t_;
  bool same_;
};

std::shared_ptr<TableCosts> random_costs(int groups, int rows, int values, int lo, int hi,
                                         bool same, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<std::vector<int>>> t(
      static_cast<std::size_t>(groups),
      std::vector<std::vector<int>>(static_cast<std::size_t>(rows),
                                    std::vector<int>(static_cast<std::size_t>(values))));
  for (auto& g : t)
    for (auto& r : g)
      for (int& c : r) c = lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
  return std::make_shared<TableCosts>(std::move(t), same);
}

// Variables: x[0..r-1], then group[0..r-1], then total.
struct Layout {
  int rows;
  testing::Post post(std::shared_ptr<const AssignmentCosts> costs) const {
    return [r = rows, costs](Vars& s) {
      IntVarArgs x;
      IntVarArgs g;
      for (int i = 0; i < r; ++i) {
        x << s.x[i];
        g << s.x[r + i];
      }
      assignment_bound(s, x, g, s.x[2 * r], costs);
    };
  }
  testing::Check check(std::shared_ptr<const AssignmentCosts> costs) const {
    return [r = rows, costs](const Assignment& a) {
      long long sum = 0;
      for (int i = 0; i < r; ++i) {
        for (int j = 0; j < i; ++j)
          if (a[static_cast<std::size_t>(i)] == a[static_cast<std::size_t>(j)]) return false;
        sum += costs->cost(a[static_cast<std::size_t>(r + i)], i, a[static_cast<std::size_t>(i)]);
      }
      return a[static_cast<std::size_t>(2 * r)] >= sum;
    };
  }
};

struct Case {
  const char* name;
  int rows;
  std::vector<int> values;  // of every x
  int groups;
  bool same;
  int lo, hi;               // cost range
  std::vector<int> totals;  // domain of total
  unsigned seed;
};

TEST(AssignmentBound, KeepsExactlyWhatTheCheckerAllows) {
  const std::vector<Case> cases = {
      {"square, costs by group",
       3,
       {0, 1, 2},
       2,
       false,
       0,
       9,
       {0, 4, 8, 10, 12, 14, 17, 21, 27},
       1},
      {"more values than rows", 3, {0, 1, 2, 3}, 2, false, 0, 9, {3, 7, 9, 11, 13, 16, 20}, 2},
      {"one cost for every group", 3, {0, 1, 2, 3}, 2, true, 0, 9, {3, 7, 9, 11, 13, 16, 20}, 3},
      {"negative costs", 3, {0, 1, 2, 3}, 2, false, -5, 5, {-9, -5, -2, 0, 2, 5, 9}, 4},
      {"sparse values", 2, {1, 4, 6}, 3, false, 0, 20, {0, 5, 10, 15, 20, 25, 30, 40}, 5},
      {"one row", 1, {0, 1, 2}, 3, false, 0, 9, {0, 2, 4, 6, 8}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int top = *std::max_element(c.values.begin(), c.values.end()) + 1;
    auto costs = random_costs(c.groups, c.rows, top, c.lo, c.hi, c.same, c.seed);
    Domains d;
    for (int i = 0; i < c.rows; ++i) d.push_back(c.values);
    std::vector<int> groups(static_cast<std::size_t>(c.groups));
    std::iota(groups.begin(), groups.end(), 0);
    for (int i = 0; i < c.rows; ++i) d.push_back(groups);
    d.push_back(c.totals);
    const Layout layout{c.rows};
    testing::expect_matches_checker(d, layout.post(costs), layout.check(costs), 60, c.seed);
  }
}

// Too few values for the rows: no distinct assignment, the post fails.
TEST(AssignmentBound, FewerValuesThanRowsFails) {
  Vars s({{0, 1}, {0, 1}, {0, 1}, {0}, {0}, {0}, {0, 100}});
  IntVarArgs x{s.x[0], s.x[1], s.x[2]};
  IntVarArgs g{s.x[3], s.x[4], s.x[5]};
  assignment_bound(s, x, g, s.x[6], random_costs(1, 3, 2, 0, 3, true, 7));
  EXPECT_EQ(s.status(), SS_FAILED);
}

TEST(AssignmentBound, RaisesTheTotalAndRemovesDearValues) {
  // Two rows, two groups; the cheapest assignment is 0 -> 1, 1 -> 0 at 1 + 1.
  std::vector<std::vector<std::vector<int>>> t = {{{5, 1, 9}, {1, 5, 9}}, {{5, 1, 9}, {1, 5, 9}}};
  auto costs = std::make_shared<TableCosts>(t, true);
  Vars s({{0, 1, 2}, {0, 1, 2}, {0}, {0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}});
  assignment_bound(s, IntVarArgs{s.x[0], s.x[1]}, IntVarArgs{s.x[2], s.x[3]}, s.x[4], costs);
  ASSERT_NE(s.status(), SS_FAILED);
  EXPECT_EQ(s.x[4].min(), 2);
  // Value 2 costs 9 in either row: any assignment using it costs at least
  // 10 > 9, the total's largest value.
  EXPECT_FALSE(s.x[0].in(2));
  EXPECT_FALSE(s.x[1].in(2));
  EXPECT_TRUE(s.x[0].in(1));
  EXPECT_TRUE(s.x[1].in(0));
}

TEST(AssignmentBound, PostChecksItsArguments) {
  Vars s({{0, 1}, {0, 1}, {0}, {0, 9}});
  auto costs = random_costs(1, 2, 2, 0, 3, true, 8);
  EXPECT_THROW(assignment_bound(s, IntVarArgs{s.x[0], s.x[1]}, IntVarArgs{s.x[2]}, s.x[3], costs),
               Int::ArgumentSizeMismatch);
  EXPECT_THROW(
      assignment_bound(s, IntVarArgs{s.x[0], s.x[1]}, IntVarArgs{s.x[2], s.x[2]}, s.x[3], nullptr),
      Exception);
  Vars negative({{-1, 0}, {0}, {0, 9}});
  EXPECT_THROW(assignment_bound(negative, IntVarArgs{negative.x[0]}, IntVarArgs{negative.x[1]},
                                negative.x[2], costs),
               Int::OutOfLimits);
  // No rows: the total is at least 0.
  Vars empty({{-3, 0, 4}});
  assignment_bound(empty, IntVarArgs{}, IntVarArgs{}, empty.x[0], costs);
  ASSERT_NE(empty.status(), SS_FAILED);
  EXPECT_EQ(empty.x[0].min(), 0);
}

// The least cost of giving each row a distinct column, by enumeration.
long long least_assignment(int rows, int cols, const std::vector<long long>& a) {
  std::vector<int> perm(static_cast<std::size_t>(cols));
  std::iota(perm.begin(), perm.end(), 0);
  long long best = -1;
  do {
    long long c = 0;
    for (int i = 0; i < rows; ++i)
      c += a[static_cast<std::size_t>(i * cols + perm[static_cast<std::size_t>(i)])];
    if (best < 0 || c < best) best = c;
  } while (std::next_permutation(perm.begin(), perm.end()));
  return best;
}

TEST(Hungarian, LeastCostAndDualsAgreeWithEnumeration) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 200; ++trial) {
    const int rows = 1 + static_cast<int>(rng() % 4);
    const int cols = rows + static_cast<int>(rng() % 3);
    std::vector<long long> a(static_cast<std::size_t>(rows * cols));
    for (long long& x : a) x = static_cast<long long>(rng() % 50);
    std::vector<long long> u(static_cast<std::size_t>(rows));
    std::vector<long long> w(static_cast<std::size_t>(cols));
    const long long least = hungarian(rows, cols, a.data(), u.data(), w.data());
    EXPECT_EQ(least, least_assignment(rows, cols, a)) << rows << "x" << cols;
    long long duals = 0;
    for (long long x : u) duals += x;
    for (long long x : w) {
      duals += x;
      EXPECT_LE(x, 0);
    }
    EXPECT_EQ(duals, least);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j)
        EXPECT_GE(a[static_cast<std::size_t>(i * cols + j)] - u[static_cast<std::size_t>(i)] -
                      w[static_cast<std::size_t>(j)],
                  0);
  }
}

}  // namespace
}  // namespace uav
