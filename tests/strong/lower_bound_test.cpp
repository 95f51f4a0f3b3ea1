// The lower bound on the longest route against exhaustive optima: shared and
// per-machine tables, machines of different speeds, open routes, tasks that
// only some machines may take; and the Held-Karp part's strength where its
// value is known.

#include "strong/lower_bound.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "scenario/scenario.hpp"
#include "scenario/scenario_data.hpp"
#include "strong/candidate_tree.hpp"
#include "strong/tour_graph.hpp"
#include "support/random_table.hpp"
#include "utils/matrix.hpp"

namespace uav::strong {
namespace {

// A scenario's table of legs, row after row.
std::vector<int> flat(const Matrix<int>& table) {
  return {table.flat().begin(), table.flat().end()};
}

// The least longest route over every planning, by dynamic programming over
// task sets: each machine's cheapest route through a set (with its own
// table, within its capacities), then the best split of the tasks.
int optimum_longest(const Scenario& sc) {
  const int n = sc.nb_tasks();
  const int m = sc.nb_machines();
  const int sets = 1 << n;
  constexpr long long kNone = LLONG_MAX / 4;
  std::vector<long long> split(static_cast<std::size_t>(sets), kNone);
  split[0] = 0;
  for (int k = 0; k < m; ++k) {
    // path[set][last]: cheapest way from the start through set, ending at last.
    Matrix<long long> path(sets, n, kNone);
    for (int t = 0; t < n; ++t) path(1 << t, t) = sc.leg(k, sc.start_node(k), t);
    for (int set = 1; set < sets; ++set)
      for (int last = 0; last < n; ++last) {
        const long long here = path(set, last);
        if (here >= kNone) continue;
        for (int t = 0; t < n; ++t) {
          if ((set >> t) & 1) continue;
          long long& next = path(set | 1 << t, t);
          next = std::min(next, here + sc.leg(k, last, t));
        }
      }
    std::vector<long long> route(static_cast<std::size_t>(sets), kNone);
    for (int set = 0; set < sets; ++set) {
      int kind0 = 0, kind1 = 0;
      for (int t = 0; t < n; ++t)
        if ((set >> t) & 1) {
          kind0 += sc.task_kind()[static_cast<std::size_t>(t)] == kRestrictedKind;
          kind1 += sc.task_kind()[static_cast<std::size_t>(t)] == kSecondKind;
        }
      if (kind0 > sc.kind0_capacity()[static_cast<std::size_t>(k)] ||
          kind1 > sc.second_capacity()[static_cast<std::size_t>(k)])
        continue;
      if (set == 0) {
        route[0] = sc.leg(k, sc.start_node(k), sc.end_node(k));
        continue;
      }
      for (int last = 0; last < n; ++last) {
        const long long p = path(set, last);
        if (p < kNone)
          route[static_cast<std::size_t>(set)] =
              std::min(route[static_cast<std::size_t>(set)], p + sc.leg(k, last, sc.end_node(k)));
      }
    }
    std::vector<long long> next(static_cast<std::size_t>(sets), kNone);
    for (int set = 0; set < sets; ++set)
      for (int own = set;; own = (own - 1) & set) {
        const long long before = split[static_cast<std::size_t>(set ^ own)];
        const long long mine = route[static_cast<std::size_t>(own)];
        if (before < kNone && mine < kNone)
          next[static_cast<std::size_t>(set)] =
              std::min(next[static_cast<std::size_t>(set)], std::max(before, mine));
        if (own == 0) break;
      }
    split = std::move(next);
  }
  return static_cast<int>(split[static_cast<std::size_t>(sets - 1)]);
}

// Geographic fixtures: tasks and machine ends at random places, each
// machine flying at its own speed under a wind that makes legs against it
// dearer (asymmetric tables), plus a service time at every task.
struct Fleet {
  std::vector<double> speed;        // per machine
  std::vector<bool> open;           // per machine: ends away from its start
  std::vector<int> kind0_capacity;  // per machine; empty: 1 each
  int restricted = 0;               // tasks of kind 0, the first ones
};

Scenario geographic(int tasks, const Fleet& fleet, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> coord(0.0, 1000.0);
  const int m = static_cast<int>(fleet.speed.size());
  const int nodes = tasks + 2 * m;
  std::vector<Point> at(static_cast<std::size_t>(nodes));
  for (int t = 0; t < tasks; ++t) at[static_cast<std::size_t>(t)] = {coord(gen), coord(gen)};
  const Point depot{coord(gen), coord(gen)};
  const auto node = [&](int i) -> Point& { return at[static_cast<std::size_t>(i)]; };
  for (int k = 0; k < m; ++k) {
    node(tasks + k) = depot;
    node(tasks + m + k) =
        fleet.open[static_cast<std::size_t>(k)] ? Point{coord(gen), coord(gen)} : depot;
  }
  ScenarioData data;
  data.nb_tasks = tasks;
  data.nb_machines = m;
  data.positions = at;
  for (int k = 0; k < m; ++k) {
    Matrix<int> table(nodes, nodes, 0);
    for (int i = 0; i < nodes; ++i)
      for (int j = 0; j < nodes; ++j) {
        if (i == j) continue;
        const double dx = at[static_cast<std::size_t>(j)].x - at[static_cast<std::size_t>(i)].x;
        const double dy = at[static_cast<std::size_t>(j)].y - at[static_cast<std::size_t>(i)].y;
        const double headwind = dx / std::max(std::hypot(dx, dy), 1e-9);  // wind from the east
        const double ground = fleet.speed[static_cast<std::size_t>(k)] - 3.0 * headwind;
        table(i, j) =
            static_cast<int>(std::ceil(std::hypot(dx, dy) / ground)) + (j < tasks ? 30 : 0);
      }
    data.legs.push_back(flat(table));
  }
  data.task_kind.assign(static_cast<std::size_t>(tasks), kFreeKind);
  for (int t = 0; t < fleet.restricted; ++t)
    data.task_kind[static_cast<std::size_t>(t)] = kRestrictedKind;
  data.kind0_capacity = fleet.kind0_capacity.empty()
                            ? std::vector<int>(static_cast<std::size_t>(m), 1)
                            : fleet.kind0_capacity;
  return Scenario::from_data(std::move(data));
}

using testing::random_table;

// Two machines: the second four times slower than the first on every leg
// but those among the first three tasks, where both fly alike. Its speed
// ratio to the first is 1, not 4, whatever most legs say.
Scenario slow_but_on_a_few_legs(int tasks, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> leg(10, 50);
  const int n = tasks + 4;
  ScenarioData data;
  data.nb_tasks = tasks;
  data.nb_machines = 2;
  Matrix<int> fast(n, n), slow(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      fast(i, j) = i == j ? 0 : leg(gen);
      slow(i, j) = i < 3 && j < 3 ? fast(i, j) : 4 * fast(i, j);
    }
  data.legs = {flat(fast), flat(slow)};
  return Scenario::from_data(std::move(data));
}

TEST(LowerBoundAgainstOptimum, NeverAbove) {
  struct Case {
    std::string name;
    int tasks;
    Fleet fleet;
  };
  const std::vector<Case> fleets = {
      {"one machine, closed", 7, {{12.0}, {false}, {}, 0}},
      {"one machine, open", 7, {{12.0}, {true}, {}, 0}},
      {"two alike", 8, {{12.0, 12.0}, {false, false}, {}, 0}},
      {"two speeds", 8, {{9.0, 15.0}, {false, false}, {}, 0}},
      {"two speeds, the slow one open", 8, {{8.0, 16.0}, {true, false}, {}, 0}},
      {"three speeds, one open, restricted tasks",
       8,
       {{10.0, 14.0, 18.0}, {false, true, false}, {2, 1, 0}, 3}},
      {"three speeds, restricted tasks only the slowest takes",
       7,
       {{8.0, 14.0, 18.0}, {false, false, true}, {3, 0, 0}, 3}},
      {"four machines, two open", 7, {{10.0, 10.0, 16.0, 20.0}, {true, false, true, false}, {}, 0}},
      // No circuit uses every machine: the ascent of that form runs away.
      {"more machines than tasks",
       3,
       {{10.0, 12.0, 14.0, 16.0, 18.0}, {false, true, false, false, false}, {}, 0}},
  };
  for (const Case& c : fleets)
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(c.name + ", seed " + std::to_string(seed));
      const Scenario sc = geographic(c.tasks, c.fleet, seed);
      const int optimum = optimum_longest(sc);
      // Steps on dense 1-trees and on candidate ones (which these small
      // graphs would not use), the ascent cut by its number of steps or by a
      // stop.
      for (long iterations : {1L, 30L, LowerBoundOptions{}.iterations})
        for (const int dense_nodes : {LowerBoundOptions{}.dense_nodes, 0}) {
          SCOPED_TRACE("iterations " + std::to_string(iterations) + ", dense up to " +
                       std::to_string(dense_nodes));
          LowerBoundOptions options;
          options.iterations = iterations;
          options.dense_nodes = dense_nodes;
          const LowerBound lb = lower_bound(sc, options);
          EXPECT_LE(lb.value(), optimum);
          EXPECT_LE(lb.held_karp, optimum);
          EXPECT_GT(lb.held_karp, 0);
          options.stop = [asked = 0]() mutable { return ++asked > 20; };
          EXPECT_LE(lower_bound(sc, options).value(), optimum);
        }
    }
  for (unsigned seed = 1; seed <= 6; ++seed) {
    for (const auto& [machines, lo, hi] : {std::tuple{1, 1, 100}, std::tuple{2, 1, 100},
                                           std::tuple{3, 0, 30}, std::tuple{2, 40, 60}}) {
      SCOPED_TRACE("random legs, machines " + std::to_string(machines) + ", seed " +
                   std::to_string(seed));
      const Scenario sc = random_table(7, machines, seed, lo, hi);
      const int optimum = optimum_longest(sc);
      EXPECT_LE(lower_bound(sc).value(), optimum);
      LowerBoundOptions candidates;
      candidates.dense_nodes = 0;
      EXPECT_LE(lower_bound(sc, candidates).value(), optimum);
    }
    SCOPED_TRACE("slow but on a few legs, seed " + std::to_string(seed));
    const Scenario sc = slow_but_on_a_few_legs(6, seed);
    EXPECT_LE(lower_bound(sc).value(), optimum_longest(sc));
  }
}

// Tasks on a circle around the depot, symmetric legs proportional to the
// distance: the tour of the circle in order is optimal and the 1-tree
// bound reaches it. With service times, service[t] is added to every leg
// into task t.
Scenario circle(int tasks, const std::vector<int>& slowness, const std::vector<int>& service = {}) {
  const int m = static_cast<int>(slowness.size());
  const int nodes = tasks + 2 * m;
  std::vector<Point> at(static_cast<std::size_t>(nodes), Point{0.0, -1000.0});
  for (int t = 0; t < tasks; ++t) {
    const double a = 2 * std::numbers::pi * t / tasks;
    at[static_cast<std::size_t>(t)] = {1000.0 * std::sin(a), -1000.0 * std::cos(a) + 1.0};
  }
  ScenarioData data;
  data.nb_tasks = tasks;
  data.nb_machines = m;
  for (int k = 0; k < m; ++k) {
    Matrix<int> table(nodes, nodes);
    for (int i = 0; i < nodes; ++i)
      for (int j = 0; j < nodes; ++j) {
        const Point p = at[static_cast<std::size_t>(i)], q = at[static_cast<std::size_t>(j)];
        table(i, j) = slowness[static_cast<std::size_t>(k)] *
                      static_cast<int>(std::lround(std::hypot(p.x - q.x, p.y - q.y)));
        if (j < tasks && !service.empty() && i != j)
          table(i, j) += service[static_cast<std::size_t>(j)];
      }
    data.legs.push_back(flat(table));
  }
  return Scenario::from_data(std::move(data));
}

TEST(LowerBoundStrength, HeldKarpMeetsTheTourAndSharesItBySpeed) {
  // One machine: the bound is the tour itself.
  const Scenario one = circle(9, {1});
  const int tour = optimum_longest(one);
  EXPECT_EQ(lower_bound(one).held_karp, tour);

  // Two machines, one twice as slow on every leg: of the tour's work the
  // fast one can do at most L, the slow one L / 2, so L >= 2/3 of the tour,
  // where dividing by the number of machines would give only half of it.
  const Scenario two = circle(9, {1, 2});
  const int optimum = optimum_longest(two);
  const LowerBound lb = lower_bound(two);
  EXPECT_GE(lb.held_karp, 2 * tour / 3 - 1);
  EXPECT_LE(lb.held_karp, optimum);
}

// A service time is flown on the way into a task, so an edge's two legs
// differ by its ends' service times, and the cheaper of the two (the
// undirected edge) would drop the larger one. The bound prices each leg at
// half of both ends' (potentials that cancel along every route).
TEST(LowerBoundStrength, ServiceTimesCountInFull) {
  // One machine, a service time of its own at every task: the bound is
  // still the tour.
  const Scenario served = circle(9, {1}, {0, 300, 40, 500, 10, 250, 90, 400, 60});
  EXPECT_EQ(lower_bound(served).held_karp, optimum_longest(served));

  // Geographic fleets (a wind, 30 s at every task): at least this share of
  // the optimum, where the edges at the cheaper leg and the machines shared
  // out at their least ratio of legs (about 1, the short legs being mostly
  // service) gave 90 to 95 % for one machine and 44 to 70 % for the fleet
  // whose slowest machine alone takes the restricted tasks.
  struct Case {
    std::string name;
    int tasks;
    Fleet fleet;
    double share;
  };
  const std::vector<Case> cases = {
      {"one machine", 7, {{12.0}, {false}, {}, 0}, 0.97},
      {"three speeds, restricted tasks only the slowest takes",
       7,
       {{8.0, 14.0, 18.0}, {false, false, true}, {3, 0, 0}, 3},
       0.75},
  };
  for (const Case& c : cases)
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(c.name + ", seed " + std::to_string(seed));
      const Scenario sc = geographic(c.tasks, c.fleet, seed);
      const int optimum = optimum_longest(sc);
      const std::int64_t bound = lower_bound(sc).value();
      EXPECT_GE(static_cast<double>(bound), c.share * optimum);
      EXPECT_LE(bound, optimum);
    }
}

