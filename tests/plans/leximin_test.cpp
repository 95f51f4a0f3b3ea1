#include "plans/leximin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "utils/failure.hpp"
#include "utils/rng.hpp"

namespace uav {
namespace {

TEST(LeximinValue, SortsFromTheLongestDownAndKnowsTheLongest) {
  const Leximin v(CostVector{120, 340, 200, 340});
  EXPECT_EQ(CostVector(v.sorted().begin(), v.sorted().end()), (CostVector{340, 340, 200, 120}));
  EXPECT_EQ(v.longest(), 340);
  EXPECT_EQ(longest(CostVector{5, -2, 9}), 9);
  EXPECT_THROW(Leximin(CostVector{}).longest(), InvalidArgument);
  EXPECT_THROW(longest(CostVector{}), InvalidArgument);
}

TEST(LeximinValue, OrderTable) {
  const struct {
    CostVector a, b;
    bool less;  // a strictly better than b
  } cases[] = {
      // The same durations on other machines are equal, neither is better.
      {{3, 5}, {5, 3}, false},
      // The longest decides first, whatever the machine order.
      {{5, 1}, {2, 5}, true},
      {{4, 4}, {5, 0}, true},
      {{6, 0}, {5, 5}, false},
      // Equal longest: the second longest decides, and so on.
      {{1, 9, 2}, {9, 2, 2}, true},
      {{9, 3, 1}, {2, 9, 2}, false},
      {{9, 2, 1}, {2, 9, 2}, true},
      {{7, 7, 7}, {7, 7, 7}, false},
      {{}, {}, false},
      // Durations past the range of int compare exactly, never wrapped.
      {{3000000000, 1}, {2999999999, 5}, false},
      {{2999999999, 5}, {1, 3000000000}, true},
      {{4294967296, 4294967297}, {4294967297, 4294967297}, true},
      {{2147483648, 0}, {2147483647, 2147483647}, false},
  };
  for (const auto& c : cases) {
    const Leximin a(c.a), b(c.b);
    EXPECT_EQ(a < b, c.less) << ::testing::PrintToString(c.a) << " vs "
                             << ::testing::PrintToString(c.b);
    EXPECT_EQ(sorted_less(a.sorted(), b.sorted()), c.less);
    EXPECT_EQ(leximin_less(c.a, c.b), c.less);
    // A strict order: never both ways, and equal values are neither.
    EXPECT_FALSE(a < b && b < a);
    if (a == b) {
      EXPECT_FALSE(a < b);
    }
  }
}

// The leximin comparison reads durations in machine order and sorts them;
// sorted_less reads its sequences as given. On {1, 5} against {3, 3} they
// differ: the longest route of {3, 3} is the shorter, so it is the better,
// although {1, 5} is lexicographically smaller as written.
TEST(LeximinValue, LeximinLessSortsSortedLessDoesNot) {
  const CostVector one_five{1, 5}, three_three{3, 3};
  EXPECT_FALSE(leximin_less(one_five, three_three));
  EXPECT_TRUE(leximin_less(three_three, one_five));
  EXPECT_TRUE(sorted_less(one_five, three_three));
  EXPECT_FALSE(sorted_less(three_three, one_five));
  // The same for durations that a caller keeps in 32 bits.
  EXPECT_FALSE(leximin_less(std::vector<int>{1, 5}, std::vector<int>{3, 3}));
  EXPECT_TRUE(leximin_less(std::vector<int>{3, 3}, std::vector<int>{1, 5}));
}

TEST(LeximinValue, ASecondOperandThatRunsOutFails) {
  const CostVector a{2, 1}, b{2};
  EXPECT_THROW((void)(Leximin(a) < Leximin(b)), InvalidArgument);
  // A first difference before the end of b decides without reading past it.
  EXPECT_TRUE(Leximin(CostVector{1, 1}) < Leximin(CostVector{2}));
}

CostVector values(const Leximin& v) {
  return {v.sorted().begin(), v.sorted().end()};
}

// One route changed: built in one pass, or compared without building, the
// result is the order of the changed durations.
TEST(LeximinValue, OneRouteChangedMatchesTheOrderOfTheChangedDurations) {
  Rng draws;
  Leximin built;
  for (int round = 0; round < 3000; ++round) {
    CostVector d(static_cast<std::size_t>(1 + draws.int_below(6)));
    for (auto& x : d) x = draws.int_below(5);
    CostVector other(d.size());
    for (auto& x : other) x = draws.int_below(5);
    const std::size_t m = static_cast<std::size_t>(draws.int_below(static_cast<int>(d.size())));
    CostVector changed = d;
    changed[m] = draws.int_below(7) - 1;
    const Leximin from(d), expected(changed), b(other);
    built.assign_replaced(from, d[m], changed[m]);
    EXPECT_EQ(values(built), values(expected)) << testing::PrintToString(d) << " m " << m;
    EXPECT_EQ(from.replaced_less(d[m], changed[m], b), expected < b)
        << testing::PrintToString(changed) << " vs " << testing::PrintToString(other);
  }
  // Reassigning reuses the storage.
  const std::int64_t* storage = built.sorted().data();
  built.assign(CostVector{4});
  EXPECT_EQ(built.sorted().data(), storage);
}

// Every split of `total` over k machines.
void splits(int k, int total, std::vector<int>& part, std::vector<std::vector<int>>& out) {
  if (k == 1) {
    part.push_back(total);
    out.push_back(part);
    part.pop_back();
    return;
  }
  for (int x = 0; x <= total; ++x) {
    part.push_back(x);
    splits(k - 1, total - x, part, out);
    part.pop_back();
  }
}

// The levelled order bounds every D + a - b (a, b >= 0 with totals fill and
// cut) from below, and is one of them when the levels divide evenly.
TEST(LeximinValue, LevelledOrderIsBelowEveryRedistribution) {
  Rng draws;
  Leximin bound;
  for (int round = 0; round < 60; ++round) {
    const int k = 1 + draws.int_below(3);
    CostVector d(static_cast<std::size_t>(k));
    for (auto& x : d) x = draws.int_below(8) - 2;
    const Leximin from(d);
    for (int cut = 0; cut <= 4; ++cut) {
      for (int fill = 0; fill <= 4; ++fill) {
        bound.assign_levelled(from, cut, fill);
        ASSERT_EQ(bound.size(), d.size());
        EXPECT_TRUE(std::is_sorted(bound.sorted().rbegin(), bound.sorted().rend()));
        // Compared without building it, the same answers.
        CostVector other(d.size());
        for (auto& x : other) x = draws.int_below(8) - 2;
        EXPECT_EQ(Leximin::levelled_less(from, cut, fill, Leximin(other)), bound < Leximin(other));
        std::vector<int> part;
        std::vector<std::vector<int>> as, bs;
        splits(k, fill, part, as);
        splits(k, cut, part, bs);
        bool reached = false;
        for (const auto& a : as) {
          for (const auto& b : bs) {
            CostVector v = d;
            for (std::size_t i = 0; i < v.size(); ++i) v[i] += a[i] - b[i];
            const Leximin lv(v);
            EXPECT_EQ(Leximin::levelled_less(from, cut, fill, lv), bound < lv);
            EXPECT_FALSE(lv < bound) << testing::PrintToString(d) << " cut " << cut << " fill "
                                     << fill << " reaches " << testing::PrintToString(v);
            reached = reached || lv == bound;
          }
        }
        // Without rounding (one machine) the bound is attained.
        if (k == 1) {
          EXPECT_TRUE(reached);
        }
      }
    }
  }
  // Levels past the range of int are exact.
  bound.assign_levelled(Leximin(CostVector{2147483000, 2147483000}), 0, 10000);
  EXPECT_EQ(values(bound), (CostVector{2147488000, 2147488000}));
  bound.assign_levelled(Leximin(CostVector{4000000000, 3000000000, 1}), 2000000000, 0);
  EXPECT_EQ(values(bound), (CostVector{2500000000, 2500000000, 1}));
  bound.assign_levelled(Leximin(CostVector{}), 3, 3);
  EXPECT_EQ(bound.size(), 0u);
}

}  // namespace
}  // namespace uav
