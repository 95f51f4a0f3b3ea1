// The constraint model on machines with an endurance: the exact search's
// proved optimum against the brute force (every assignment, every order,
// every split), also from the strong search's planning; every planning that
// the exact search and the large neighbourhood search report checked sortie
// by sortie against a recomputation from the legs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "cpdriver/warm_start.hpp"
#include "cpmodel/solve.hpp"
#include "run/run.hpp"
#include "run/solution.hpp"
#include "scenario/scenario.hpp"
#include "sorties/sortie_data.hpp"
#include "sorties/sortie_feasibility.hpp"
#include "support/sortie_fleets.hpp"
#include "utils/failure.hpp"

namespace uav {
namespace {

using testing::brute_force;
using testing::flown;
using testing::sortie_time;

std::vector<std::int64_t> sorted_down(std::vector<std::int64_t> d) {
  std::sort(d.begin(), d.end(), std::greater<>());
  return d;
}

// A planning checked machine by machine: its duration is the best split of
// its order (the sum of its legs without an endurance), each sortie is as
// long as its legs say and within the endurance, the sorties hold the tasks
// in order and with the turnarounds make the duration; the restricted tasks
// within the capacities.
void expect_flyable(const Scenario& sc, const FleetSorties& fleet, const Solution& s) {
  ASSERT_EQ(s.routes().size(), static_cast<std::size_t>(sc.nb_machines()));
  for (int k = 0; k < sc.nb_machines(); ++k) {
    SCOPED_TRACE("machine " + std::to_string(k));
    const std::span<const int> tasks = s.tasks(k);
    const std::vector<int> order(tasks.begin(), tasks.end());
    const int restricted = static_cast<int>(std::count_if(order.begin(), order.end(), [&](int t) {
      return sc.task_kind()[static_cast<std::size_t>(t)] == kRestrictedKind;
    }));
    EXPECT_LE(restricted, sc.kind0_capacity()[static_cast<std::size_t>(k)]);
    EXPECT_EQ(s.durations()[static_cast<std::size_t>(k)], flown(sc, fleet, k, order));
    const MachineSorties* ms = fleet.of(k);
    ASSERT_EQ(s.sorties()[static_cast<std::size_t>(k)].has_value(), ms != nullptr);
    if (ms == nullptr) continue;
    const std::vector<FlownSortie>& sorties = *s.sorties()[static_cast<std::size_t>(k)];
    std::vector<int> joined;
    long long total = 0;
    for (std::size_t i = 0; i < sorties.size(); ++i) {
      const FlownSortie& f = sorties[i];
      joined.insert(joined.end(), f.tasks.begin(), f.tasks.end());
      EXPECT_EQ(f.duration, sortie_time(sc, k, *ms, f.tasks, i == 0, i + 1 == sorties.size()))
          << "sortie " << i;
      EXPECT_LE(f.duration, ms->endurance) << "sortie " << i;
      total += f.duration + (i > 0 ? ms->turnaround : 0);
    }
    EXPECT_EQ(joined, order);
    EXPECT_EQ(total, s.durations()[static_cast<std::size_t>(k)]);
  }
}

struct Case {
  std::string name;
  Scenario sc;
  FleetSorties fleet;
};

// Two tasks 200 s apart either way, each 10 s from the start, which is the
// end and the base: one sortie through both lasts 220 s, two sorties with a
// landing between them 40 s. The second machine flies one flight at a third
// of the speed.
Case base_shortcut() {
  // clang-format off
  const std::vector<int> fast = {
      0,   200, 10, 10, 10, 10,
      200, 0,   10, 10, 10, 10,
      10,  10,  0,  0,  0,  0,
      10,  10,  0,  0,  0,  0,
      10,  10,  0,  0,  0,  0,
      10,  10,  0,  0,  0,  0};
  // clang-format on
  std::vector<int> slow = fast;
  for (int& v : slow) v *= 3;
  ScenarioData data;
  data.nb_tasks = 2;
  data.nb_machines = 2;
  data.legs = {fast, slow};
  data.task_kind.assign(2, kFreeKind);
  Scenario sc = Scenario::from_data(std::move(data));
  FleetSorties fleet = uniform_sorties(sc, 1000, 5);
  fleet.machines[1] = std::nullopt;
  return {"a landing at the base beats the direct leg", std::move(sc), std::move(fleet)};
}

// Tasks 0, 1, 2; the first machine's start, end and base at one place
// (`depot` below); endurance 100, no turnaround. Its best plan flies 0,
// lands, then 1 and 2 (20 + 30), or 1 and 2, lands, then 0; both orders have
// a dearer chain of legs than another order of the same tasks to the same
// next node (0, 1 then 2: 220 s against 1, 0 then 2: 110 s), which flies
// worse. The second machine, from the same place, flies one flight three
// times slower: the first machine's route may stop after any task.
Case cheaper_legs_worse_split() {
  // clang-format off
  const int legs[4][4] = {  // tasks 0-2, then the depot
      {0,   200, 50,  10},
      {50,  0,   10,  85},
      {200, 200, 0,   10},
      {10,  10,  85,  0}};
  // clang-format on
  const auto place = [](int node) { return node < 3 ? node : 3; };  // starts and ends: the depot
  ScenarioData data;
  data.nb_tasks = 3;
  data.nb_machines = 2;
  for (const int speed : {1, 3}) {
    std::vector<int> table(49);
    for (int i = 0; i < 7; ++i)
      for (int j = 0; j < 7; ++j)
        table[static_cast<std::size_t>(i * 7 + j)] = speed * legs[place(i)][place(j)];
    data.legs.push_back(std::move(table));
  }
  data.task_kind.assign(3, kFreeKind);
  Scenario sc = Scenario::from_data(std::move(data));
  FleetSorties fleet = uniform_sorties(sc, 100, 0);
  fleet.machines[1] = std::nullopt;
  return {"a cheaper order of the legs splits worse", std::move(sc), std::move(fleet)};
}

std::vector<Case> cases() {
  std::vector<Case> out;
  for (unsigned seed = 1; seed <= 3; ++seed) {
    Scenario sc = testing::drifting_fleet(6, {12.0, 8.0}, seed, 1, true);
    FleetSorties fleet = testing::at_start(sc, 1.4, 30);
    out.push_back({"drift, 6 tasks, a restricted one, open route, seed " + std::to_string(seed),
                   std::move(sc), std::move(fleet)});
  }
  {
    Scenario sc = testing::drifting_fleet(7, {15.0, 10.0, 8.0}, 11, 2, true);
    FleetSorties fleet = testing::at_start(sc, 1.5, 10);
    out.push_back({"drift, 7 tasks, 3 machines", std::move(sc), std::move(fleet)});
  }
  for (unsigned seed = 1; seed <= 2; ++seed) {
    Scenario sc = testing::random_fleet(6, 3, seed);
    FleetSorties fleet = testing::at_start(sc, 1.2, 20);
    out.push_back(
        {"random legs, 3 machines, seed " + std::to_string(seed), std::move(sc), std::move(fleet)});
  }
  for (unsigned seed = 5; seed <= 6; ++seed) {
    Scenario sc = testing::random_fleet(6, 2, seed);
    FleetSorties fleet = testing::own_base_beside_one_flight(sc, seed);
    out.push_back({"own base beside one flight, seed " + std::to_string(seed), std::move(sc),
                   std::move(fleet)});
  }
  out.push_back(base_shortcut());
  out.push_back(cheaper_legs_worse_split());
  return out;
}

// Against hanging only: every case proves in far fewer nodes.
Limits node_bound() {
  Limits limits;
  limits.iterations = 5'000'000;
  return limits;
}

TEST(CpSorties, ExactSearchProvesTheBruteForceOptimum) {
  bool more_than_fewest = false;
  bool shortcut_taken = false;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(find_sortie_refusal(c.sc, c.fleet).has_value());
    const std::vector<std::int64_t> optimum = brute_force(c.sc, c.fleet);
    ASSERT_FALSE(optimum.empty());
    for (const CycleBound bound : {CycleBound::join_fail, CycleBound::join_filter}) {
      SolverRun run;
      run.cycle_bound = bound;
      std::vector<std::int64_t> last;
      const RunResult r =
          solve(ModelProblem::of(c.sc, &c.fleet), run, node_bound(), [&](const Improvement& i) {
            expect_flyable(c.sc, c.fleet, i.solution);
            const std::vector<std::int64_t> now = sorted_down(i.solution.durations());
            if (!last.empty()) {
              EXPECT_LT(now, last) << "not an improvement";
            }
            last = now;
          });
      ASSERT_TRUE(r.found);
      EXPECT_TRUE(r.proved);
      EXPECT_EQ(r.reason, StopReason::exhausted);
      EXPECT_EQ(sorted_down(r.best.durations()), optimum);
      expect_flyable(c.sc, c.fleet, r.best);
      for (int k = 0; k < c.sc.nb_machines(); ++k) {
        const std::span<const int> tasks = r.best.tasks(k);
        const std::vector<int> order(tasks.begin(), tasks.end());
        more_than_fewest =
            more_than_fewest || testing::more_sorties_than_fewest(c.sc, c.fleet, k, order);
      }
      if (c.name == cheaper_legs_worse_split().name) {
        EXPECT_EQ(r.best.durations(), (std::vector<std::int64_t>{50, 0}));
      }
      if (c.name == base_shortcut().name) {
        // Both tasks on the fast machine, landing between them: 10 + 10, a
        // turnaround of 5, 10 + 10; the one flight of 220 s is not optimal.
        EXPECT_EQ(r.best.durations(), (std::vector<std::int64_t>{45, 0}));
        shortcut_taken = r.best.sorties()[0]->size() == 2;
      }
    }
  }
  // Some optimum flies more sorties than its orders need, and the landing
  // that beats the direct leg was taken.
  EXPECT_TRUE(more_than_fewest);
  EXPECT_TRUE(shortcut_taken);
}

TEST(CpSorties, WarmStartFromTheStrongSearchProvesTheSameOptimum) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::int64_t> optimum = brute_force(c.sc, c.fleet);
    SolverRun run;
    run.cycle_bound = CycleBound::join_filter;
    long reports = 0;
    const RunResult r = warm_started_solve(
        ModelProblem::of(c.sc, &c.fleet), run, node_bound(),
        [&](const Improvement& i) {
          ++reports;
          expect_flyable(c.sc, c.fleet, i.solution);
        },
        WarmStart{200, 3});
    EXPECT_GE(reports, 1);
    EXPECT_TRUE(r.proved);
    EXPECT_EQ(sorted_down(r.best.durations()), optimum);
    expect_flyable(c.sc, c.fleet, r.best);
  }
}

