// The count of tasks that walks allow one machine is never below what a
// route of distinct tasks achieves: random small leg tables, against the
// enumeration of every route.

#include "cpmodel/walk_count.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "cpmodel/walk_tables.hpp"

namespace uav {
namespace {

// The most tasks of a route origin -> distinct tasks -> end within room.
int most_by_routes(const WalkLegs& legs, long long room) {
  const std::vector<long long> shortest = shortest_routes(legs);
  int most = 0;
  for (std::size_t c = 0; c < shortest.size(); ++c)
    if (shortest[c] < WalkLegs::kNoLeg && shortest[c] <= room) most = static_cast<int>(c) + 1;
  return most;
}

TEST(WalkCount, NeverBelowTheMostTasksOfARoute) {
  std::mt19937 rng(7);
  for (const WalkTableKind& c : walk_table_kinds()) {
    SCOPED_TRACE(c.name);
    int below_all = 0;  // trials where the count is below every task
    int exact = 0;
    for (int trial = 0; trial < 300; ++trial) {
      const std::size_t q = 1 + rng() % 6;
      WalkLegs legs;
      fill_random_legs(legs, q, c, rng);
      const long long room = std::uniform_int_distribution<long long>(0, 300)(rng);
      WalkScratch scratch;
      const int walks = most_tasks_by_walks(legs, room, scratch);
      const int routes = most_by_routes(legs, room);
      EXPECT_GE(walks, routes) << "trial " << trial;
      EXPECT_LE(walks, static_cast<int>(q));
      below_all += walks < static_cast<int>(q) ? 1 : 0;
      exact += walks == routes ? 1 : 0;
    }
    // A count that never bounds anything, or is never right, shows little.
    EXPECT_GT(below_all, 50);
    EXPECT_GT(exact, 150);
  }
}

// Two close tasks and a far one: flying back and forth between the close
// ones is not a route, and the count does not take it for one.
TEST(WalkCount, DoesNotGoStraightBack) {
  WalkLegs legs;
  fill_uniform_legs(legs, 3, 100);
  legs.at(3, 0) = 1;  // origin to task 0
  legs.at(0, 1) = 1;
  legs.at(1, 0) = 1;
  legs.at(0, 3) = 1;  // task 0 to the end
  legs.at(1, 3) = 1;
  WalkScratch scratch;
  EXPECT_EQ(most_tasks_by_walks(legs, 4, scratch), 2);  // 0 1 back to 0 would be 3
  EXPECT_EQ(most_tasks_by_walks(legs, 2, scratch), 1);
  EXPECT_EQ(most_tasks_by_walks(legs, 1, scratch), 0);
  legs.at(3, 0) = WalkLegs::kNoLeg;
  legs.at(3, 1) = WalkLegs::kNoLeg;
  legs.at(3, 2) = WalkLegs::kNoLeg;
  EXPECT_EQ(most_tasks_by_walks(legs, 1000, scratch), 0);  // no way out of the origin
}

}  // namespace
}  // namespace uav
