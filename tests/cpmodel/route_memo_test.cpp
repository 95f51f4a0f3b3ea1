#include "cpmodel/route_memo.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace uav {
namespace {

TEST(RouteMemo, ACheaperOrderOrAnotherOrderAsCheapDominates) {
  RouteMemo memo(10);
  const std::uint64_t s = 0b1011;
  EXPECT_FALSE(memo.dominated_or_record(0, 3, s, 100, 7));  // first seen: recorded
  EXPECT_FALSE(memo.dominated_or_record(0, 3, s, 100, 7));  // the same order again
  EXPECT_TRUE(memo.dominated_or_record(0, 3, s, 101, 7));
  EXPECT_TRUE(memo.dominated(0, 3, s, 101, 7));
  EXPECT_FALSE(memo.dominated(0, 3, s, 100, 7));
  // A cheaper order replaces the record.
  EXPECT_FALSE(memo.dominated_or_record(0, 3, s, 90, 7));
  EXPECT_TRUE(memo.dominated(0, 3, s, 100, 7));
  // Another machine, last task or set is another route.
  EXPECT_FALSE(memo.dominated(1, 3, s, 1000, 7));
  EXPECT_FALSE(memo.dominated(0, 1, s, 1000, 7));
  EXPECT_FALSE(memo.dominated(0, 3, s | 0b100, 1000, 7));
  EXPECT_FALSE(memo.dominated(0, 3, 0b11, 1000, 7));
  // Another order as cheap as the one recorded (the search has explored
  // its twin), but not the same order reached again (the search's second
  // alternative at a node keeps its route).
  EXPECT_TRUE(memo.dominated_or_record(0, 3, s, 90, 8));
  EXPECT_TRUE(memo.dominated(0, 3, s, 90, 8));
  EXPECT_FALSE(memo.dominated_or_record(0, 3, s, 90, 7));
  EXPECT_FALSE(memo.dominated(0, 3, s, 89, 8));
}

// The fingerprint tells orders of the same tasks apart, the same order
// alike however it is reached.
TEST(RouteMemo, OrderFingerprints) {
  const auto of = [](const std::vector<int>& tasks) {
    std::uint32_t order = 0;
    for (int t : tasks) order = RouteMemo::order_step(order, t);
    return order;
  };
  EXPECT_EQ(of({3, 1, 2}), of({3, 1, 2}));
  EXPECT_NE(of({3, 1, 2}), of({1, 3, 2}));
  EXPECT_NE(of({3, 1, 2}), of({3, 2, 1}));
  EXPECT_NE(of({0}), of({}));
  EXPECT_NE(of({0, 1}), of({1}));
}

// With one slot every new route takes it over: what is lost is never
// mistaken for another route's record.
TEST(RouteMemo, ALostRecordNeverDominates) {
  RouteMemo memo(0);
  EXPECT_FALSE(memo.dominated_or_record(0, 1, 0b11, 10, 7));
  EXPECT_FALSE(memo.dominated_or_record(0, 2, 0b110, 500, 7));
  EXPECT_FALSE(memo.dominated(0, 1, 0b11, 400, 7));  // its record is gone
  EXPECT_TRUE(memo.dominated(0, 2, 0b110, 501, 7));
  EXPECT_FALSE(memo.dominated(0, 2, 0b111, 501, 7));
}

// A remainder exhausted after routes of durations D covers later routes of
// durations at least D, place for place (both sorted non-increasingly), for
// the same machine and task set only.
TEST(RemainderMemo, CoversOnlyRoutesNoShorterPlaceForPlace) {
  RemainderMemo memo(10);
  const std::uint64_t rest = 0b110110;
  const int done[] = {500, 400};
  memo.record(2, rest, done);
  struct Case {
    const char* name;
    int k;
    std::uint64_t rest;
    std::vector<int> done;
    bool exhausted;
  };
  const std::vector<Case> cases = {
      {"the same routes", 2, rest, {500, 400}, true},
      {"a longer first", 2, rest, {510, 400}, true},
      {"both longer", 2, rest, {600, 450}, true},
      {"a shorter second", 2, rest, {500, 399}, false},
      {"longer first, shorter second", 2, rest, {700, 300}, false},
      {"another machine", 3, rest, {500, 400, 400}, false},
      {"another task set", 2, rest | 1, {500, 400}, false},
      {"a smaller task set", 2, rest & ~std::uint64_t{2}, {500, 400}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(memo.exhausted(c.k, c.rest, c.done.data()), c.exhausted) << c.name;
}

TEST(RemainderMemo, KeepsTheRecordThatCoversMoreAndLosesEntriesSafely) {
  RemainderMemo memo(10);
  const int strong[] = {500, 400};
  const int weak[] = {600, 500};
  const int between[] = {550, 450};
  memo.record(2, 0b11, strong);
  memo.record(2, 0b11, weak);  // covered by the record: changes nothing
  EXPECT_TRUE(memo.exhausted(2, 0b11, between));
  // A record that the old one does not cover replaces it.
  const int flat[] = {450, 450};
  memo.record(2, 0b11, flat);
  EXPECT_TRUE(memo.exhausted(2, 0b11, flat));
  EXPECT_FALSE(memo.exhausted(2, 0b11, strong));
  // Machines 0 (nothing done) and beyond kMaxDone are never recorded.
  const int many[RemainderMemo::kMaxDone + 1] = {};
  memo.record(0, 0b1, many);
  memo.record(RemainderMemo::kMaxDone + 1, 0b1, many);
  EXPECT_FALSE(memo.exhausted(0, 0b1, many));
  EXPECT_FALSE(memo.exhausted(RemainderMemo::kMaxDone + 1, 0b1, many));
  // With one slot each record takes it over; a lost one claims nothing.
  RemainderMemo one(0);
  one.record(1, 0b01, strong);
  one.record(1, 0b10, strong);
  EXPECT_FALSE(one.exhausted(1, 0b01, weak));
  EXPECT_TRUE(one.exhausted(1, 0b10, weak));
}

}  // namespace
}  // namespace uav
