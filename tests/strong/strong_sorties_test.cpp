// The strong search on machines with an endurance: its best after an
// iteration bound against the brute-force optimum (every assignment, every
// order, every split), every reported planning checked sortie by sortie
// against a recomputation from the legs, the lower bound never above the
// optimum, and no change at all for machines without an endurance.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "run/run.hpp"
#include "run/solution.hpp"
#include "scenario/scenario.hpp"
#include "scenario/scenario_data.hpp"
#include "sorties/sortie_data.hpp"
#include "sorties/sortie_feasibility.hpp"
#include "strong/lower_bound.hpp"
#include "strong/routes.hpp"
#include "strong/strong_search.hpp"
#include "support/sortie_enumeration.hpp"
#include "support/sortie_fleets.hpp"
#include "utils/failure.hpp"

namespace uav::strong {
namespace {

using testing::enumerate_splits;
using testing::flown;
using testing::sortie_time;

constexpr int kService = 20;

// Tasks and depots at random points; machine k flies at speed[k] under a
// drift that makes every leg northwards dearer than its way back (legs
// asymmetric, the triangle inequality kept: d(i, j) + phi(j) - phi(i) with
// |phi(j) - phi(i)| < d(i, j)), rounded up, the service time added on
// arriving at a task. Each machine's start and end are one place.
Scenario drifting_fleet(int tasks, const std::vector<double>& speed, unsigned seed) {
  const int machines = static_cast<int>(speed.size());
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> coord(0.0, 1000.0);
  std::vector<double> x, y;
  for (int t = 0; t < tasks; ++t) {
    x.push_back(coord(gen));
    y.push_back(coord(gen));
  }
  std::vector<double> dx, dy;
  for (int k = 0; k < machines; ++k) {
    dx.push_back(coord(gen));
    dy.push_back(coord(gen));
  }
  const int n = tasks + 2 * machines;
  const auto px = [&](int v) {
    return v < tasks ? x[static_cast<std::size_t>(v)]
                     : dx[static_cast<std::size_t>((v - tasks) % machines)];
  };
  const auto py = [&](int v) {
    return v < tasks ? y[static_cast<std::size_t>(v)]
                     : dy[static_cast<std::size_t>((v - tasks) % machines)];
  };
  ScenarioData data;
  data.nb_tasks = tasks;
  data.nb_machines = machines;
  for (int k = 0; k < machines; ++k) {
    std::vector<int> table(static_cast<std::size_t>(n * n), 0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        if (i == j) continue;
        const double d = std::hypot(px(i) - px(j), py(i) - py(j));
        const double drifted = d + 0.3 * (py(j) - py(i));
        table[static_cast<std::size_t>(i * n + j)] =
            static_cast<int>(std::ceil(drifted / speed[static_cast<std::size_t>(k)])) +
            (j < tasks ? kService : 0);
      }
    data.legs.push_back(std::move(table));
  }
  data.task_kind.assign(static_cast<std::size_t>(tasks), kFreeKind);
  return Scenario::from_data(std::move(data));
}

// One table of independent random legs per machine, the second machine's
// legs those of a slower machine: asymmetric, no triangle inequality.
Scenario random_fleet(int tasks, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> leg(5, 100);
  const int n = tasks + 4;
  ScenarioData data;
  data.nb_tasks = tasks;
  data.nb_machines = 2;
  std::vector<int> fast(static_cast<std::size_t>(n * n), 0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j) fast[static_cast<std::size_t>(i * n + j)] = leg(gen);
  std::vector<int> slow = fast;
  for (int& v : slow) v = v * 3 / 2;
  data.legs = {fast, slow};
  data.task_kind.assign(static_cast<std::size_t>(tasks), kFreeKind);
  return Scenario::from_data(std::move(data));
}

// Every machine landing at its start, its endurance `factor` times the
// longest round trip start -> task -> start of its own.
FleetSorties at_start(const Scenario& sc, double factor, int turnaround) {
  FleetSorties fleet;
  for (int k = 0; k < sc.nb_machines(); ++k) {
    int longest = 0;
    for (int t = 0; t < sc.nb_tasks(); ++t)
      longest = std::max(longest, sc.leg(k, sc.start_node(k), t) + sc.leg(k, t, sc.start_node(k)));
    MachineSorties ms;
    ms.endurance = static_cast<int>(factor * longest);
    ms.turnaround = turnaround;
    ms.base_to_end = sc.leg(k, sc.start_node(k), sc.end_node(k));
    fleet.machines.emplace_back(std::move(ms));
  }
  return fleet;
}

// The first machine with an own base (random legs to and from it), the
// second without an endurance.
FleetSorties own_base(const Scenario& sc, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> leg(5, 60);
  MachineSorties ms;
  ms.own_base = true;
  ms.turnaround = 15;
  for (int t = 0; t < sc.nb_tasks(); ++t) {
    ms.from_base.push_back(leg(gen) + kService);
    ms.to_base.push_back(leg(gen));
  }
  ms.start_to_base = leg(gen);
  ms.base_to_end = leg(gen);
  ms.endurance = 160;
  FleetSorties fleet;
  fleet.machines.emplace_back(std::move(ms));
  fleet.machines.emplace_back(std::nullopt);
  return fleet;
}

struct Optimum {
  std::vector<int> durations;  // sorted, longest first
  // Some machine of the optimum found flies more sorties than the fewest
  // that its order allows within its endurance.
  bool more_than_fewest = false;
};

// Every assignment of the tasks to the machines, every order of each
// machine's tasks, every split: the leximin-least vector.
Optimum brute_force(const Scenario& sc, const FleetSorties& fleet) {
  const int n = sc.nb_tasks();
  const int m = sc.nb_machines();
  struct Best {
    long long duration = -1;
    bool more_than_fewest = false;
  };
  std::vector<std::vector<Best>> best(static_cast<std::size_t>(m));
  for (int k = 0; k < m; ++k) {
    best[static_cast<std::size_t>(k)].resize(std::size_t{1} << n);
    for (int mask = 0; mask < (1 << n); ++mask) {
      std::vector<int> order;
      for (int t = 0; t < n; ++t)
        if (mask & (1 << t)) order.push_back(t);
      Best& b = best[static_cast<std::size_t>(k)][static_cast<std::size_t>(mask)];
      do {
        const long long d = flown(sc, fleet, k, order);
        if (d < 0 || (b.duration >= 0 && d >= b.duration)) continue;
        b.duration = d;
        b.more_than_fewest = false;
        if (const MachineSorties* ms = fleet.of(k)) {
          MachineSorties heavy = *ms;  // the turnaround dwarfs every leg: the fewest sorties
          heavy.turnaround = 1 << 24;
          b.more_than_fewest = enumerate_splits(sc, k, *ms, order).sorties >
                               enumerate_splits(sc, k, heavy, order).sorties;
        }
      } while (std::next_permutation(order.begin(), order.end()));
    }
  }
  Optimum optimum;
  std::vector<int> machine(static_cast<std::size_t>(n), 0);
  for (;;) {
    std::vector<int> mask(static_cast<std::size_t>(m), 0);
    for (int t = 0; t < n; ++t)
      mask[static_cast<std::size_t>(machine[static_cast<std::size_t>(t)])] |= 1 << t;
    std::vector<int> d;
    bool more = false;
    for (int k = 0; k < m; ++k) {
      const Best& b = best[static_cast<std::size_t>(k)]
                          [static_cast<std::size_t>(mask[static_cast<std::size_t>(k)])];
      if (b.duration < 0) break;
      d.push_back(static_cast<int>(b.duration));
      more = more || b.more_than_fewest;
    }
    if (static_cast<int>(d.size()) == m) {
      std::sort(d.begin(), d.end(), std::greater<>());
      if (optimum.durations.empty() || d < optimum.durations) optimum = Optimum{d, more};
    }
    int t = 0;
    while (t < n && ++machine[static_cast<std::size_t>(t)] == m)
      machine[static_cast<std::size_t>(t++)] = 0;
    if (t == n) break;
  }
  return optimum;
}

// The best planning's sorties, one by one: each within the endurance and as
// long as its legs say, together the machine's tasks in order, and with the
// turnarounds the machine's duration.
void expect_sorties_add_up(const Scenario& sc, const FleetSorties& fleet, const Solution& best) {
  ASSERT_EQ(best.sorties().size(), static_cast<std::size_t>(sc.nb_machines()));
  for (int k = 0; k < sc.nb_machines(); ++k) {
    SCOPED_TRACE("machine " + std::to_string(k));
    const auto& flown_sorties = best.sorties()[static_cast<std::size_t>(k)];
    const MachineSorties* ms = fleet.of(k);
    ASSERT_EQ(flown_sorties.has_value(), ms != nullptr);
    if (!ms) continue;
    const std::span<const int> tasks_of_k = best.tasks(k);
    const std::vector<int> order(tasks_of_k.begin(), tasks_of_k.end());
    std::vector<int> joined;
    long long total = 0;
    const std::size_t count = flown_sorties->size();
    for (std::size_t i = 0; i < count; ++i) {
      const FlownSortie& s = (*flown_sorties)[i];
      joined.insert(joined.end(), s.tasks.begin(), s.tasks.end());
      const long long expected = sortie_time(sc, k, *ms, s.tasks, i == 0, i + 1 == count);
      EXPECT_EQ(s.duration, expected) << "sortie " << i;
      EXPECT_LE(s.duration, ms->endurance) << "sortie " << i;
      total += s.duration + (i > 0 ? ms->turnaround : 0);
    }
    EXPECT_EQ(joined, order);
    EXPECT_EQ(total, best.durations()[static_cast<std::size_t>(k)]);
  }
}

TEST(StrongSorties, BestAfterAnIterationBoundEqualsTheBruteForceOptimum) {
  struct Case {
    std::string name;
    Scenario sc;
    FleetSorties fleet;
    bool bound_kept;  // the triangle inequality holds through the bases
  };
  std::vector<Case> cases;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    Scenario sc = drifting_fleet(6, {12.0, 8.0}, seed);
    FleetSorties fleet = at_start(sc, 1.4, 30);
    cases.push_back(
        {"drift, 6 tasks, seed " + std::to_string(seed), std::move(sc), std::move(fleet), true});
  }
  {
    Scenario sc = drifting_fleet(7, {15.0, 10.0}, 11);
    FleetSorties fleet = at_start(sc, 1.8, 10);
    cases.push_back(
        {"drift, 7 tasks, no turnaround to speak of", std::move(sc), std::move(fleet), true});
  }
  for (unsigned seed = 1; seed <= 3; ++seed) {
    Scenario sc = random_fleet(6, seed);
    FleetSorties fleet = at_start(sc, 1.2, 20);
    cases.push_back(
        {"random legs, seed " + std::to_string(seed), std::move(sc), std::move(fleet), false});
  }
  for (unsigned seed = 5; seed <= 6; ++seed) {
    Scenario sc = random_fleet(6, seed);
    FleetSorties fleet = own_base(sc, seed);
    cases.push_back({"own base beside one flight, seed " + std::to_string(seed), std::move(sc),
                     std::move(fleet), false});
  }
  bool needs_more_sorties = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(find_sortie_refusal(c.sc, c.fleet).has_value());
    const Optimum optimum = brute_force(c.sc, c.fleet);
    ASSERT_FALSE(optimum.durations.empty());
    needs_more_sorties = needs_more_sorties || optimum.more_than_fewest;

