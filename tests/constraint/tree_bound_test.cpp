// The 1-tree bound on a circuit of successors against a plain checker, on
// every assignment of small domains and on random sub-domains.

#include "constraint/tree_bound.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "enumeration.hpp"

namespace uav {
namespace {

using namespace Gecode;
using testing::Assignment;
using testing::Domains;
using testing::Vars;

// cost(g, i, v) from a random table [group][row][value] in [lo, hi], plus
// lean * (v - i): with a lean, arcs to higher values cost more than the way
// back (legs against a wind).
class RandomCosts : public AssignmentCosts {
 public:
  RandomCosts(int groups, int rows, int values, int lo, int hi, bool same, unsigned seed,
              int lean = 0)
      : rows_(rows), values_(values), same_(same) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> c(lo, hi);
    t_.resize(static_cast<std::size_t>(groups * rows * values));
    for (std::size_t k = 0; k < t_.size(); ++k) {
      const int v = static_cast<int>(k % static_cast<std::size_t>(values));
      const int i = static_cast<int>(k / static_cast<std::size_t>(values)) % rows;
      t_[k] = c(rng) + lean * (v - i);
    }
  }
  int cost(int g, int i, int v) const override {
    return t_[static_cast<std::size_t>(((same_ ? 0 : g) * rows_ + i) * values_ + v)];
  }
  bool same_for_every_group() const override { return same_; }

 private:
  int rows_, values_;
  bool same_;
  std::vector<int> t_;
};

// Variables x[0..r-1], group[0..r-1], total; value v leads to row next_row[v].
struct Case {
  const char* name;
  std::vector<int> next_row;
  std::vector<std::vector<int>> row_values;  // of each x
  int groups;
  bool same;
  int lo, hi;
  std::vector<int> totals;
  unsigned seed;
  int lean = 0;
  std::vector<int> wait_for = {};
};

TEST(CircuitTreeBound, KeepsExactlyTheCircuitsWithinTheTotal) {
  const std::vector<Case> cases = {
      {"values are rows",
       {0, 1, 2, 3},
       {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}},
       1,
       true,
       1,
       9,
       {8, 12, 15, 18, 21, 25},
       31},
      // As in the routing model: rows 0-1 tasks, 2-3 start nodes; values 4
      // and 5 are end nodes, each leading to the next start node.
      {"end nodes lead to start nodes",
       {0, 1, -1, -1, 3, 2},
       {{1, 4, 5}, {0, 4, 5}, {0, 1, 4}, {0, 1, 5}},
       1,
       true,
       1,
       9,
       {6, 10, 14, 18, 22},
       32},
      {"costs by group, negative costs",
       {0, 1, 2, 3},
       {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}},
       2,
       false,
       -4,
       9,
       {0, 4, 8, 12, 16},
       33},
      {"five rows, wide costs",
       {0, 1, 2, 3, 4},
       {{1, 2, 4}, {0, 2, 3}, {1, 3, 4}, {0, 2, 4}, {0, 1, 3}},
       1,
       true,
       1,
       40,
       {20, 40, 60, 80, 100},
       34},
      // Arcs to higher values dearer by 12 a step: the penalties on leaving
      // and entering apart bound these far higher than one per row.
      {"five rows, a strong lean",
       {0, 1, 2, 3, 4},
       {{1, 2, 3, 4}, {0, 2, 3, 4}, {0, 1, 3, 4}, {0, 1, 2, 4}, {0, 1, 2, 3}},
       1,
       true,
       1,
       6,
       {60, 75, 90, 105, 120, 140},
       35,
       12},
      {"end nodes lead to start nodes, a lean",
       {0, 1, 2, -1, -1, -1, 4, 3},
       {{1, 2, 6, 7}, {0, 2, 6, 7}, {0, 1, 6, 7}, {0, 1, 2, 6}, {0, 1, 2, 7}},
       1,
       true,
       1,
       9,
       {30, 45, 60, 75, 90},
       36,
       8},
      // As the routing search posts it with three machines: the bound waits
      // until the first route is complete (here in a space whose values are
      // fixed one at a time), and it must still fail every assignment that
      // is no circuit within the total.
      {"waits for the first route",
       {0, 1, 2, -1, -1, -1, 4, 3},
       {{1, 2, 6, 7}, {0, 2, 6, 7}, {0, 1, 6, 7}, {0, 1, 2, 6}, {0, 1, 2, 7}},
       1,
       true,
       1,
       9,
       {10, 20, 30, 45, 60},
       37,
       4,
       {3}},
  };
  for (const Case& c : cases) {
    for (const CycleJoin join : {CycleJoin::fail_only, CycleJoin::filter}) {
      SCOPED_TRACE(std::string(c.name) + (join == CycleJoin::filter ? ", filter" : ", fail only"));
      const int r = static_cast<int>(c.row_values.size());
      const int values = static_cast<int>(c.next_row.size());
      auto costs =
          std::make_shared<RandomCosts>(c.groups, r, values, c.lo, c.hi, c.same, c.seed, c.lean);
      Domains d = c.row_values;
      std::vector<int> groups(static_cast<std::size_t>(c.groups));
      std::iota(groups.begin(), groups.end(), 0);
      for (int i = 0; i < r; ++i) d.push_back(groups);
      d.push_back(c.totals);
      const auto post = [&](Vars& s) {
        IntVarArgs x;
        IntVarArgs g;
        for (int i = 0; i < r; ++i) {
          x << s.x[i];
          g << s.x[r + i];
        }
        circuit_tree_bound(s, x, g, s.x[2 * r], costs, c.next_row, join, c.wait_for);
      };
      // Distinct values, one circuit through every row, the total at least
      // the sum of the costs.
      const auto check = [&](const Assignment& a) {
        long long sum = 0;
        for (int i = 0; i < r; ++i)
          sum += costs->cost(a[static_cast<std::size_t>(r + i)], i, a[static_cast<std::size_t>(i)]);
        int row = 0;
        for (int step = 1; step <= r; ++step) {
          row = c.next_row[static_cast<std::size_t>(a[static_cast<std::size_t>(row)])];
          if (row == 0) return step == r && a[static_cast<std::size_t>(2 * r)] >= sum;
        }
        return false;
      };
      testing::expect_matches_checker(d, post, check, 80, c.seed);
    }
  }
}