TEST(LowerBoundStrength, RoundTripsPassThroughTasksOnly) {
  // Missions leave the legs into a start and out of an end at 0 (no route
  // flies them): the way out to a task may not go through the end, nor the
  // way back through the start.
  const int tasks = 2, nodes = tasks + 2;  // tasks 0, 1; start 2; end 3
  Matrix<int> table(nodes, nodes, 0);
  const auto leg = [&](int i, int j) -> int& { return table(i, j); };
  leg(2, 0) = 40;  // start -> 0
  leg(0, 3) = 40;  // 0 -> end
  leg(2, 1) = 5;   // start -> 1
  leg(1, 3) = 5;   // 1 -> end
  leg(0, 1) = leg(1, 0) = 40;
  const Scenario sc = Scenario::from_matrix(tasks, 1, flat(table));
  EXPECT_EQ(lower_bound(sc).round_trip, 80);
  EXPECT_LE(lower_bound(sc).value(), optimum_longest(sc));
}

TEST(LowerBoundStrength, NegativeLegsGiveNoBound) {
  std::vector<int> table(16, 5);
  table[1] = -3;
  const LowerBound lb = lower_bound(Scenario::from_matrix(2, 1, table));
  EXPECT_EQ(lb.value(), 0);
}

// The 1-trees of the ascent's steps: on candidate edges a tree is never
// cheaper than on all edges at the same penalties, and it is as cheap once
// the candidates hold the full tree's edges, or every edge. Random symmetric
// graphs with missing edges and joins, random penalties.
TEST(LowerBoundCandidateTrees, NeverBelowTheFullTreeAndEqualWhenTheyHoldIt) {
  std::mt19937 gen(7);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int nodes = 6 + round;
    TourGraph g;
    g.nodes = nodes;
    g.cost = Matrix<long long>(nodes, nodes, kNoEdge);
    g.joined.assign(static_cast<std::size_t>(nodes), -1);
    std::uniform_int_distribution<long long> cost(1, 1000);
    std::bernoulli_distribution missing(0.2);
    for (int i = 0; i < nodes; ++i)
      for (int j = i + 1; j < nodes; ++j)
        if (j == i + 1 || !missing(gen)) g.cost(i, j) = g.cost(j, i) = cost(gen);
    // Two joins between the last nodes, as between machines' ends and starts.
    for (const auto& [a, b] : {std::pair{nodes - 1, nodes - 2}, std::pair{nodes - 3, nodes - 4}}) {
      g.joined[static_cast<std::size_t>(a)] = b;
      g.joined[static_cast<std::size_t>(b)] = a;
    }
    DenseTree dense(g);
    CandidateTree few(g, 2), all(g, nodes);
    std::vector<int> excess(static_cast<std::size_t>(nodes));
    std::uniform_int_distribution<long long> penalty(-300, 300);
    for (int draw = 0; draw < 5; ++draw) {
      std::vector<long long> pi(static_cast<std::size_t>(nodes));
      for (long long& p : pi) p = draw == 0 ? 0 : penalty(gen);
      const std::optional<long long> full = dense.solve(pi, excess);
      ASSERT_TRUE(full.has_value());
      EXPECT_EQ(all.solve(pi, excess), full);
      const std::optional<long long> some = few.solve(pi, excess);
      if (some) {
        EXPECT_GE(*some, *full);
      }
      few.add_tree(dense);
      EXPECT_EQ(few.solve(pi, excess), full);
    }
  }
}

}  // namespace
}  // namespace uav::strong
