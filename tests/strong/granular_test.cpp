// Granular neighbourhoods of the strong search: the near lists hold the
// nearest tasks by each table's legs (both ways) and by round trips, across
// the blocks in which the table is read; the moves between routes made
// around the tasks changed since a pair's last search keep every duration
// equal to a recomputation and never worsen the leximin vector.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "scenario/scenario.hpp"
#include "scenario/scenario_data.hpp"
#include "strong/inter_route.hpp"
#include "strong/random.hpp"
#include "strong/routes.hpp"
#include "support/random_table.hpp"
#include "utils/rng.hpp"

namespace uav::strong {
namespace {

// Random legs in [lo, hi]; machine k flies table k % distinct (machines of
// one table share it); the first `restricted` tasks are of kind 0, of which
// every machine may take 2.
Scenario fleet(int tasks, int machines, int distinct, unsigned seed, int lo, int hi,
               int restricted) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> leg(lo, hi);
  const int n = tasks + 2 * machines;
  std::vector<std::vector<int>> tables;
  for (int q = 0; q < distinct; ++q) {
    std::vector<int> table(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        table[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
              static_cast<std::size_t>(j)] = i == j ? 0 : leg(gen);
    tables.push_back(std::move(table));
  }
  ScenarioData data;
  data.nb_tasks = tasks;
  data.nb_machines = machines;
  for (int k = 0; k < machines; ++k)
    data.legs.push_back(tables[static_cast<std::size_t>(k % distinct)]);
  data.task_kind.assign(static_cast<std::size_t>(tasks), kFreeKind);
  if (restricted > 0) {
    for (int t = 0; t < restricted; ++t)
      data.task_kind[static_cast<std::size_t>(t)] = kRestrictedKind;
    data.kind0_capacity.assign(static_cast<std::size_t>(machines), 2);
    data.second_capacity.assign(static_cast<std::size_t>(machines), tasks);
  }
  return Scenario::from_data(std::move(data));
}

// The `keep` tasks other than a of least value, ties by number.
std::vector<int> brute_nearest(int n, int a, std::size_t keep,
                               const std::function<Duration(int)>& value) {
  std::vector<std::pair<Duration, int>> all;
  for (int b = 0; b < n; ++b)
    if (b != a) all.emplace_back(value(b), b);
  std::sort(all.begin(), all.end());
  std::vector<int> out;
  for (std::size_t q = 0; q < std::min(keep, all.size()); ++q) out.push_back(all[q].second);
  return out;
}

// 150 tasks: three blocks of columns, the last one short; legs in a small
// range, so that many are equal and the ties decide.
TEST(GranularLists, NearestByLegsBothWaysAndByRoundTripsAcrossBlocks) {
  const Scenario sc = fleet(150, 3, 2, 11, 1, 20, 0);
  const Context cx(sc);
  ASSERT_TRUE(cx.granular);
  const auto g = static_cast<std::size_t>(cx.granularity);
  ASSERT_EQ(g, static_cast<std::size_t>(Context::kGranular));
  for (int k = 0; k < cx.nb_machines; ++k)
    for (int t = 0; t < cx.nb_tasks; ++t) {
      const auto out = cx.out_near(k, t);
      const auto in = cx.in_near(k, t);
      EXPECT_EQ(std::vector<int>(out.begin(), out.end()),
                brute_nearest(cx.nb_tasks, t, g, [&](int u) { return Duration{cx.leg(k, t, u)}; }))
          << "machine " << k << " task " << t << " out";
      EXPECT_EQ(std::vector<int>(in.begin(), in.end()),
                brute_nearest(cx.nb_tasks, t, g, [&](int u) { return Duration{cx.leg(k, u, t)}; }))
          << "machine " << k << " task " << t << " in";
    }
  for (int t = 0; t < cx.nb_tasks; ++t) {
    const auto trip = [&](int u) {
      Duration best = INT64_MAX;
      for (int k = 0; k < cx.nb_machines; ++k)
        best = std::min(best, Duration{cx.leg(k, t, u)} + cx.leg(k, u, t));
      return best;
    };
    EXPECT_EQ(cx.neighbours[static_cast<std::size_t>(t)],
              brute_nearest(cx.nb_tasks, t, Context::kNeighbours, trip))
        << "task " << t;
  }
}

// Every task on a random machine with room, at a random place.
void insert_somewhere(const Context& cx, Routes& r, Random& random, int t) {
  int k = random.below(cx.nb_machines);
  while (!has_room(cx, r, k, t)) k = (k + 1) % cx.nb_machines;
  const auto& route = r.route[static_cast<std::size_t>(k)];
  const int p = 1 + random.below(static_cast<int>(route.size()) - 1);
  const int u = route[static_cast<std::size_t>(p - 1)];
  const int v = route[static_cast<std::size_t>(p)];
  insert_task(cx, r, k, t, p, Duration{cx.leg(k, u, t)} + cx.leg(k, t, v) - cx.leg(k, u, v));
}

// A local optimum, then rounds that move a few tasks at random (stamped as
// changed) and search again: only the moves around the changed tasks are
// looked at. Every stored duration is checked against the legs (and, in a
// debug build, every move's cached evaluation against a recomputation).
TEST(GranularMoves, AroundChangedTasksDurationsStayExactAndTheVectorNeverWorsens) {
  struct Case {
    const char* name;
    Scenario sc;
  };
  Rng rng;
  const std::vector<Case> cases = {
      {"asymmetric random table", testing::random_table(150, 3, 5, 1, 100)},
      {"a table per machine, restricted tasks", fleet(140, 4, 4, 7, 1, 200, 6)},
      {"two tables for three machines", fleet(130, 3, 2, 9, 50, 100, 0)},
      {"generated with wind", Scenario::generate(160, 4, rng)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Context cx(c.sc);
    cx.make_granular(6);
    for (unsigned seed = 1; seed <= 2; ++seed) {
      Random random(seed);
      Routes r = empty_routes(cx);
      for (int t = 0; t < cx.nb_tasks; ++t) insert_somewhere(cx, r, random, t);
      InterScratch scratch;
      improve_between_routes(cx, r, scratch);
      check_routes(cx, r);
      int applied = 0;
      for (int round = 0; round < 25; ++round) {
        std::vector<int> moved;
        for (int q = 1 + random.below(4); q > 0; --q) {
          const int t = random.below(cx.nb_tasks);
          const int k = r.machine_of[static_cast<std::size_t>(t)];
          if (k < 0) continue;
          const auto& route = r.route[static_cast<std::size_t>(k)];
          remove_at(cx, r, k,
                    static_cast<int>(std::find(route.begin(), route.end(), t) - route.begin()));
          moved.push_back(t);
        }
        for (const int t : moved) insert_somewhere(cx, r, random, t);
        check_routes(cx, r);
        const std::vector<Duration> before = r.duration;
        applied += improve_between_routes(cx, r, scratch);
        check_routes(cx, r);
        EXPECT_FALSE(leximin_better(before, r.duration)) << "seed " << seed << " round " << round;
      }
      EXPECT_GT(applied, 0) << "the rounds applied no move: they test nothing";
    }
  }
}

}  // namespace
}  // namespace uav::strong