TEST(CpSorties, NeighbourhoodSearchReportsFlyablePlannings) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::int64_t> optimum = brute_force(c.sc, c.fleet);
    SolverRun run;
    run.solver = CpSolver::lns;
    run.lns.idle_restarts = 40;
    Limits limits;
    limits.iterations = 200'000;
    std::vector<std::int64_t> last;
    const RunResult r =
        solve(ModelProblem::of(c.sc, &c.fleet), run, limits, [&](const Improvement& i) {
          expect_flyable(c.sc, c.fleet, i.solution);
          const std::vector<std::int64_t> now = sorted_down(i.solution.durations());
          if (!last.empty()) {
            EXPECT_LT(now, last) << "not an improvement";
          }
          last = now;
        });
    ASSERT_TRUE(r.found);
    expect_flyable(c.sc, c.fleet, r.best);
    // Never better than the optimum; proved only when it is.
    EXPECT_GE(sorted_down(r.best.durations()), optimum);
    if (r.proved) {
      EXPECT_EQ(sorted_down(r.best.durations()), optimum);
    }
  }
}

// A planning to start from that no split keeps within the endurance is
// refused, naming the route.
TEST(CpSorties, InitialPlanningBeyondTheEnduranceIsRefused) {
  const Case c = base_shortcut();
  // 19 s: no sortie of the fast machine reaches a task (10 s out, 10 s back).
  FleetSorties tight = uniform_sorties(c.sc, 19, 5);
  tight.machines[1] = std::nullopt;
  SolverRun run;
  run.initial = Solution(c.sc, Plans{{2, 0, 1, 4}, {3, 5}});
  try {
    (void)solve(ModelProblem::of(c.sc, &tight), run, node_bound(), {});
    FAIL() << "no refusal";
  } catch (const InvalidArgument& e) {
    EXPECT_NE(std::string(e.what()).find("route 0 has no split into sorties within its endurance"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace uav