// The search's pattern: a space propagates, a clone of it takes one branch
// and propagates (its bound ascends again and records its own 1-tree), then
// the first space takes the other branch and runs again. That run may reuse
// only what the space itself recorded: every circuit of the other branch
// within the total stays. Arcs lean, so the penalties apart are kept.
TEST(CircuitTreeBound, ASpaceRunningAgainAfterItsCloneKeepsItsCircuits) {
  const int r = 5;
  Domains d;
  for (int i = 0; i < r; ++i) {
    std::vector<int> others;
    for (int v = 0; v < r; ++v)
      if (v != i) others.push_back(v);
    d.push_back(others);
  }
  std::vector<int> rows(r);
  std::iota(rows.begin(), rows.end(), 0);
  int checked = 0;
  for (unsigned seed = 1; seed <= 30; ++seed) {
    auto costs = std::make_shared<RandomCosts>(1, r, r, 1, 30, true, seed, 12);
    // Every circuit and its cost, by enumeration.
    std::vector<std::pair<Assignment, long long>> circuits;
    testing::for_each_assignment(d, [&](const Assignment& a) {
      long long sum = 0;
      int row = 0;
      for (int step = 1; step <= r; ++step) {
        sum += costs->cost(0, row, a[static_cast<std::size_t>(row)]);
        row = a[static_cast<std::size_t>(row)];
        if (row == 0 && step < r) return;
      }
      if (row == 0) circuits.emplace_back(a, sum);
    });
    long long least = circuits.front().second;
    for (const auto& c : circuits) least = std::min(least, c.second);
    for (const long long slack : {0, 10, 40}) {
      const int most = static_cast<int>(least + slack);
      Domains with_total = d;
      for (int i = 0; i < r; ++i) with_total.push_back({0});
      with_total.push_back({most});
      Vars first(with_total);
      IntVarArgs x(first.x.slice(0, 1, r));
      IntVarArgs g(first.x.slice(r, 1, r));
      circuit_tree_bound(first, x, g, first.x[2 * r], costs, rows, CycleJoin::filter);
      ASSERT_NE(first.status(), SS_FAILED) << "seed " << seed;
      const int taken = first.x[0].min();
      std::unique_ptr<Vars> clone(static_cast<Vars*>(first.clone()));
      rel(*clone, clone->x[0], IRT_EQ, taken);
      (void)clone->status();
      rel(first, first.x[0], IRT_NQ, taken);
      const bool failed = first.status() == SS_FAILED;
      for (const auto& [a, sum] : circuits) {
        if (a[0] == taken || sum > most) continue;
        ++checked;
        EXPECT_FALSE(failed) << "seed " << seed << ", a circuit remains: " << testing::text(a);
        Assignment whole = a;
        whole.resize(static_cast<std::size_t>(2 * r), 0);
        whole.push_back(most);
        if (!failed) {
          EXPECT_TRUE(first.holds(whole)) << "removed: " << testing::text(a);
        }
      }
    }
  }
  EXPECT_GT(checked, 30);
}

