// The strong search on machines with an endurance: its best after an
// iteration bound against the brute-force optimum (every assignment, every
// order, every split), every reported planning checked sortie by sortie
// against a recomputation from the legs, the lower bound never above the
// optimum, and no change at all for machines without an endurance.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "plans/leximin.hpp"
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

using testing::flown;
using testing::sortie_time;

using testing::at_start;
using testing::brute_force;
using testing::drifting_fleet;
using testing::more_sorties_than_fewest;

constexpr int kService = testing::kSortieService;

// The support's fleet of random legs with two machines, the second slower.
Scenario random_fleet(int tasks, unsigned seed) {
  return testing::random_fleet(tasks, 2, seed);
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
    FleetSorties fleet = testing::own_base_beside_one_flight(sc, seed);
    cases.push_back({"own base beside one flight, seed " + std::to_string(seed), std::move(sc),
                     std::move(fleet), false});
  }
  bool needs_more_sorties = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(find_sortie_refusal(c.sc, c.fleet).has_value());
    const std::vector<std::int64_t> optimum = brute_force(c.sc, c.fleet);
    ASSERT_FALSE(optimum.empty());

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
    std::vector<std::int64_t> found(r.best.durations().begin(), r.best.durations().end());
    std::sort(found.begin(), found.end(), std::greater<>());
    EXPECT_EQ(found, optimum);
    expect_sorties_add_up(c.sc, c.fleet, r.best);
    for (int k = 0; k < c.sc.nb_machines(); ++k) {
      const std::span<const int> tasks = r.best.tasks(k);
      needs_more_sorties = needs_more_sorties ||
                           more_sorties_than_fewest(c.sc, c.fleet, k, {tasks.begin(), tasks.end()});
    }

    ASSERT_TRUE(r.lower_bound.has_value());
    EXPECT_LE(*r.lower_bound, optimum.front());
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
// Two threads sharing out the routes of six machines, half of them with an
// endurance: every reported planning (a thread's own or the groups put back
// together at a meeting) has each machine's duration equal to its best split
// recomputed from the legs and is better than the last in the leximin order,
// and the run repeats for its seed.
TEST(StrongSorties, ThreadsSharingOutTheRoutesKeepEveryDurationExact) {
  const Scenario sc = drifting_fleet(30, {12.0, 11.0, 10.0, 9.0, 8.0, 7.0}, 3);
  FleetSorties fleet = at_start(sc, 1.6, 20);
  for (int k = 1; k < sc.nb_machines(); k += 2) fleet.machines[static_cast<std::size_t>(k)].reset();
  ASSERT_FALSE(find_sortie_refusal(sc, fleet).has_value());
  const auto lines = [&] {
    std::vector<CostVector> out;
    Config config;
    config.sorties = &fleet;
    config.threads = 2;
    config.epoch = 25;
    Limits limits;
    limits.iterations = 300;
    const RunResult r = run(sc, config, limits, [&](const Improvement& i) {
      for (int k = 0; k < sc.nb_machines(); ++k) {
        const std::span<const int> tasks = i.solution.tasks(k);
        EXPECT_EQ(i.solution.durations()[static_cast<std::size_t>(k)],
                  flown(sc, fleet, k, {tasks.begin(), tasks.end()}))
            << "machine " << k << " at iteration " << i.iteration;
      }
      if (!out.empty()) {
        EXPECT_TRUE(leximin_less(i.solution.durations(), out.back()))
            << "a report no better than the last, at iteration " << i.iteration;
      }
      out.push_back(i.solution.durations());
    });
    expect_sorties_add_up(sc, fleet, r.best);
    return out;
  };
  const std::vector<CostVector> first = lines();
  EXPECT_GE(first.size(), 3u);
  EXPECT_EQ(first, lines());
}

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
