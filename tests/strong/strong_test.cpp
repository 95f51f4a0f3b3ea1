// The strong search: exact deltas of its moves on asymmetric tables, feasible
// and correctly costed reports, repeatable runs, and a lower bound that never
// exceeds a brute-force optimum.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <numeric>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "plans/leximin.hpp"
#include "plans/planning.hpp"
#include "scenario/scenario.hpp"
#include "scenario/scenario_data.hpp"
#include "strong/inter_route.hpp"
#include "strong/intra_route.hpp"
#include "strong/lower_bound.hpp"
#include "strong/random.hpp"
#include "strong/routes.hpp"
#include "strong/strong_search.hpp"
#include "support/random_table.hpp"
#include "utils/rng.hpp"

namespace uav::strong {
namespace {

using testing::random_table;

// One random table per machine (machines flying at different speeds), and
// with `kinds` tasks of the three kinds: kind 0 against kind0_capacity (2 or
// 3 per machine), kind 1 against second_capacity (2 per machine), kind 2 free.
// Callers keep the kinds within the fleet's capacities.
Scenario per_machine_tables(int tasks, int machines, unsigned seed, int lo, int hi, bool kinds) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> leg(lo, hi);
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
  if (kinds) {
    for (int t = 0; t < tasks; ++t)
      data.task_kind[static_cast<std::size_t>(t)] = t % 3 == 0   ? kRestrictedKind
                                                    : t % 3 == 1 ? kSecondKind
                                                                 : kFreeKind;
    for (int k = 0; k < machines; ++k) {
      data.kind0_capacity.push_back(2 + k % 2);
      data.second_capacity.push_back(2);
    }
  }
  return Scenario::from_data(std::move(data));
}

Scenario generated(int tasks, int machines) {
  Rng rng;
  return Scenario::generate(tasks, machines, rng);
}

// Every task on a random machine with room, at a random place.
Routes random_routes(const Context& cx, unsigned seed) {
  Random random(seed);
  Routes r = empty_routes(cx);
  for (int t = 0; t < cx.nb_tasks; ++t) {
    int k = random.below(cx.nb_machines);
    for (int tries = 0; !has_room(cx, r, k, t); ++tries) {
      if (tries == cx.nb_machines) throw std::logic_error("fixture beyond the fleet's capacities");
      k = (k + 1) % cx.nb_machines;
    }
    const auto& route = r.route[static_cast<std::size_t>(k)];
    const int p = 1 + random.below(static_cast<int>(route.size()) - 1);
    const int delta =
        cx.leg(k, route[static_cast<std::size_t>(p - 1)], t) +
        cx.leg(k, t, route[static_cast<std::size_t>(p)]) -
        cx.leg(k, route[static_cast<std::size_t>(p - 1)], route[static_cast<std::size_t>(p)]);
    insert_task(cx, r, k, t, p, delta);
  }
  return r;
}

TEST(IntraRoute, DeltasAgreeWithRecomputationOnAsymmetricTables) {
  for (unsigned seed : {1u, 2u, 3u}) {
    for (const auto& [lo, hi] : {std::pair{1, 100}, std::pair{0, 5}}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", legs " + std::to_string(lo) + ".." +
                   std::to_string(hi));
      const Scenario sc = random_table(12, 1, seed, lo, hi);
      const Context cx(sc);
      const Routes r = random_routes(cx, seed);
      const std::vector<int>& route = r.route[0];
      const int n = static_cast<int>(route.size());
      const int before = route_duration(cx.sc, 0, route);
      Prefix prefix;
      prefix.build(cx, 0, route);
      int checked = 0;
      for (int i = 1; i <= n - 2; ++i)
        for (int j = i + 1; j <= n - 2; ++j) {
          std::vector<int> moved = route;
          apply_two_opt(moved, i, j);
          ASSERT_EQ(two_opt_delta(cx, 0, route, prefix, i, j),
                    route_duration(cx.sc, 0, moved) - before)
              << "2-opt " << i << ".." << j;
          ++checked;
        }
      for (int len = 1; len <= 3; ++len)
        for (int i = 1; i + len - 1 <= n - 2; ++i)
          for (int p = 0; p <= n - 2; ++p) {
            const int j = i + len - 1;
            if (p >= i - 1 && p <= j) continue;
            for (bool reversed : {false, true}) {
              std::vector<int> moved = route;
              apply_or_opt(moved, i, j, p, reversed);
              std::vector<int> a(moved.begin(), moved.end()), b(route.begin(), route.end());
              std::sort(a.begin(), a.end());
              std::sort(b.begin(), b.end());
              ASSERT_EQ(a, b);
              ASSERT_EQ(moved.front(), route.front());
              ASSERT_EQ(moved.back(), route.back());
              ASSERT_EQ(or_opt_delta(cx, 0, route, prefix, i, j, p, reversed),
                        route_duration(cx.sc, 0, moved) - before)
                  << "or-opt " << i << ".." << j << " after " << p << (reversed ? " reversed" : "");
            }
          }
      EXPECT_GT(checked, 0);
    }
  }
}

