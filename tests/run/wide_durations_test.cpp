// Route durations past the range of int. A leg is an int; every sum of legs
// (a route, an insertion's extra duration, a split into sorties, the leximin
// order, the report line) is 64-bit and exact. Small fixtures with legs near
// 2147483647, whose sums a 32-bit duration would wrap.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "insertion/insertion.hpp"
#include "plans/leximin.hpp"
#include "plans/planning.hpp"
#include "run/solution.hpp"
#include "scenario/scenario.hpp"
#include "sorties/sortie_data.hpp"
#include "sorties/sortie_split.hpp"

namespace uav {
namespace {

constexpr std::int64_t kIntMax = INT_MAX;

// Two tasks, two machines; nodes: tasks 0, 1, starts 2, 3, ends 4, 5. Leg
// i -> j is 2147483647 - 10 i - j, all distinct and all near the top of int.
std::vector<int> near_int_max() {
  const int n = 6;
  std::vector<int> table(static_cast<std::size_t>(n * n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      table[static_cast<std::size_t>(i * n + j)] = i == j ? 0 : INT_MAX - 10 * i - j;
  return table;
}

std::int64_t leg(int i, int j) {
  return i == j ? 0 : kIntMax - 10 * i - j;
}

std::string report_line(std::span<const std::int64_t> durations) {
  std::FILE* f = std::tmpfile();
  print_report_line(f, 0.0, durations);
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(f);
  return text;
}

TEST(WideDurations, RoutesAddUpExactlyPastTheRangeOfInt) {
  const Scenario sc = Scenario::from_matrix(2, 2, near_int_max());
  struct Case {
    const char* what;
    Plans routes;
    CostVector expected;
  };
  const Case cases[] = {
      {"one leg each", {{2, 4}, {3, 5}}, {leg(2, 4), leg(3, 5)}},
      {"two legs: one past 2^31",
       {{2, 0, 4}, {3, 1, 5}},
       {leg(2, 0) + leg(0, 4), leg(3, 1) + leg(1, 5)}},
      {"three legs: past 2^32",
       {{2, 0, 1, 4}, {3, 5}},
       {leg(2, 0) + leg(0, 1) + leg(1, 4), leg(3, 5)}},
      {"the other machine's three legs",
       {{2, 4}, {3, 1, 0, 5}},
       {leg(2, 4), leg(3, 1) + leg(1, 0) + leg(0, 5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Solution s(sc, c.routes);
    EXPECT_EQ(s.durations(), c.expected);
    EXPECT_EQ(route_durations(sc, c.routes), c.expected);
    for (int k = 0; k < 2; ++k) {
      const auto uk = static_cast<std::size_t>(k);
      EXPECT_EQ(plan_cost(sc, c.routes, k), c.expected[uk]);
      EXPECT_EQ(route_duration(sc, k, c.routes[uk], nullptr), c.expected[uk]);
    }
    const std::int64_t top = std::max(c.expected[0], c.expected[1]);
    EXPECT_EQ(longest(s.durations()), top);
    EXPECT_EQ(report_line(s.durations()), "0.00\t" + std::to_string(top) + "\t\t" +
                                              std::to_string(c.expected[0]) + "\t" +
                                              std::to_string(c.expected[1]) + "\t\n");
  }
  // Two routes of two legs against one of three: the longest decides.
  EXPECT_TRUE(leximin_less(Solution(sc, cases[1].routes).durations(),
                           Solution(sc, cases[2].routes).durations()));
}

// An insertion's extra duration: two legs in, one out, each near the top of
// int, so that the two legs alone pass it.
TEST(WideDurations, InsertionDeltasAreExact) {
  const Scenario sc = Scenario::from_matrix(2, 2, near_int_max());
  const Plan route = {2, 0, 4};
  // Task 1 between 2 and 0, or between 0 and 4.
  const std::int64_t at1 = leg(2, 1) + leg(1, 0) - leg(2, 0);
  const std::int64_t at2 = leg(0, 1) + leg(1, 4) - leg(0, 4);
  EXPECT_EQ(insertion_cost(sc, 0, 1, route, 1), at1);
  EXPECT_EQ(insertion_cost(sc, 0, 1, route, 2), at2);
  const BestInsertion best = best_insertion(sc, 1, route, 0);
  EXPECT_EQ(best.delta, std::min(at1, at2));
  EXPECT_EQ(best.position, at1 <= at2 ? 1 : 2);
  EXPECT_EQ(insertion_cost_at_best_position(sc, 1, route, 0), std::min(at1, at2));
  // Leaving task 0 out saves its two legs less the one that replaces them.
  EXPECT_EQ(cost_of_task(sc, 0, route, 0), leg(2, 0) + leg(0, 4) - leg(2, 4));
  const Plan with = insert_at_best_position(sc, 1, route, 0);
  EXPECT_EQ(plan_cost(sc, {with, {3, 5}}, 0), plan_cost(sc, {route, {3, 5}}, 0) + best.delta);
}

// Every leg 10^9 and an endurance of 2100000000: one task per sortie (out
// and back is 2 x 10^9), turnarounds of 2 x 10^9 between them. The split's
// sums pass 2^32.
TEST(WideDurations, SortiesAddUpExactlyPastTheRangeOfInt) {
  const int n = 6;
  const Scenario sc = Scenario::from_matrix(2, 2, [&] {
    std::vector<int> t(static_cast<std::size_t>(n * n), 1000000000);
    for (int i = 0; i < n; ++i) t[static_cast<std::size_t>(i * n + i)] = 0;
    return t;
  }());
  FleetSorties fleet = uniform_sorties(sc, 2100000000, 2000000000);
  fleet.machines[1].reset();
  const Plans routes = {{2, 0, 1, 4}, {3, 5}};
  const std::int64_t flight = 2000000000;
  struct Case {
    const char* what;
    std::vector<int> order;
    std::int64_t duration;
    std::vector<FlownSortie> sorties;
  };
  const Case cases[] = {
      {"one task", {0}, flight, {{{0}, flight}}},
      {"two tasks, two sorties", {0, 1}, 3 * flight, {{{0}, flight}, {{1}, flight}}},
  };
  SortieSplitter splitter;
  const MachineSorties& ms = *fleet.of(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(splitter.duration(sc, 0, ms, c.order), c.duration);
    const std::optional<SortieSplit> split = splitter.split(sc, 0, ms, c.order);
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(split->duration, c.duration);
    Plan route = {2};
    route.insert(route.end(), c.order.begin(), c.order.end());
    route.push_back(4);
    EXPECT_EQ(route_duration(sc, 0, route, &ms), c.duration);
    const Solution s(sc, {route, {3, 5}}, &fleet);
    EXPECT_EQ(s.durations(), (CostVector{c.duration, 1000000000}));
    ASSERT_TRUE(s.sorties()[0].has_value());
    EXPECT_EQ(*s.sorties()[0], c.sorties);
  }
}

}  // namespace
}  // namespace uav
