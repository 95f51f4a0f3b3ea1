// Long routes in the strong search: tasks put back only beside their near
// tasks, with every place looked at when none of those is allowed.
// Plannings stay complete and feasible, durations equal a recomputation
// from the legs.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "scenario/scenario.hpp"
#include "scenario/scenario_data.hpp"
#include "sorties/sortie_data.hpp"
#include "strong/random.hpp"
#include "strong/routes.hpp"
#include "strong/ruin_recreate.hpp"
#include "support/random_table.hpp"
#include "support/sortie_fleets.hpp"

namespace uav::strong {
namespace {

using testing::random_table;

// Random legs in [lo, hi], one table per machine, and the first `restricted`
// tasks restricted, which only machine 0 may take.
Scenario fleet_tables(int tasks, int machines, unsigned seed, int restricted) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> leg(1, 1000);
  const int n = tasks + 2 * machines;
  ScenarioData data;
  data.nb_tasks = tasks;
  data.nb_machines = machines;
  for (int k = 0; k < machines; ++k) {
    std::vector<int> table(static_cast<std::size_t>(n * n));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        table[static_cast<std::size_t>(i * n + j)] = i == j ? 0 : leg(gen);
    data.legs.push_back(std::move(table));
  }
  data.task_kind.assign(static_cast<std::size_t>(tasks), kFreeKind);
  for (int t = 0; t < restricted; ++t)
    data.task_kind[static_cast<std::size_t>(t)] = kRestrictedKind;
  data.kind0_capacity.assign(static_cast<std::size_t>(machines), 0);
  data.kind0_capacity[0] = restricted;
  data.second_capacity.assign(static_cast<std::size_t>(machines), 0);
  return Scenario::from_data(std::move(data));
}

Duration added(const Context& cx, int k, const std::vector<int>& route, int t, std::size_t p) {
  return static_cast<Duration>(cx.leg(k, route[p - 1], t)) + cx.leg(k, t, route[p]) -
         cx.leg(k, route[p - 1], route[p]);
}

// Every task on a machine with room, in turn (or the last machine first:
// free_to_last), at the cheapest place.
Routes spread_routes(const Context& cx, bool free_to_last = false) {
  Routes r = empty_routes(cx);
  for (int t = 0; t < cx.nb_tasks; ++t) {
    int k = free_to_last ? cx.nb_machines - 1 : t % cx.nb_machines;
    while (!has_room(cx, r, k, t)) k = (k + 1) % cx.nb_machines;
    const std::vector<int>& route = r.route[static_cast<std::size_t>(k)];
    std::vector<int> order = route;
    order.insert(order.begin() + 1, t);
    if (cx.sorties(k) != nullptr) {
      insert_task(cx, r, k, t, 1, 0);
      continue;
    }
    std::size_t best = 1;
    for (std::size_t p = 2; p < route.size(); ++p)
      if (added(cx, k, route, t, p) < added(cx, k, route, t, best)) best = p;
    insert_task(cx, r, k, t, static_cast<int>(best), added(cx, k, route, t, best));
  }
  return r;
}

bool contains(std::span<const int> list, int v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

TEST(RecreateNear, RuinsAndRecreatesKeepPlanningsCompleteAndExact) {
  struct Case {
    std::string name;
    Scenario sc;
    FleetSorties fleet;
  };
  std::vector<Case> cases;
  cases.push_back({"one asymmetric table, routes of 150", random_table(300, 2, 3, 1, 1000), {}});
  cases.push_back(
      {"a table per machine, restricted tasks of one machine", fleet_tables(240, 3, 4, 30), {}});
  // The last machine flies sorties: its places are all looked at, the
  // others' routes are long.
  Scenario drifting = testing::drifting_fleet(200, {1.0, 1.2, 1.5}, 5);
  FleetSorties fleet = testing::at_start(drifting, 3.0, 30);
  fleet.machines[0].reset();
  fleet.machines[1].reset();
  cases.push_back({"wind, one machine with an endurance", std::move(drifting), std::move(fleet)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Context cx(c.sc, c.fleet.empty() ? nullptr : &c.fleet);
    ASSERT_TRUE(cx.granular);
    Routes r = spread_routes(cx);
    Random random(7);
    RuinScratch scratch;
    for (int round = 0; round < 60; ++round) {
      ruin(cx, r, random, scratch);
      const Duration threshold = r.duration[static_cast<std::size_t>(r.longest())];
      ASSERT_TRUE(recreate_near(cx, r, random, scratch.removed, threshold, 0.01, scratch));
      EXPECT_TRUE(scratch.removed.empty());
      check_routes(cx, r);  // every task once, capacities, durations against the legs
    }
  }
}

// Each task put back into a long route lies after a task that leads to it
// cheaply, before one it leads to cheaply, at an end, or beside a task put
// back after it: the places are read at the tasks' current positions.
TEST(RecreateNear, PutsTasksBesideNearTasksAtTheirCurrentPositions) {
  const Scenario sc = random_table(300, 2, 9, 1, 1000);
  const Context cx(sc);
  ASSERT_TRUE(cx.granular);
  Routes r = spread_routes(cx);
  Random random(11);
  RuinScratch scratch;
  for (int round = 0; round < 80; ++round) {
    const int count = 1 + round % 12;
    std::vector<int> removed;
    for (int q = 0; q < count; ++q) {
      const int k = random.below(2);
      std::vector<int>& route = r.route[static_cast<std::size_t>(k)];
      const int p = 1 + random.below(static_cast<int>(route.size()) - 2);
      removed.push_back(route[static_cast<std::size_t>(p)]);
      remove_at(cx, r, k, p);
    }
    std::vector<int> tasks = removed;
    ASSERT_TRUE(recreate_near(cx, r, random, tasks, INT64_MAX / 4, 0.0, scratch));
    check_routes(cx, r);
    for (const int t : removed) {
      const int k = r.machine_of[static_cast<std::size_t>(t)];
      const std::vector<int>& route = r.route[static_cast<std::size_t>(k)];
      const auto p =
          static_cast<std::size_t>(std::find(route.begin(), route.end(), t) - route.begin());
      const int before = route[p - 1];
      const int after = route[p + 1];
      const bool beside =
          p == 1 || p + 2 == route.size() ||
          (cx.is_task(before) &&
           (contains(cx.in_near(k, t), before) || contains(removed, before))) ||
          (cx.is_task(after) && (contains(cx.out_near(k, t), after) || contains(removed, after)));
      EXPECT_TRUE(beside) << "round " << round << ": task " << t << " at " << p;
    }
  }
}

// The key of inserting t at its best place among every place of every route
// with room: (max(new duration, threshold), added duration).
std::pair<Duration, Duration> best_key(const Context& cx, const Routes& r, int t,
                                       Duration threshold) {
  std::pair<Duration, Duration> best{INT64_MAX, INT64_MAX};
  for (int k = 0; k < cx.nb_machines; ++k) {
    if (!has_room(cx, r, k, t)) continue;
    const std::vector<int>& route = r.route[static_cast<std::size_t>(k)];
    for (std::size_t p = 1; p < route.size(); ++p) {
      const Duration delta = added(cx, k, route, t, p);
      const Duration level = std::max(r.duration[static_cast<std::size_t>(k)] + delta, threshold);
      best = std::min(best, std::pair{level, delta});
    }
  }
  return best;
}

// The best place of all where the lists allow none: listed places that are
// all skipped (blink 1 in the first pass), and restricted tasks whose near
// tasks are on a long route without room for them, the only machine that
// may take them flying a short route (looked at whole).
TEST(RecreateNear, LooksAtEveryPlaceWhenNoListedPlaceIsAllowed) {
  struct Case {
    std::string name;
    double blink;
    bool restricted_only;
  };
  const std::vector<Case> cases = {{"every listed place skipped", 1.0, false},
                                   {"restricted tasks, near tasks elsewhere", 0.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Machine 0 may take the first 20 tasks (restricted); with every other
    // task on machine 1, only machine 1's route is long.
    const Scenario sc = fleet_tables(220, 2, 13, 20);
    const Context cx(sc);
    Routes r = spread_routes(cx, c.restricted_only);
    Random random(17);
    RuinScratch scratch;
    for (int round = 0; round < 40; ++round) {
      const int t = random.below(c.restricted_only ? 20 : cx.nb_tasks);
      const int k = r.machine_of[static_cast<std::size_t>(t)];
      const std::vector<int>& route = r.route[static_cast<std::size_t>(k)];
      remove_at(cx, r, k,
                static_cast<int>(std::find(route.begin(), route.end(), t) - route.begin()));
      const Duration threshold = r.duration[static_cast<std::size_t>(r.longest())];
      const auto expected = best_key(cx, r, t, threshold);
      const std::vector<Duration> before = r.duration;
      std::vector<int> tasks{t};
      ASSERT_TRUE(recreate_near(cx, r, random, tasks, threshold, c.blink, scratch));
      const int into = r.machine_of[static_cast<std::size_t>(t)];
      const auto ku = static_cast<std::size_t>(into);
      const Duration delta = r.duration[ku] - before[ku];
      const std::pair got{std::max(r.duration[ku], threshold), delta};
      if (c.restricted_only) {
        EXPECT_EQ(into, 0);
      }
      EXPECT_EQ(got, expected) << "task " << t;
      check_routes(cx, r);
    }
  }
}

}  // namespace
}  // namespace uav::strong