    Config config;
    config.sorties = &c.fleet;
    Limits limits;
    limits.iterations = 3000;
    long reports = 0;
    const auto check = [&](const Improvement& i) {
      ++reports;
      for (int k = 0; k < c.sc.nb_machines(); ++k) {
        const std::span<const int> tasks = i.solution.tasks(k);
        const std::vector<int> order(tasks.begin(), tasks.end());
        EXPECT_EQ(i.solution.durations()[static_cast<std::size_t>(k)],
                  flown(c.sc, c.fleet, k, order))
            << "machine " << k << " at iteration " << i.iteration;
      }
    };
    const RunResult r = run(c.sc, config, limits, check);
    EXPECT_GE(reports, 1);
    std::vector<int> found(r.best.durations().begin(), r.best.durations().end());
    std::sort(found.begin(), found.end(), std::greater<>());
    EXPECT_EQ(found, optimum.durations);
    expect_sorties_add_up(c.sc, c.fleet, r.best);

    ASSERT_TRUE(r.lower_bound.has_value());
    EXPECT_LE(*r.lower_bound, optimum.durations.front());
    EXPECT_EQ(sorties_keep_bound(c.sc, c.fleet), c.bound_kept);
    if (c.bound_kept) {
      EXPECT_GT(*r.lower_bound, 0);
    }
  }
  // The fixture holds a mission whose best plan flies more sorties than the
  // fewest that its orders allow.
  EXPECT_TRUE(needs_more_sorties);
}

