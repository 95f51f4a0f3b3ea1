#include "plans/leximin.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "utils/failure.hpp"

namespace uav {
namespace {

TEST(LeximinValue, SortsFromTheLongestDownAndKnowsTheLongest) {
  const Leximin v(std::vector<int>{120, 340, 200, 340});
  EXPECT_EQ(std::vector<int>(v.sorted().begin(), v.sorted().end()),
            (std::vector<int>{340, 340, 200, 120}));
  EXPECT_EQ(v.longest(), 340);
  EXPECT_EQ(longest(std::vector<int>{5, -2, 9}), 9);
  EXPECT_THROW(Leximin(std::vector<int>{}).longest(), InvalidArgument);
  EXPECT_THROW(longest(std::vector<int>{}), InvalidArgument);
}

TEST(LeximinValue, OrderTable) {
  const struct {
    std::vector<int> a, b;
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
  };
  for (const auto& c : cases) {
    const Leximin a(c.a), b(c.b);
    EXPECT_EQ(a < b, c.less) << ::testing::PrintToString(c.a) << " vs " << ::testing::PrintToString(c.b);
    EXPECT_EQ(leximin_less(a.sorted(), b.sorted()), c.less);
    // A strict order: never both ways, and equal values are neither.
    EXPECT_FALSE(a < b && b < a);
    if (a == b) {
      EXPECT_FALSE(a < b);
    }
  }
}

TEST(LeximinValue, ASecondOperandThatRunsOutFails) {
  const std::vector<int> a{2, 1}, b{2};
  EXPECT_THROW((void)(Leximin(a) < Leximin(b)), InvalidArgument);
  // A first difference before the end of b decides without reading past it.
  EXPECT_TRUE(Leximin(std::vector<int>{1, 1}) < Leximin(std::vector<int>{2}));
}

}  // namespace
}  // namespace uav