// Rows 0-2 tasks, 3-4 start nodes; values 5 and 6 end nodes. Every arc
// costs 10, so that every circuit costs 50 and so does the bound. Once the
// first space has run, a total of at most 40 fails at once without waiting;
// waiting for row 3, the bound fails it only once the route from row 3 has
// reached an end node.
TEST(CircuitTreeBound, WaitsUntilTheRoutesItWaitsForAreComplete) {
  const std::vector<int> next_row = {0, 1, 2, -1, -1, 4, 3};
  auto costs = std::make_shared<RandomCosts>(1, 5, 7, 10, 10, true, 1);
  for (const bool wait : {false, true}) {
    SCOPED_TRACE(wait ? "waiting for row 3" : "not waiting");
    Vars s({{1, 2, 5, 6},
            {0, 2, 5, 6},
            {0, 1, 5, 6},
            {0, 1, 2, 5},
            {0, 1, 2, 6},
            {0},
            {0},
            {0},
            {0},
            {0},
            {0, 100}});
    const IntVarArgs x(s.x.slice(0, 1, 5));
    const IntVarArgs g(s.x.slice(5, 1, 5));
    circuit_tree_bound(s, x, g, s.x[10], costs, next_row, CycleJoin::fail_only,
                       wait ? std::vector<int>{3} : std::vector<int>{});
    ASSERT_NE(s.status(), SS_FAILED);
    rel(s, s.x[10], IRT_LQ, 40);
    rel(s, s.x[3], IRT_EQ, 0);  // the first route goes on: 0 is a task
    if (!wait) {
      EXPECT_EQ(s.status(), SS_FAILED);
      continue;
    }
    ASSERT_NE(s.status(), SS_FAILED);
    rel(s, s.x[0], IRT_EQ, 5);  // and ends
    EXPECT_EQ(s.status(), SS_FAILED);
  }
}

TEST(CircuitTreeBound, PostChecksItsArguments) {
  auto costs = std::make_shared<RandomCosts>(1, 3, 3, 1, 5, true, 1);
  Vars s({{1, 2}, {0, 2}, {0, 1}, {0}, {0}, {0}, {0, 50}});
  const IntVarArgs x{s.x[0], s.x[1], s.x[2]};
  const IntVarArgs g{s.x[3], s.x[4], s.x[5]};
  EXPECT_THROW(
      circuit_tree_bound(s, x, IntVarArgs{s.x[3]}, s.x[6], costs, {0, 1, 2}, CycleJoin::filter),
      Int::ArgumentSizeMismatch);
  EXPECT_THROW(circuit_tree_bound(s, x, g, s.x[6], nullptr, {0, 1, 2}, CycleJoin::filter),
               Exception);
  EXPECT_THROW(circuit_tree_bound(s, x, g, s.x[6], costs, {0, 1}, CycleJoin::filter),
               Int::OutOfLimits);
  EXPECT_THROW(circuit_tree_bound(s, x, g, s.x[6], costs, {0, 0, 2}, CycleJoin::filter), Exception);
  EXPECT_THROW(circuit_tree_bound(s, x, g, s.x[6], costs, {0, 1, 2}, CycleJoin::filter, {3}),
               Int::OutOfLimits);
  circuit_tree_bound(s, x, g, s.x[6], costs, {0, 1, 2}, CycleJoin::filter);
  EXPECT_NE(s.status(), SS_FAILED);
}

}  // namespace
}  // namespace uav
