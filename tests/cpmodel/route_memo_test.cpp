#include "cpmodel/route_memo.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace uav {
namespace {

TEST(RouteMemo, OnlyAStrictlyCheaperOrderOfTheSameRouteDominates) {
  RouteMemo memo(10);
  const std::uint64_t s = 0b1011;
  EXPECT_FALSE(memo.dominated_or_record(0, 3, s, 100));  // first seen: recorded
  EXPECT_FALSE(memo.dominated_or_record(0, 3, s, 100));  // equal: not dominated
  EXPECT_TRUE(memo.dominated_or_record(0, 3, s, 101));
  EXPECT_TRUE(memo.dominated(0, 3, s, 101));
  EXPECT_FALSE(memo.dominated(0, 3, s, 100));
  // A cheaper order replaces the record.
  EXPECT_FALSE(memo.dominated_or_record(0, 3, s, 90));
  EXPECT_TRUE(memo.dominated(0, 3, s, 100));
  // Another machine, last task or set is another route.
  EXPECT_FALSE(memo.dominated(1, 3, s, 1000));
  EXPECT_FALSE(memo.dominated(0, 1, s, 1000));
  EXPECT_FALSE(memo.dominated(0, 3, s | 0b100, 1000));
  EXPECT_FALSE(memo.dominated(0, 3, 0b11, 1000));
}

// With one slot every new route takes it over: what is lost is never
// mistaken for another route's record.
TEST(RouteMemo, ALostRecordNeverDominates) {
  RouteMemo memo(0);
  EXPECT_FALSE(memo.dominated_or_record(0, 1, 0b11, 10));
  EXPECT_FALSE(memo.dominated_or_record(0, 2, 0b110, 500));
  EXPECT_FALSE(memo.dominated(0, 1, 0b11, 400));  // its record is gone
  EXPECT_TRUE(memo.dominated(0, 2, 0b110, 501));
  EXPECT_FALSE(memo.dominated(0, 2, 0b111, 501));
}

}  // namespace
}  // namespace uav
