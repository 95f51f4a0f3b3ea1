// The walks that remember their neighbourhoods are never longer than a route
// of as many distinct tasks: random small leg tables, against the
// enumeration of every route.

#include "cpmodel/ng_walks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "cpmodel/greedy_walks.hpp"
#include "cpmodel/walk_count.hpp"
#include "cpmodel/walk_tables.hpp"

namespace uav {
namespace {

constexpr long long kNo = WalkLegs::kNoLeg;

TEST(NgWalks, NeverLongerThanARouteOfAsManyTasks) {
  std::mt19937 rng(5);
  for (const WalkTableKind& c : walk_table_kinds()) {
    SCOPED_TRACE(c.name);
    int sharper = 0;  // lengths where these walks beat the plain ones
    int exact = 0;    // lengths where they meet the shortest route
    for (int trial = 0; trial < 300; ++trial) {
      const std::size_t q = 1 + rng() % 7;
      WalkLegs legs;
      fill_random_legs(legs, q, c, rng);
      const std::vector<long long> routes = shortest_routes(legs);
      // With room for everything, every length is bounded.
      NgScratch ng;
      std::vector<long long> walks;
      shortest_ng_walks(legs, 8 * kNo, q, ng, walks);
      WalkScratch plain;
      std::vector<long long> plain_walks;
      shortest_walks(legs, 8 * kNo, q, plain, plain_walks);
      ASSERT_LE(walks.size(), q);
      for (std::size_t c_1 = 0; c_1 < walks.size(); ++c_1) {
        EXPECT_LE(walks[c_1], routes[c_1]) << "trial " << trial << ", " << c_1 + 1 << " tasks";
        exact += walks[c_1] == routes[c_1] ? 1 : 0;
        if (c_1 < plain_walks.size()) sharper += walks[c_1] > plain_walks[c_1] ? 1 : 0;
      }
      // Within a room: no length that a route keeps within it is cut off.
      const long long room = std::uniform_int_distribution<long long>(0, 300)(rng);
      const std::size_t most = 1 + rng() % q;
      shortest_ng_walks(legs, room, most, ng, walks);
      std::size_t fit = 0;
      for (std::size_t c_1 = 0; c_1 < std::min(most, q); ++c_1)
        if (routes[c_1] <= room) fit = c_1 + 1;
      EXPECT_GE(walks.size(), fit) << "trial " << trial << ", room " << room;
      EXPECT_LE(walks.size(), most);
    }
    // A bound that is never sharper than the plain walks, or never exact,
    // shows little.
    EXPECT_GT(sharper, 20);
    EXPECT_GT(exact, 300);
  }
}

// Three close tasks and a far one: going round the close ones again is not
// a route; the plain walks take it for one, these walks do not.
TEST(NgWalks, DoNotGoRoundACloseGroupAgain) {
  WalkLegs legs;
  fill_uniform_legs(legs, 4, 100);
  for (std::size_t a = 0; a < 3; ++a) {
    for (std::size_t b = 0; b < 3; ++b)
      if (a != b) legs.at(a, b) = 1;
    legs.at(a, 4) = 1;  // to the end
  }
  legs.at(4, 0) = 1;  // origin to task 0
  NgScratch ng;
  std::vector<long long> walks;
  shortest_ng_walks(legs, 5, 4, ng, walks);
  EXPECT_EQ(walks, (std::vector<long long>{2, 3, 4}));  // 0 1 2 0 would be 5
  WalkScratch plain;
  EXPECT_EQ(most_tasks_by_walks(legs, 5, plain), 4);
  shortest_ng_walks(legs, 3, 4, ng, walks);
  EXPECT_EQ(walks.size(), 2U);
  shortest_ng_walks(legs, 1, 4, ng, walks);
  EXPECT_TRUE(walks.empty());
}

// The quick routes tell how few tasks the sharper walks may leave a
// machine: they must never be shorter than the shortest route of as many
// tasks, and where one is found, a route of that length exists.
TEST(QuickRoutes, NeverShorterThanTheShortestRouteOfAsManyTasks) {
  std::mt19937 rng(7);
  for (const WalkTableKind& c : walk_table_kinds()) {
    SCOPED_TRACE(c.name);
    int exact = 0;
    for (int trial = 0; trial < 300; ++trial) {
      const std::size_t q = 1 + rng() % 7;
      WalkLegs legs;
      fill_random_legs(legs, q, c, rng);
      const std::vector<long long> routes = shortest_routes(legs);
      const std::size_t most = 1 + rng() % q;
      RouteScratch s;
      std::vector<long long> length;
      quick_routes(legs, most, s, length);
      ASSERT_LE(length.size(), most);
      // Every task can be reached when every leg can be flown.
      if (c.missing_in_8 == 0) {
        EXPECT_EQ(length.size(), most);
      }
      for (std::size_t c_1 = 0; c_1 < length.size(); ++c_1) {
        EXPECT_GE(length[c_1], routes[c_1]) << "trial " << trial << ", " << c_1 + 1 << " tasks";
        exact += length[c_1] == routes[c_1] && routes[c_1] < kNo ? 1 : 0;
      }
    }
    // Routes that are never the shortest would tell nothing.
    EXPECT_GT(exact, 100);
  }
}

// From the origin the nearest task is 0, which is far from the others and
// the end: the nearest task first flies there at once, the insertion keeps
// it for the longest route.
TEST(QuickRoutes, TakeTheBetterOfTheTwoRoutes) {
  WalkLegs legs;
  fill_uniform_legs(legs, 3, 10);
  legs.at(3, 0) = 1;   // origin to task 0
  legs.at(0, 1) = 30;  // task 0 is far from the others
  legs.at(0, 2) = 30;
  legs.at(0, 3) = 30;
  legs.at(1, 2) = 2;
  legs.at(2, 1) = 2;
  legs.at(1, 0) = 2;
  RouteScratch s;
  std::vector<long long> length;
  quick_routes(legs, 3, s, length);
  // 1 task: origin 1 end (20); 2: origin 2 1 end (22, by the insertion; the
  // nearest task first: origin 0 1 end, 41); 3: origin 0 1 2 end (43).
  EXPECT_EQ(length, (std::vector<long long>{20, 22, 43}));
}

}  // namespace
}  // namespace uav