// Every move of a full or a granular search (lists of 4 tasks, so that most
// pairs are left out), on one table or a table per machine.
TEST(IntraRoute, OptimisedRouteKeepsItsTasksAndIsNotLonger) {
  struct Case {
    const char* name;
    Scenario sc;
    int granularity;  // 0: every move
  };
  const std::vector<Case> cases = {
      {"full", random_table(15, 2, 9), 0},
      {"granular", random_table(50, 2, 9), 4},
      {"granular, a table per machine", per_machine_tables(50, 2, 3, 0, 90, false), 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Context cx(c.sc);
    if (c.granularity > 0) cx.make_granular(c.granularity);
    Routes r = random_routes(cx, 4);
    const std::vector<Duration> before = r.duration;
    Prefix prefix;
    for (int k = 0; k < 2; ++k) optimise_route(cx, r, k, prefix);
    check_routes(cx, r);  // durations recomputed from the table, tasks once each
    for (int k = 0; k < 2; ++k)
      EXPECT_LE(r.duration[static_cast<std::size_t>(k)], before[static_cast<std::size_t>(k)]);
    EXPECT_LT(r.total(), std::accumulate(before.begin(), before.end(), 0LL));
  }
}

// The granular lists: a task's nearest tasks by its own table's legs, out of
// it and into it, nearest first.
TEST(Granular, ListsHoldTheNearestTasksBothWaysPerTable) {
  const Scenario sc = per_machine_tables(30, 2, 8, 1, 1000, false);
  Context cx(sc);
  ASSERT_FALSE(cx.granular);  // small scenarios search every move
  cx.make_granular(5);
  for (int k = 0; k < 2; ++k)
    for (int t = 0; t < cx.nb_tasks; ++t)
      for (const bool out : {true, false}) {
        const std::span<const int> near = out ? cx.out_near(k, t) : cx.in_near(k, t);
        const auto leg = [&](int u) { return out ? cx.leg(k, t, u) : cx.leg(k, u, t); };
        std::vector<int> legs;
        for (int u = 0; u < cx.nb_tasks; ++u)
          if (u != t) legs.push_back(leg(u));
        std::sort(legs.begin(), legs.end());
        ASSERT_EQ(near.size(), 5u);
        for (std::size_t q = 0; q < near.size(); ++q) {
          EXPECT_NE(near[q], t);
          EXPECT_EQ(leg(near[q]), legs[q]) << "machine " << k << " task " << t << " rank " << q;
        }
      }
}

TEST(InterRoute, MovesKeepPlanningsFeasibleAndNeverWorsenTheLeximinVector) {
  struct Case {
    const char* name;
    Scenario sc;
  };
  const std::vector<Case> cases = {
      {"random table, restricted tasks", random_table(18, 4, 5)},
      {"generated with wind", generated(25, 3)},
      {"one machine", random_table(8, 1, 6)},
      {"a table per machine, three kinds", per_machine_tables(16, 3, 7, 0, 80, true)}};
  // Granular lists of 4 tasks: routes of more than about 17 tasks are then
  // searched granularly.
  const std::vector<Case> granular_cases = {
      {"granular, random table", random_table(60, 2, 5)},
      {"granular, generated with wind", generated(80, 3)},
      {"granular, a table per machine", per_machine_tables(70, 3, 7, 0, 80, false)}};
  for (const auto* list : {&cases, &granular_cases}) {
    for (const Case& c : *list) {
      const bool granular = list == &granular_cases;
      SCOPED_TRACE(c.name);
      Context cx(c.sc);
      if (granular) cx.make_granular(4);
      for (unsigned seed = 1; seed <= 3; ++seed) {
        Routes r = random_routes(cx, seed);
        const std::vector<Duration> before = r.duration;
        InterScratch scratch;
        improve_between_routes(cx, r, scratch);
        check_routes(cx, r);  // every stored duration against the table
        EXPECT_FALSE(leximin_better(before, r.duration));
      }
    }
  }
}

// The best leximin vector over every planning, by enumeration: machine of
// each task, then the cheapest order of each machine's tasks.
std::vector<int> brute_force_optimum(const Scenario& sc) {
  const Context cx(sc);
  const int n = cx.nb_tasks;
  const int m = cx.nb_machines;
  // best[k][mask]: cheapest route of machine k through exactly the tasks of mask.
  std::vector<std::vector<int>> best(static_cast<std::size_t>(m));
  for (int k = 0; k < m; ++k) {
    std::vector<int>& b = best[static_cast<std::size_t>(k)];
    b.assign(std::size_t{1} << n, INT_MAX);
    for (int mask = 0; mask < (1 << n); ++mask) {
      std::vector<int> tasks;
      for (int t = 0; t < n; ++t)
        if (mask & (1 << t)) tasks.push_back(t);
      do {
        std::vector<int> route{cx.start(k)};
        route.insert(route.end(), tasks.begin(), tasks.end());
        route.push_back(cx.end(k));
        b[static_cast<std::size_t>(mask)] = std::min(
            b[static_cast<std::size_t>(mask)], static_cast<int>(route_duration(cx.sc, k, route)));
      } while (std::next_permutation(tasks.begin(), tasks.end()));
    }
  }
  std::vector<int> optimum;
  std::vector<int> machine(static_cast<std::size_t>(n), 0);
  for (;;) {
    std::vector<int> mask(static_cast<std::size_t>(m), 0), load0(static_cast<std::size_t>(m), 0),
        load1(static_cast<std::size_t>(m), 0);
    bool ok = true;
    for (int t = 0; t < n; ++t) {
      const auto k = static_cast<std::size_t>(machine[static_cast<std::size_t>(t)]);
      mask[k] |= 1 << t;
      if (cx.kind[static_cast<std::size_t>(t)] == 0 && ++load0[k] > cx.capacity0[k]) ok = false;
      if (cx.kind[static_cast<std::size_t>(t)] == 1 && ++load1[k] > cx.capacity1[k]) ok = false;
    }
    if (ok) {
      std::vector<int> d(static_cast<std::size_t>(m));
      for (int k = 0; k < m; ++k)
        d[static_cast<std::size_t>(k)] =
            best[static_cast<std::size_t>(k)]
                [static_cast<std::size_t>(mask[static_cast<std::size_t>(k)])];
      if (optimum.empty() || leximin_less(d, optimum)) optimum = d;
    }
    int t = 0;
    while (t < n && ++machine[static_cast<std::size_t>(t)] == m)
      machine[static_cast<std::size_t>(t++)] = 0;
    if (t == n) break;
  }
  std::sort(optimum.begin(), optimum.end(), std::greater<>());
  return optimum;
}

TEST(LowerBound, NeverExceedsTheBruteForceOptimumAndTheSearchReachesIt) {
  struct Case {
    std::string name;
    Scenario sc;
  };
  std::vector<Case> cases;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    cases.push_back({"random 6x2 seed " + std::to_string(seed), random_table(6, 2, seed)});
    cases.push_back({"random 5x3 seed " + std::to_string(seed), random_table(5, 3, seed, 0, 30)});
  }
  for (unsigned seed = 1; seed <= 3; ++seed) {
    cases.push_back({"a table per machine 6x2 seed " + std::to_string(seed),
                     per_machine_tables(6, 2, seed, 1, 100, false)});
    cases.push_back({"a table per machine, three kinds 6x3 seed " + std::to_string(seed),
                     per_machine_tables(6, 3, seed, 0, 40, true)});
  }
  cases.push_back({"generated 7x2", generated(7, 2)});
  cases.push_back({"generated 6x3", generated(6, 3)});
  cases.push_back({"generated 1x1", generated(1, 1)});
  cases.push_back({"no task", random_table(0, 2, 3)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> optimum = brute_force_optimum(c.sc);
    const LowerBound lb = lower_bound(c.sc);
    EXPECT_LE(lb.value(), optimum.front());
    EXPECT_GT(lb.value(), 0);

    // Restricted tasks that must rotate among the machines all at once take
    // this search a few thousand iterations on the hardest of these cases.
    Limits limits;
    limits.iterations = 3000;
    const RunResult r = run(c.sc, Config{}, limits, {});
    std::vector<int> found(r.best.durations().begin(), r.best.durations().end());
    std::sort(found.begin(), found.end(), std::greater<>());
    EXPECT_EQ(found, optimum);
  }
}

TEST(LowerBound, UsesShortestPathsWhenTheTriangleInequalityFails) {
  // One task and one relay task: the direct legs to task 0 are dear, the way
  // through task 1 cheap. The bound may not count the direct round trip.
  const int n = 4;  // tasks 0, 1; start 2; end 3
  std::vector<int> table(n * n, 50);
  for (int i = 0; i < n; ++i) table[static_cast<std::size_t>(i * n + i)] = 0;
  table[2 * n + 0] = 100;  // start -> 0
  table[0 * n + 3] = 100;  // 0 -> end
  table[2 * n + 1] = 1;    // start -> 1
  table[1 * n + 0] = 1;    // 1 -> 0
  table[0 * n + 1] = 1;    // 0 -> 1
  table[1 * n + 3] = 1;    // 1 -> end
  const Scenario sc = Scenario::from_matrix(2, 1, table);
  const LowerBound lb = lower_bound(sc);
  EXPECT_EQ(lb.round_trip, 4);  // start 1 0 1 end
  EXPECT_LE(lb.value(), brute_force_optimum(sc).front());
}

TEST(LowerBound, TheFarthestTaskBoundsSymmetricTables) {
  // Tasks on a line at 1..4 from a depot at 0, two machines: the round trip to
  // the farthest task (8) is a bound and is optimal.
  const int tasks = 4, machines = 2, n = tasks + 2 * machines;
  const auto at = [&](int v) { return v < tasks ? v + 1 : 0; };
  std::vector<int> table(static_cast<std::size_t>(n * n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      table[static_cast<std::size_t>(i * n + j)] = std::abs(at(i) - at(j));
  const Scenario sc = Scenario::from_matrix(tasks, machines, table);
  EXPECT_EQ(lower_bound(sc).round_trip, 8);
  EXPECT_EQ(lower_bound(sc).value(), 8);
}

struct Record {
  long iteration;
  CostVector durations;
  Plans plans;
  friend bool operator==(const Record&, const Record&) = default;
};

// Runs the search, checking every reported planning on the way.
std::vector<Record> checked_run(const Scenario& sc, const Config& config, const Limits& limits,
                                RunResult* result = nullptr) {
  std::vector<Record> records;
  const auto report = [&](const Improvement& i) {
    const Plans& plans = i.solution.routes();
    const CostVector& durations = i.solution.durations();
    std::vector<int> seen(static_cast<std::size_t>(sc.nb_tasks()), 0);
    ASSERT_EQ(plans.size(), static_cast<std::size_t>(sc.nb_machines()));
    for (int k = 0; k < sc.nb_machines(); ++k) {
      const Plan& plan = plans[static_cast<std::size_t>(k)];
      ASSERT_GE(plan.size(), 2u);
      EXPECT_EQ(plan.front(), sc.start_node(k));
      EXPECT_EQ(plan.back(), sc.end_node(k));
      int kind0 = 0, kind1 = 0;
      for (std::size_t q = 1; q + 1 < plan.size(); ++q) {
        const int t = plan[q];
        ASSERT_GE(t, 0);
        ASSERT_LT(t, sc.nb_tasks());
        ++seen[static_cast<std::size_t>(t)];
        kind0 += sc.task_kind()[static_cast<std::size_t>(t)] == kRestrictedKind;
        kind1 += sc.task_kind()[static_cast<std::size_t>(t)] == kSecondKind;
      }
      EXPECT_LE(kind0, sc.kind0_capacity()[static_cast<std::size_t>(k)]);
      EXPECT_LE(kind1, sc.second_capacity()[static_cast<std::size_t>(k)]);
      int legs = 0;
      for (std::size_t q = 1; q < plan.size(); ++q)
        legs += sc.cost_matrices(k, plan[q - 1], plan[q]);
      EXPECT_EQ(durations[static_cast<std::size_t>(k)], legs);
    }
    for (int t = 0; t < sc.nb_tasks(); ++t) EXPECT_EQ(seen[static_cast<std::size_t>(t)], 1) << t;
    if (!records.empty()) {
      EXPECT_TRUE(leximin_less(durations, records.back().durations));
    }
    records.push_back(Record{i.iteration, durations, plans});
  };
  const RunResult r = run(sc, config, limits, report);
  if (result) *result = r;
  return records;
}

TEST(StrongSearch, ReportsFeasiblePlanningsAndRepeatsForASeed) {
  struct Case {
    std::string name;
    Scenario sc;
    int threads;
  };
  std::vector<Case> cases;
  cases.push_back({"generated 30x4, one thread", generated(30, 4), 1});
  cases.push_back({"generated 30x4, two threads", generated(30, 4), 2});
  cases.push_back({"generated 120x6, granular moves, two threads sharing out the routes",
                   generated(120, 6), 2});
  cases.push_back(
      {"generated 300x2, long routes, a bounded first planning, one thread", generated(300, 2), 1});
  cases.push_back({"random 20x5, three threads", random_table(20, 5, 11, 0, 60), 3});
  cases.push_back(
      {"random 30x9, three threads sharing out the routes", random_table(30, 9, 13, 0, 60), 3});
  cases.push_back({"a table per machine, three kinds, two threads",
                   per_machine_tables(24, 4, 12, 0, 90, true), 2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config config;
    config.seed = 42;
    config.threads = c.threads;
    config.epoch = 50;
    Limits limits;
    limits.iterations = 400;
    RunResult first_result;
    const std::vector<Record> first = checked_run(c.sc, config, limits, &first_result);
    const std::vector<Record> second = checked_run(c.sc, config, limits);
    EXPECT_GE(first.size(), 2u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first_result.iterations, 400L * c.threads);
    EXPECT_EQ(first_result.reason, StopReason::iterations);
    EXPECT_EQ(first_result.best.durations(), first.back().durations);
    ASSERT_TRUE(first_result.lower_bound.has_value());
    EXPECT_LE(*first_result.lower_bound, longest(first_result.best.durations()));
  }
}

TEST(StrongSearch, SeedsGiveDifferentRuns) {
  const Scenario sc = generated(30, 4);
  Limits limits;
  limits.iterations = 300;
  Config a, b;
  a.seed = 1;
  b.seed = 2;
  EXPECT_NE(checked_run(sc, a, limits), checked_run(sc, b, limits));
}

TEST(StrongSearch, LimitsAndStopRequest) {
  const Scenario sc = generated(20, 3);
  for (int threads : {1, 2}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Config config;
    config.threads = threads;
    config.epoch = 20;
    {
      Limits limits;
      limits.improvements = 2;
      limits.iterations = 100000;
      const RunResult r = run(sc, config, limits, {});
      EXPECT_EQ(r.improvements, 2);
      EXPECT_EQ(r.reason, StopReason::improvements);
    }
    {
      Limits limits;
      limits.iterations = 0;
      const RunResult r = run(sc, config, limits, {});
      EXPECT_EQ(r.iterations, 0);
      EXPECT_EQ(r.improvements, 1);  // the starting planning
      EXPECT_EQ(r.reason, StopReason::iterations);
    }
    {
      std::atomic<int> asked{0};  // asked from every search thread
      Limits limits;
      limits.stop_requested = [&] { return ++asked > 3; };
      const RunResult r = run(sc, config, limits, {});
      EXPECT_EQ(r.reason, StopReason::interrupted);
      EXPECT_GT(r.iterations, 0);
    }
  }
}

// A bounded poll stops once its budget of work is spent, and before that as
// soon as the poll it wraps stops; the wrapped poll is charged the same work.
TEST(StrongSearch, BudgetPollStopsAtItsBudgetOrWithTheSearch) {
  class Counting final : public Poll {
   public:
    int checks = 0;
    int stop_at = -1;  // the check that says stop; -1: never

   protected:
    bool check() override { return ++checks == stop_at; }
  };
  struct Case {
    const char* name;
    long budget;
    int inner_stop_at;
    // Calls until one says stop: a first before any work, then one per
    // kWorkPerCheck units of work.
    long calls_until_stop;
  };
  const std::vector<Case> cases = {
      {"a budget of three checks' work", 3 * Poll::kWorkPerCheck, -1, 4},
      {"no budget: no work", 0, -1, 1},
      {"the search stops first", 100 * Poll::kWorkPerCheck, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Counting inner;
    inner.stop_at = c.inner_stop_at;
    ASSERT_FALSE(inner(0));  // a first check before any work, as the search makes
    BudgetPoll budget(inner, c.budget);
    long calls = 0;
    while (calls < 1000 && !budget(calls == 0 ? 0 : Poll::kWorkPerCheck)) ++calls;
    EXPECT_EQ(calls + 1, c.calls_until_stop);
    EXPECT_EQ(inner.stopped(), c.inner_stop_at > 0);
  }
}

// The routes of a reported planning, with their durations from the table.
Routes routes_of(const Context& cx, const Plans& plans) {
  Routes r = empty_routes(cx);
  for (int k = 0; k < cx.nb_machines; ++k) {
    const Plan& plan = plans[static_cast<std::size_t>(k)];
    for (std::size_t q = 1; q + 1 < plan.size(); ++q) {
      const auto& route = r.route[static_cast<std::size_t>(k)];
      const int before = route[q - 1];
      const int after = route[q];
      const int delta =
          cx.leg(k, before, plan[q]) + cx.leg(k, plan[q], after) - cx.leg(k, before, after);
      insert_task(cx, r, k, plan[q], static_cast<int>(q), delta);
    }
  }
  return r;
}

// A stop already requested, or a processor-time limit already passed, when the
// search starts acts inside the building of the first planning (whose local
// search is then left undone: some route still has an improving move) and,
// with several threads, before the first meeting (no epoch of iterations
// runs); the result says which of the two stopped the run.
TEST(StrongSearch, StopActsWhileTheFirstPlanningIsBuiltAndBetweenMeetings) {
  const Scenario sc = generated(150, 3);
  const Context cx(sc);
  for (const int threads : {1, 2}) {
    for (const StopReason stop : {StopReason::interrupted, StopReason::cpu_seconds}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " +
                   (stop == StopReason::interrupted ? "stop request" : "processor time"));
      Config config;
      config.threads = threads;  // meetings every 200 iterations
      std::atomic<long> reads{0};
      // Ten seconds pass between two reads of the clock.
      config.clock = [&reads] { return 10.0 * static_cast<double>(++reads); };
      Limits limits;
      if (stop == StopReason::cpu_seconds)
        limits.cpu_seconds = 1.0;
      else
        limits.stop_requested = [] { return true; };
      std::vector<Plans> reported;
      const RunResult r = run(sc, config, limits, [&](const Improvement& i) {
        reported.push_back(i.solution.routes());
      });
      EXPECT_EQ(r.reason, stop);
      EXPECT_EQ(r.iterations, 0);
      ASSERT_EQ(reported.size(), 1u);
      EXPECT_EQ(r.best.routes(), reported.front());
      Routes routes = routes_of(cx, reported.front());
      check_routes(cx, routes);
      Prefix prefix;
      bool improvable = false;
      for (int k = 0; k < cx.nb_machines; ++k)
        improvable = optimise_route(cx, routes, k, prefix) || improvable;
      EXPECT_TRUE(improvable);
    }
  }
}

// Without an iteration or improvement bound, threads meet by processor time:
// an improvement found after the first planning is reported at a meeting
// while the run goes on, however many iterations an epoch would count (here
// the stop request waits for such a report; with meetings by iterations only
// the processor-time limit would end the run).
TEST(StrongSearch, ThreadsMeetByProcessorTimeWhenIterationsDoNotBoundTheRun) {
  const Scenario sc = generated(30, 4);
  Config config;
  config.threads = 2;
  config.epoch = 1000000000;
  config.meet_seconds = 0.05;
  std::atomic<long> reads{0};
  config.clock = [&reads] { return 0.001 * static_cast<double>(++reads); };
  Limits limits;
  limits.cpu_seconds = 2.0;  // two thousand reads of the clock
  std::atomic<bool> improved_after_start{false};
  limits.stop_requested = [&] { return improved_after_start.load(); };
  const RunResult r = run(sc, config, limits, [&](const Improvement& i) {
    if (i.iteration > 0) improved_after_start = true;
  });
  EXPECT_EQ(r.reason, StopReason::interrupted);
  EXPECT_GE(r.improvements, 2);
}

}  // namespace
}  // namespace uav::strong