// A base out of reach and two tasks that fit one sortie each but not
// together: every task passes the check of what no sortie can fly, yet no
// planning exists; the run fails naming a task it could not place, whatever
// the order of insertion that the seed draws.
TEST(StrongSorties, AFirstPlanningThatFindsNoSortieNamesTheTask) {
  // Tasks 0 and 1, machine 0 from node 2 to node 3 (one place).
  const std::vector<int> table = {0,   100, 100, 100,  //
                                  100, 0,   100, 100,  //
                                  100, 100, 0,   0,    //
                                  100, 100, 0,   0};
  const Scenario sc = Scenario::from_matrix(2, 1, table);
  MachineSorties ms;
  ms.own_base = true;
  ms.endurance = 250;
  ms.from_base = {1000, 1000};
  ms.to_base = {1000, 1000};
  ms.start_to_base = 1000;
  ms.base_to_end = 1000;
  FleetSorties fleet;
  fleet.machines.emplace_back(std::move(ms));
  ASSERT_FALSE(find_sortie_refusal(sc, fleet).has_value());
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    Config config;
    config.seed = seed;
    config.sorties = &fleet;
    Limits limits;
    limits.iterations = 10;
    try {
      run(sc, config, limits, {});
      ADD_FAILURE() << "seed " << seed << ": a planning was found";
    } catch (const GeneralFailure& e) {
      const std::string what = e.what();
      EXPECT_TRUE(what.find("no route can take task number 1 ") != std::string::npos ||
                  what.find("no route can take task number 2 ") != std::string::npos)
          << what;
    }
  }
}

