#include "constraint/assignment_bound.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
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

// The circuit form: rows r, values whose rows next_row gives; variables
// x[0..r-1], group[0..r-1], total.
struct CircuitLayout {
  int rows;
  std::vector<int> next_row;
  testing::Post post(std::shared_ptr<const AssignmentCosts> costs, CycleJoin join) const {
    return [r = rows, links = next_row, costs, join](Vars& s) {
      IntVarArgs x;
      IntVarArgs g;
      for (int i = 0; i < r; ++i) {
        x << s.x[i];
        g << s.x[r + i];
      }
      assignment_circuit_bound(s, x, g, s.x[2 * r], costs, links, join);
    };
  }
  // Distinct values, one circuit through every row, and the total.
  testing::Check check(std::shared_ptr<const AssignmentCosts> costs) const {
    return [r = rows, links = next_row, plain = Layout{rows}.check(costs)](const Assignment& a) {
      if (!plain(a)) return false;
      int row = 0;
      for (int step = 1; step <= r; ++step) {
        row = links[static_cast<std::size_t>(a[static_cast<std::size_t>(row)])];
        if (row == 0) return step == r;
      }
      return false;
    };
  }
};

struct CircuitCase {
  const char* name;
  std::vector<int> next_row;  // by value
  std::vector<int> values;    // of every x
  int groups;
  bool same;
  std::vector<int> totals;
  unsigned seed;
  std::vector<std::vector<int>> row_values = {};  // if given, of each x instead
};

TEST(AssignmentCircuitBound, KeepsExactlyWhatTheCheckerAllows) {
  const std::vector<CircuitCase> cases = {
      {"values are rows", {0, 1, 2, 3}, {0, 1, 2, 3}, 1, true, {8, 12, 15, 18, 21, 25}, 21},
      // As in the routing model: rows 0-1 tasks, 2-3 start nodes; values 4
      // and 5 are end nodes, each leading to the next start node.
      {"end nodes lead to start nodes",
       {0, 1, -1, -1, 3, 2},
       {0, 1, 4, 5},
       1,
       true,
       {8, 12, 15, 18, 21, 25},
       22},
      {"costs by group", {0, 1, 2}, {0, 1, 2}, 2, false, {4, 8, 11, 14, 17, 20}, 23},
      // Up to five cycles in the assignment; each row may stay, or go one or
      // two rows on.
      {"five rows",
       {0, 1, 2, 3, 4},
       {0, 1, 2, 3, 4},
       1,
       true,
       {10, 16, 20, 24, 28},
       24,
       {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {0, 3, 4}, {0, 1, 4}}},
  };
  for (const CircuitCase& c : cases) {
    for (const CycleJoin join : {CycleJoin::fail_only, CycleJoin::filter}) {
      SCOPED_TRACE(std::string(c.name) + (join == CycleJoin::filter ? ", filter" : ", fail only"));
      const int rows = static_cast<int>(c.values.size());
      const int top = *std::max_element(c.values.begin(), c.values.end()) + 1;
      auto costs = random_costs(c.groups, rows, top, 1, 9, c.same, c.seed);
      Domains d;
      for (int i = 0; i < rows; ++i)
        d.push_back(c.row_values.empty() ? c.values : c.row_values[static_cast<std::size_t>(i)]);
      std::vector<int> groups(static_cast<std::size_t>(c.groups));
      std::iota(groups.begin(), groups.end(), 0);
      for (int i = 0; i < rows; ++i) d.push_back(groups);
      d.push_back(c.totals);
      const CircuitLayout layout{rows, c.next_row};
      testing::expect_matches_checker(d, layout.post(costs, join), layout.check(costs), 60, c.seed);
    }
  }
}

// Two cheap pairs 0 <-> 1 and 2 <-> 3, every leg between them dear: the
// assignment (4) is two cycles, a circuit costs 22 at least. Joining the
// cycles fails a total of at most 12 where the plain bound does not; only
// the filtering form raises the total itself.
TEST(AssignmentCircuitBound, JoiningTheCyclesRaisesTheBound) {
  std::vector<std::vector<std::vector<int>>> t(1, std::vector<std::vector<int>>(4));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      t[0][static_cast<std::size_t>(i)].push_back(i / 2 == j / 2 ? 1 : 10);
  auto costs = std::make_shared<TableCosts>(t, true);
  const std::vector<int> links = {0, 1, 2, 3};
  auto space = [](int most) {
    std::vector<int> totals(static_cast<std::size_t>(most + 1));
    std::iota(totals.begin(), totals.end(), 0);
    return Vars({{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}, {0}, {0}, {0}, {0}, totals});
  };
  auto post_on = [&](Vars& s, bool circuit, CycleJoin join) {
    const IntVarArgs x{s.x[0], s.x[1], s.x[2], s.x[3]};
    const IntVarArgs g{s.x[4], s.x[5], s.x[6], s.x[7]};
    if (circuit)
      assignment_circuit_bound(s, x, g, s.x[8], costs, links, join);
    else
      assignment_bound(s, x, g, s.x[8], costs);
  };
  {
    Vars s = space(12);
    post_on(s, false, CycleJoin::fail_only);
    EXPECT_NE(s.status(), SS_FAILED);
  }
  for (const CycleJoin join : {CycleJoin::fail_only, CycleJoin::filter}) {
    Vars s = space(12);
    post_on(s, true, join);
    EXPECT_EQ(s.status(), SS_FAILED);
  }
  Vars fail_only = space(22);
  post_on(fail_only, true, CycleJoin::fail_only);
  Vars filter = space(22);
  post_on(filter, true, CycleJoin::filter);
  ASSERT_NE(fail_only.status(), SS_FAILED);
  ASSERT_NE(filter.status(), SS_FAILED);
  EXPECT_EQ(fail_only.x[8].min(), 4);  // the assignment's bound
  EXPECT_GT(filter.x[8].min(), 12);
}

TEST(AssignmentCircuitBound, PostChecksTheLinks) {
  auto costs = random_costs(1, 2, 3, 0, 3, true, 9);
  auto post_links = [&](const std::vector<int>& links) {
    Vars s({{0, 2}, {0, 2}, {0}, {0}, {0, 9}});
    assignment_circuit_bound(s, IntVarArgs{s.x[0], s.x[1]}, IntVarArgs{s.x[2], s.x[3]}, s.x[4],
                             costs, links, CycleJoin::filter);
  };
  EXPECT_NO_THROW(post_links({1, -1, 0}));
  EXPECT_THROW(post_links({1, -1, -1}), Int::OutOfLimits);  // value 2 leads nowhere
  EXPECT_THROW(post_links({1, -1, 2}), Int::OutOfLimits);   // to a row that is not there
  EXPECT_THROW(post_links({1}), Int::OutOfLimits);          // value 2 not listed
  EXPECT_THROW(post_links({1, -1, 1}), Exception);          // two values to row 1
}

}  // namespace
}  // namespace uav
