/*
 * Fixes the number sequence of the random generator and the edge cases of the array helpers and of
 * rounding. Several random tests run two default-built generators side by side: one goes through
 * the helper, the other supplies the outputs from which the expected result is computed, so both
 * must have drawn equally often at each comparison.
 */
#include "utils/utils.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "utils/rng.hpp"

namespace uav {
namespace {

TEST(Rng, DefaultMersenneTwisterOutputs) {
  Rng rng;
  EXPECT_EQ(rng.next_raw(), 3499211612u);
  // One output is already taken and the loop discards outputs 2 to 9999, so the next one is the
  // 10000th.
  for (int i = 2; i < 10000; ++i) rng.next_raw();
  EXPECT_EQ(rng.next_raw(), 4123659995u);
}

TEST(Rng, IntBelowRejectsNonPositiveBound) {
  Rng rng;
  for (int n : {0, -1, -100}) {
    try {
      rng.int_below(n);
      FAIL() << n;
    } catch (const InvalidArgument& e) {
      EXPECT_EQ(e.text(), "Invalid_argument(\"Random.int\")");
    }
  }
}

TEST(Rng, IntBelowIsRawModuloBelowLimit) {
  Rng a, b;
  for (int n : {1, 2, 3, 7, 1000, 1 << 30}) {
    const int got = a.int_below(n);
    // The default engine's early outputs are all below every limit used here.
    EXPECT_EQ(got, static_cast<int>(b.next_raw() % static_cast<unsigned>(n))) << n;
  }
}

TEST(Rng, IntBelowRejectsTheTailAboveTheLimit) {
  // For n = 3 * 2^30 the limit is 3 * 2^30: 3499211612 (the first output) is
  // above it and must be skipped.
  Rng a, b;
  // Two whole multiples of n fit below 2^32; outputs from 3221225472 up would favour small
  // remainders, so they are drawn again.
  const int n = 3 << 29;  // 1610612736, limit 2^32 - 2^32 mod n = 3221225472
  const int got = a.int_below(n);
  // The rejected output has to be drawn here as well, or b would lag behind a by one.
  const unsigned first = b.next_raw();
  ASSERT_GE(first, 3221225472u);
  EXPECT_EQ(got, static_cast<int>(b.next_raw() % static_cast<unsigned>(n)));
}

TEST(Rng, UnitUsesTwoOutputsWith53Bits) {
  Rng a, b;
  const double u = a.unit();
  // 27 high bits and 26 low bits make 53: hi * 2^26 + lo is at most 2^53 - 1, so the quotient
  // stays below 1.
  const unsigned hi = b.next_raw() >> 5;
  const unsigned lo = b.next_raw() >> 6;
  EXPECT_EQ(u, (hi * 67108864.0 + lo) / 9007199254740992.0);
  for (int i = 0; i < 1000; ++i) {
    const double v = a.unit();
    EXPECT_GE(v, 0.0);
    EXPECT_LT(v, 1.0);
  }
}

TEST(ArrayHelpers, ExtremesAndFirstIndex) {
  const std::vector<int> a{3, 9, 9, 1};
  const std::vector<int> b{4, 2, 2, 7};
  // The 9 stands at positions 1 and 2 of a, and the 2 at positions 1 and 2 of b: the first one
  // wins a tie.
  EXPECT_EQ(arg_max<int>(a), 1);
  EXPECT_EQ(arg_min<int>(b), 1);
  EXPECT_EQ(max_array<int>(a), 9);
  EXPECT_EQ(min_array<int>(a), 1);
  const std::vector<int> one{5};
  EXPECT_EQ(min_array<int>(one), 5);
  EXPECT_EQ(max_array<int>(one), 5);
  EXPECT_EQ(arg_min<int>(one), 0);
  EXPECT_EQ(arg_max<int>(one), 0);
  const std::vector<double> d{2.5, -1.0};
  EXPECT_EQ(max_array<double>(d), 2.5);
}

TEST(ArrayHelpers, EmptyArrays) {
  const std::vector<int> empty;
  // For an empty array the index helpers give 0, which is no valid position there, whereas the
  // value helpers throw.
  EXPECT_EQ(arg_max<int>(empty), 0);
  EXPECT_EQ(arg_min<int>(empty), 0);
  EXPECT_THROW(min_array<int>(empty), InvalidArgument);
  try {
    max_array<int>(empty);
    FAIL();
  } catch (const InvalidArgument& e) {
    EXPECT_EQ(e.text(), "Invalid_argument(\"index out of bounds\")");
  }
}

TEST(ArrayHelpers, PositionInArray) {
  const std::vector<int> a{7, 4, 4};
  EXPECT_EQ(position_in_array<int>(4, a), 1);
  EXPECT_EQ(position_in_array<int>(7, a), 0);
  try {
    position_in_array<int>(9, a);
    FAIL();
  } catch (const NotFound& e) {
    EXPECT_EQ(e.text(), "Not_found");
  }
}

TEST(ArrayHelpers, RandomInList) {
  Rng rng, ref;
  const std::vector<int> one{42};
  EXPECT_EQ(random_in_list<int>(one, rng), 42);
  ref.int_below(1);  // the one-element list still draws
  const std::vector<int> l{10, 20, 30};
  EXPECT_EQ(random_in_list<int>(l, rng), l[static_cast<std::size_t>(ref.int_below(3))]);
  const std::vector<int> empty;
  EXPECT_THROW(random_in_list<int>(empty, rng), InvalidArgument);
}

TEST(Round, HalvesGoUp) {
  // Ties go towards positive infinity, not away from zero: 2.5 gives 3, but -2.5 gives -2 and -0.5
  // gives 0.
  const struct {
    double x;
    int want;
  } cases[] = {{2.3, 2}, {2.7, 3},  {2.5, 3}, {-2.3, -2}, {-2.7, -3}, {-2.5, -2},
               {0.5, 1}, {-0.5, 0}, {0.0, 0}, {-3.0, -3}, {3.0, 3}};
  for (const auto& c : cases) EXPECT_EQ(round(c.x), c.want) << c.x;
}

}  // namespace
}  // namespace uav