// A table where flying through the start beats the direct leg: the bounds
// of one flight do not hold for sorties, and the search says 0.
TEST(StrongSorties, LowerBoundDropsWhereTheBaseIsAShortcut) {
  // Tasks 0 and 1, machine 0 from node 2 to node 3 (both its start's place).
  const std::vector<int> table = {0,   200, 10, 10,  //
                                  200, 0,   10, 10,  //
                                  10,  10,  0,  0,   //
                                  10,  10,  0,  0};
  const Scenario sc = Scenario::from_matrix(2, 1, table);
  const FleetSorties fleet = uniform_sorties(sc, 100, 0);
  EXPECT_FALSE(sorties_keep_bound(sc, fleet));
  Config config;
  config.sorties = &fleet;
  Limits limits;
  limits.iterations = 50;
  const RunResult r = run(sc, config, limits, {});
  // Two sorties of 20 each: 40, below the 210 of the one-flight bound.
  EXPECT_EQ(r.best.durations(), CostVector{40});
  ASSERT_TRUE(r.lower_bound.has_value());
  EXPECT_LE(*r.lower_bound, 40);
  EXPECT_GT(lower_bound(sc).value(), 40);
}

// A fleet whose machines all fly one flight runs exactly as no fleet.
TEST(StrongSorties, NoEnduranceRunsAsWithout) {
  const Scenario sc = random_fleet(12, 4);
  FleetSorties none;
  none.machines.assign(2, std::nullopt);
  const auto lines = [&](const FleetSorties* fleet) {
    std::vector<CostVector> out;
    Config config;
    config.sorties = fleet;
    Limits limits;
    limits.iterations = 400;
    const RunResult r = run(sc, config, limits,
                            [&](const Improvement& i) { out.push_back(i.solution.durations()); });
    EXPECT_FALSE(r.best.has_sorties());
    out.push_back(r.best.durations());
    out.push_back({r.lower_bound.value_or(-1)});
    return out;
  };
  EXPECT_EQ(lines(&none), lines(nullptr));
}

}  // namespace
}  // namespace uav::strong
