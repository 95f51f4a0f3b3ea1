#include "run/run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/solution.hpp"
#include "scenario/scenario.hpp"
#include "sorties/sortie_data.hpp"
#include "utils/failure.hpp"

namespace uav {
namespace {

// Two tasks, two machines with a table each: machine 1's legs are ten times
// machine 0's. Nodes: tasks 0, 1; starts 2, 3; ends 4, 5.
Scenario two_tables() {
  const int n = 6;
  ScenarioData data;
  data.nb_tasks = 2;
  data.nb_machines = 2;
  std::vector<int> table(static_cast<std::size_t>(n * n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      table[static_cast<std::size_t>(i * n + j)] = i == j ? 0 : 1 + i + 2 * j;
  std::vector<int> tenfold = table;
  for (int& x : tenfold) x *= 10;
  data.legs = {table, tenfold};
  return Scenario::from_data(std::move(data));
}

TEST(Solution, DurationsAreEachMachinesLegsFromItsOwnTable) {
  const Scenario sc = two_tables();
  const Solution s(sc, {{2, 0, 1, 4}, {3, 5}});
  // 2 -> 0 -> 1 -> 4 in table 0: (1 + 2 + 0) + (1 + 0 + 2) + (1 + 1 + 8).
  EXPECT_EQ(s.durations(), (CostVector{3 + 3 + 10, 10 * (1 + 3 + 10)}));
  EXPECT_EQ(std::vector<int>(s.tasks(0).begin(), s.tasks(0).end()), (std::vector<int>{0, 1}));
  EXPECT_TRUE(s.tasks(1).empty());
  EXPECT_EQ(s.route(1), (Plan{3, 5}));
  EXPECT_FALSE(s.empty());
  EXPECT_TRUE(Solution().empty());
}

TEST(Solution, RefusesRoutesThatAreNotOnePerMachineOfTheScenario) {
  const Scenario sc = two_tables();
  const std::vector<std::pair<const char*, Plans>> cases = {
      {"one route for two machines", {{2, 0, 1, 4}}},
      {"three routes", {{2, 4}, {3, 5}, {3, 5}}},
      {"a node outside the scenario", {{2, 0, 6, 4}, {3, 1, 5}}},
      {"a negative node", {{2, -1, 4}, {3, 0, 1, 5}}},
  };
  for (const auto& [name, routes] : cases)
    EXPECT_THROW(Solution(sc, routes), InvalidArgument) << name;
  EXPECT_THROW((void)Solution(sc, {{2, 4}, {3, 5}}).route(2), InvalidArgument);
}

// Machine 0 flies 2 -> 0 -> 1 -> 4 with its start as its base and a
// turnaround of 4; machine 1 has no endurance. In table 0: 2 -> 0 -> 2 is
// 3 + 5, 2 -> 1 -> 2 is 5 + 6, 2 -> 0 -> 1 -> 2 is 3 + 3 + 6, the ferry
// 2 -> 4 is 11, and 2 -> 0 -> 1 -> 4 in one flight 16.
TEST(Solution, AMachineWithAnEnduranceFliesTheBestSplitOfItsOrder) {
  const Scenario sc = two_tables();
  const Plans routes = {{2, 0, 1, 4}, {3, 5}};
  struct Case {
    int endurance;
    int duration;
    std::vector<FlownSortie> sorties;
  };
  const Case cases[] = {
      {16, 16, {{{0, 1}, 16}}},
      {12, 12 + 4 + 11, {{{0, 1}, 12}, {{}, 11}}},
      {11, 8 + 4 + 11 + 4 + 11, {{{0}, 8}, {{1}, 11}, {{}, 11}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("endurance " + std::to_string(c.endurance));
    FleetSorties fleet = uniform_sorties(sc, c.endurance, 4);
    fleet.machines[1].reset();
    const Solution s(sc, routes, &fleet);
    EXPECT_EQ(s.durations(), (CostVector{c.duration, 140}));
    ASSERT_TRUE(s.has_sorties());
    ASSERT_EQ(s.sorties().size(), 2U);
    ASSERT_TRUE(s.sorties()[0].has_value());
    EXPECT_EQ(*s.sorties()[0], c.sorties);
    EXPECT_FALSE(s.sorties()[1].has_value());
    EXPECT_EQ(route_duration(sc, 0, routes[0], fleet.of(0)), c.duration);
  }
  // No sortie of machine 0 reaches task 1 and lands within 10.
  FleetSorties short_flights = uniform_sorties(sc, 10, 4);
  EXPECT_EQ(route_duration(sc, 0, routes[0], short_flights.of(0)), kNoSplit);
  EXPECT_THROW(Solution(sc, routes, &short_flights), GeneralFailure);
  // Without any endurance: the solution of the routes alone.
  FleetSorties none;
  none.machines.assign(2, std::nullopt);
  for (const FleetSorties* fleet :
       {static_cast<const FleetSorties*>(nullptr), static_cast<const FleetSorties*>(&none)}) {
    const Solution s(sc, routes, fleet);
    EXPECT_EQ(s, Solution(sc, routes));
    EXPECT_FALSE(s.has_sorties());
  }
}

// The names are those of the summary line and of the JSON field stopped_by.
TEST(StopReason, OneNamePerReason) {
  const std::pair<StopReason, std::string> names[] = {
      {StopReason::iterations, "iterations"},     {StopReason::cpu_seconds, "cpu-seconds"},
      {StopReason::improvements, "improvements"}, {StopReason::interrupted, "interrupted"},
      {StopReason::exhausted, "exhausted"},       {StopReason::idle_restarts, "idle-restarts"},
  };
  for (const auto& [reason, name] : names) EXPECT_EQ(stop_reason_name(reason), name);
}

// The first limit reached in the order stop request, improvements,
// iterations, processor time; a limit at its value is reached.
TEST(LimitReached, TheFirstLimitInTheirOrder) {
  Limits none;
  EXPECT_FALSE(limit_reached(none, 1000000, 1000000, [] { return 1e9; }).has_value());

  bool asked = false;
  Limits all;
  all.stop_requested = [&asked] { return asked; };
  all.improvements = 5;
  all.iterations = 100;
  all.cpu_seconds = 2.0;
  struct Case {
    bool asked;
    long iterations, improvements;
    double seconds;
    std::optional<StopReason> expected;
  };
  const Case cases[] = {
      {false, 99, 4, 1.9, std::nullopt},
      {true, 100, 5, 2.0, StopReason::interrupted},
      {false, 100, 5, 2.0, StopReason::improvements},
      {false, 100, 4, 2.0, StopReason::iterations},
      {false, 99, 4, 2.0, StopReason::cpu_seconds},
  };
  for (const Case& c : cases) {
    asked = c.asked;
    EXPECT_EQ(limit_reached(all, c.iterations, c.improvements, [&c] { return c.seconds; }),
              c.expected)
        << c.iterations << " " << c.improvements << " " << c.seconds;
  }
  Limits zero;
  zero.iterations = 0;
  EXPECT_EQ(limit_reached(zero, 0, 0, [] { return 0.0; }), StopReason::iterations);
  // The clock is read only for a processor-time limit still to check.
  int reads = 0;
  const auto clock = [&reads] {
    ++reads;
    return 0.0;
  };
  EXPECT_FALSE(limit_reached(none, 5, 5, clock).has_value());
  EXPECT_EQ(limit_reached(zero, 0, 0, clock), StopReason::iterations);
  EXPECT_EQ(reads, 0);
  EXPECT_FALSE(limit_reached(all, 0, 0, clock).has_value());
  EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace uav
