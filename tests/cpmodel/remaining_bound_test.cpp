// The bound on what the machines still open can do never fails a node that a
// planning within the durations' limits passes through: small random cases,
// against enumeration of every planning.

#include "cpmodel/remaining_bound.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <gecode/int.hh>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cpmodel/model_data.hpp"
#include "scenario/scenario.hpp"

namespace uav {
namespace {

using namespace Gecode;
using V = std::vector<int>;

// Legs in [lo, hi], with the service time of the task reached added, one
// table shared by the machines or one per machine (as if they flew at
// different speeds). Every start differs from its end: open routes.
Scenario random_scenario(std::mt19937& rng, int n, int m, bool per_machine, int service) {
  const int nodes = n + 2 * m;
  ScenarioData d;
  d.nb_tasks = n;
  d.nb_machines = m;
  d.legs.resize(per_machine ? static_cast<std::size_t>(m) : 1);
  std::uniform_int_distribution<int> leg(1, 60);
  for (auto& table : d.legs) {
    table.resize(static_cast<std::size_t>(nodes * nodes));
    for (int i = 0; i < nodes; ++i)
      for (int j = 0; j < nodes; ++j)
        table[static_cast<std::size_t>(i * nodes + j)] =
            i == j ? 0 : leg(rng) + (j < n ? service : 0);
  }
  return Scenario::from_data(std::move(d));
}

// The state of a search: machine 0's route so far (closed: it has ended),
// the machines each task may go to, and each machine's largest duration.
struct State {
  V prefix;
  bool closed = false;
  std::vector<V> allowed;  // by task
  V limit;                 // by machine
  V incumbent;             // durations sorted non-increasingly, or empty
};

class Space1 : public Space {
 public:
  IntVarArray succ, machine, duration;
  Space1(int nodes, int m) : succ(*this, nodes, 0, nodes - 1), machine(*this, nodes, 0, m - 1) {
    duration = IntVarArray(*this, m, 0, 1 << 20);
  }
  Space1(Space1& s) : Space(s) {
    succ.update(*this, s.succ);
    machine.update(*this, s.machine);
    duration.update(*this, s.duration);
  }
  Space* copy() override { return new Space1(*this); }
};

// Whether the bound fails the node.
bool bound_fails(const std::shared_ptr<const ModelData>& data, const State& st) {
  const NodeNumbering nodes = data->numbering();
  Space1 s(data->nodes, data->m);
  int at = nodes.start(0);
  for (int t : st.prefix) {
    rel(s, s.succ[at], IRT_EQ, t);
    at = t;
  }
  if (st.closed) rel(s, s.succ[at], IRT_EQ, nodes.end(0));
  for (int t = 0; t < data->n; ++t)
    dom(s, s.machine[t], IntSet(IntArgs(st.allowed[static_cast<std::size_t>(t)])));
  for (int k = 0; k < data->m; ++k)
    rel(s, s.duration[k], IRT_LQ, st.limit[static_cast<std::size_t>(k)]);
  // Without an incumbent, either none given or one without a planning yet.
  std::shared_ptr<Incumbent> incumbent;
  if (!st.incumbent.empty() || st.prefix.size() % 2 == 0) incumbent = std::make_shared<Incumbent>();
  if (!st.incumbent.empty()) incumbent->offer(st.incumbent);
  remaining_machines_bound(s, IntVarArgs(s.succ), IntVarArgs(s.machine), IntVarArgs(s.duration),
                           incumbent, data);
  return s.status() == SS_FAILED;
}

// The leximin-best durations (sorted non-increasingly) of the plannings
// through the state within the limits, empty when there is none: every
// order of the tasks left, cut into the machines' routes by separators.
V best_planning(const Scenario& sc, const State& st) {
  V best;
  const int n = sc.nb_tasks();
  const int m = sc.nb_machines();
  V items;
  for (int t = 0; t < n; ++t)
    if (std::find(st.prefix.begin(), st.prefix.end(), t) == st.prefix.end()) items.push_back(t);
  for (int k = 1; k < m; ++k) items.push_back(-1);
  std::sort(items.begin(), items.end());
  do {
    std::vector<V> routes(static_cast<std::size_t>(m));
    routes[0] = st.prefix;
    int k = 0;
    bool ok = true;
    for (int x : items) {
      if (x < 0) {
        ++k;
        continue;
      }
      if (k == 0 && st.closed) ok = false;
      const V& a = st.allowed[static_cast<std::size_t>(x)];
      if (std::find(a.begin(), a.end(), k) == a.end()) ok = false;
      routes[static_cast<std::size_t>(k)].push_back(x);
    }
    std::vector<int> durations;
    for (int j = 0; j < m && ok; ++j) {
      int node = sc.start_node(j);
      long long d = 0;
      for (int t : routes[static_cast<std::size_t>(j)]) {
        d += sc.leg(j, node, t);
        node = t;
      }
      d += sc.leg(j, node, sc.end_node(j));
      ok = d <= st.limit[static_cast<std::size_t>(j)];
      durations.push_back(static_cast<int>(d));
    }
    std::sort(durations.begin(), durations.end(), std::greater<>());
    if (ok && (best.empty() || durations < best)) best = durations;
  } while (std::next_permutation(items.begin(), items.end()));
  return best;
}

// Whether a planning through the state within the limits is strictly
// better than the incumbent in the leximin order.
bool planning_exists(const Scenario& sc, const State& st) {
  const V best = best_planning(sc, st);
  return !best.empty() && (st.incumbent.empty() || best < st.incumbent);
}

TEST(RemainingMachinesBound, FailsOnlyNodesThatNoPlanningWithinTheLimitsPasses) {
  struct Case {
    const char* name;
    int n, m;
    bool per_machine;
    int service;
    bool restricted;
    bool incumbent;  // a planning to beat in the leximin order
  };
  const std::vector<Case> cases = {
      {"one table, 2 machines", 5, 2, false, 0, false, false},
      {"one table with service times, 3 machines", 5, 3, false, 40, false, false},
      {"a table per machine, 2 machines", 6, 2, true, 30, false, false},
      {"a table per machine, restricted tasks, 3 machines", 5, 3, true, 40, true, false},
      {"one table, an incumbent, 3 machines", 5, 3, false, 40, false, true},
      {"a table per machine, an incumbent, 2 machines", 6, 2, true, 30, false, true},
      {"restricted tasks, an incumbent, 4 machines", 5, 4, true, 30, true, true},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fails = 0;
    int feasible = 0;
    for (int trial = 0; trial < 150; ++trial) {
      const Scenario sc = random_scenario(rng, c.n, c.m, c.per_machine, c.service);
      const V kinds(static_cast<std::size_t>(c.n), 2);
      const V caps(static_cast<std::size_t>(c.m), c.n);
      auto data = ModelData::make(kinds, caps, caps, CostMatrices(sc));
      State st;
      V order(static_cast<std::size_t>(c.n));
      for (int t = 0; t < c.n; ++t) order[static_cast<std::size_t>(t)] = t;
      std::shuffle(order.begin(), order.end(), rng);
      st.prefix.assign(order.begin(), order.begin() + static_cast<long>(rng() % 3));
      st.closed = rng() % 3 == 0;
      for (int t = 0; t < c.n; ++t) {
        V a;
        for (int k = 0; k < c.m; ++k)
          if (!c.restricted || k == 0 || rng() % 3 != 0) a.push_back(k);
        // A task on machine 0's route goes to machine 0.
        if (std::find(st.prefix.begin(), st.prefix.end(), t) != st.prefix.end()) a = {0};
        st.allowed.push_back(a);
      }
      std::uniform_int_distribution<int> limit(30 + c.service, 120 + 3 * c.service);
      for (int k = 0; k < c.m; ++k) st.limit.push_back(limit(rng));
      if (c.incumbent) {
        // The best planning through the state, as the incumbent (nothing
        // beats it) or one second longer in one route (the best beats it);
        // without one, durations near the limits.
        st.incumbent = best_planning(sc, st);
        if (!st.incumbent.empty() && rng() % 2 == 0) st.incumbent[rng() % st.incumbent.size()] += 1;
        for (int k = 0; st.incumbent.empty() && k < c.m; ++k)
          st.incumbent.push_back(st.limit[static_cast<std::size_t>(k)] - 3);
        std::sort(st.incumbent.begin(), st.incumbent.end(), std::greater<>());
      }
      const bool exists = planning_exists(sc, st);
      const bool fails_here = bound_fails(data, st);
      feasible += exists ? 1 : 0;
      fails += fails_here ? 1 : 0;
      if (exists) {
        EXPECT_FALSE(fails_here) << "trial " << trial;
      }
    }
    // Cases where the bound never fires, or nothing is feasible, show little.
    EXPECT_GT(fails, 0);
    EXPECT_GT(feasible, 0);
  }
}

// Two groups of three close tasks, far from each other; machine 0 takes
// nothing, machine 1 must fly all six from a start near the first group.
// Every task has a cheap leg in and out, and a walk may go round the first
// group twice, so only the walks that remember their neighbourhoods see
// that the route must cross to the second group: within 50 s the node
// fails, within 110 s (a route of 106 s) it does not.
TEST(RemainingMachinesBound, SeesThatARouteMustLeaveAGroupOfCloseTasks) {
  constexpr int n = 6;
  constexpr int m = 2;
  constexpr int nodes = n + 2 * m;
  ScenarioData d;
  d.nb_tasks = n;
  d.nb_machines = m;
  d.legs.assign(1, std::vector<int>(static_cast<std::size_t>(nodes * nodes), 100));
  const auto leg = [&](int from, int to) -> int& {
    return d.legs[0][static_cast<std::size_t>(from * nodes + to)];
  };
  const auto group = [](int task) { return task / 3; };
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b)
      if (a != b && group(a) == group(b)) leg(a, b) = 1;
    leg(a, n + 2 * m - 1) = 1;  // to machine 1's end
  }
  leg(n + 1, 0) = 1;  // machine 1's start to the first group
  for (int i = 0; i < nodes; ++i) leg(i, i) = 0;
  const Scenario sc = Scenario::from_data(std::move(d));
  const V kinds(static_cast<std::size_t>(n), 2);
  const V caps(static_cast<std::size_t>(m), n);
  const auto data = ModelData::make(kinds, caps, caps, CostMatrices(sc));
  struct Case {
    int limit;
    bool fails;
  };
  for (const Case& c : {Case{50, true}, Case{105, true}, Case{106, false}, Case{110, false}}) {
    SCOPED_TRACE(c.limit);
    State st;
    st.closed = true;  // machine 0's route is empty and complete
    st.allowed.assign(static_cast<std::size_t>(n), V{0, 1});
    st.limit = {1000, c.limit};
    EXPECT_EQ(planning_exists(sc, st), !c.fails);
    EXPECT_EQ(bound_fails(data, st), c.fails);
  }
}

}  // namespace
}  // namespace uav
