#pragma once
// Small fleets flying sorties for the tests of the exact solvers: tables of
// machines at different speeds (asymmetric legs, restricted tasks, a route
// that ends away from its start), endurances from the tables, and the
// leximin optimum by brute force over every assignment, every order and
// every split (sortie_enumeration.hpp), within the restricted capacities.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "scenario/scenario.hpp"
#include "scenario/scenario_data.hpp"
#include "sorties/sortie_data.hpp"
#include "support/sortie_enumeration.hpp"

namespace uav::testing {

inline constexpr int kSortieService = 20;

// Tasks and depots at random points in a square of 1000; machine k flies at
// speed[k] under a drift that makes every leg northwards dearer than its way
// back (asymmetric, the triangle inequality kept), rounded up, the service
// time added on reaching a task. Every machine ends where it starts but the
// last when open_last (its end elsewhere); the first `restricted` tasks are
// restricted, and every machine may take one of them but the last (the
// slowest, in the callers' lists), which may take none.
inline Scenario drifting_fleet(int tasks, const std::vector<double>& speed, unsigned seed,
                               int restricted = 0, bool open_last = false) {
  const int machines = static_cast<int>(speed.size());
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> coord(0.0, 1000.0);
  const int n = tasks + 2 * machines;
  std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
  for (int v = 0; v < tasks + machines; ++v) {
    x[static_cast<std::size_t>(v)] = coord(gen);
    y[static_cast<std::size_t>(v)] = coord(gen);
  }
  for (int k = 0; k < machines; ++k) {
    const auto end = static_cast<std::size_t>(tasks + machines + k);
    const auto start = static_cast<std::size_t>(tasks + k);
    const bool open = open_last && k + 1 == machines;
    x[end] = open ? coord(gen) : x[start];
    y[end] = open ? coord(gen) : y[start];
  }
  ScenarioData data;
  data.nb_tasks = tasks;
  data.nb_machines = machines;
  for (int k = 0; k < machines; ++k) {
    std::vector<int> table(static_cast<std::size_t>(n * n), 0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const auto ui = static_cast<std::size_t>(i), uj = static_cast<std::size_t>(j);
        const double d = std::hypot(x[ui] - x[uj], y[ui] - y[uj]);
        if (i == j || d == 0.0) continue;
        const double drifted = d + 0.3 * (y[uj] - y[ui]);
        table[static_cast<std::size_t>(i * n + j)] =
            static_cast<int>(std::ceil(drifted / speed[static_cast<std::size_t>(k)])) +
            (j < tasks ? kSortieService : 0);
      }
    data.legs.push_back(std::move(table));
  }
  data.task_kind.assign(static_cast<std::size_t>(tasks), kFreeKind);
  for (int t = 0; t < restricted && t < tasks; ++t)
    data.task_kind[static_cast<std::size_t>(t)] = kRestrictedKind;
  data.kind0_capacity.assign(static_cast<std::size_t>(machines), 1);
  data.kind0_capacity.back() = 0;
  return Scenario::from_data(std::move(data));
}

// Independent random legs in [5, 100] for the first machine, every later
// machine's legs those of one 3/2 times slower than the one before:
// asymmetric, no triangle inequality.
inline Scenario random_fleet(int tasks, int machines, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> leg(5, 100);
  const int n = tasks + 2 * machines;
  ScenarioData data;
  data.nb_tasks = tasks;
  data.nb_machines = machines;
  std::vector<int> table(static_cast<std::size_t>(n * n), 0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j) table[static_cast<std::size_t>(i * n + j)] = leg(gen);
  for (int k = 0; k < machines; ++k) {
    data.legs.push_back(table);
    for (int& v : table) v = v * 3 / 2;
  }
  data.task_kind.assign(static_cast<std::size_t>(tasks), kFreeKind);
  return Scenario::from_data(std::move(data));
}

// Every machine landing at its start, its endurance `factor` times its
// longest way start -> task -> base or end.
inline FleetSorties at_start(const Scenario& sc, double factor, int turnaround) {
  FleetSorties fleet;
  for (int k = 0; k < sc.nb_machines(); ++k) {
    const int start = sc.start_node(k), end = sc.end_node(k);
    int longest = sc.leg(k, start, end);
    for (int t = 0; t < sc.nb_tasks(); ++t)
      longest =
          std::max(longest, sc.leg(k, start, t) + std::max(sc.leg(k, t, start), sc.leg(k, t, end)));
    MachineSorties ms;
    ms.endurance = static_cast<int>(factor * longest);
    ms.turnaround = turnaround;
    ms.base_to_end = sc.leg(k, start, end);
    fleet.machines.emplace_back(std::move(ms));
  }
  return fleet;
}

// The first machine with a base of its own (random legs to and from it,
// endurance 160, turnaround 15), the second without an endurance.
inline FleetSorties own_base_beside_one_flight(const Scenario& sc, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> leg(5, 60);
  MachineSorties ms;
  ms.own_base = true;
  ms.turnaround = 15;
  for (int t = 0; t < sc.nb_tasks(); ++t) {
    ms.from_base.push_back(leg(gen) + kSortieService);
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

// Machine k's duration flying `order`, recomputed from the legs: the sum of
// its legs without an endurance, else its best split by enumeration (-1:
// none within the endurance).
inline long long flown(const Scenario& sc, const FleetSorties& fleet, int k,
                       const std::vector<int>& order) {
  if (const MachineSorties* ms = fleet.of(k)) return enumerate_splits(sc, k, *ms, order).duration;
  long long d = 0;
  int at = sc.start_node(k);
  for (const int t : order) {
    d += sc.leg(k, at, t);
    at = t;
  }
  return d + sc.leg(k, at, sc.end_node(k));
}

// Whether machine k's best split of order flies more sorties than the fewest
// that any split of it within the endurance flies.
inline bool more_sorties_than_fewest(const Scenario& sc, const FleetSorties& fleet, int k,
                                     const std::vector<int>& order) {
  const MachineSorties* ms = fleet.of(k);
  if (ms == nullptr) return false;
  MachineSorties heavy = *ms;  // the turnaround dwarfs every leg: the fewest sorties win
  heavy.turnaround = 1 << 24;
  return enumerate_splits(sc, k, *ms, order).sorties >
         enumerate_splits(sc, k, heavy, order).sorties;
}

// Every assignment of the tasks to the machines within the restricted
// capacities, every order of each machine's tasks, every split: the
// leximin-least durations, sorted longest first (empty: no planning).
inline std::vector<std::int64_t> brute_force(const Scenario& sc, const FleetSorties& fleet) {
  const int n = sc.nb_tasks();
  const int m = sc.nb_machines();
  std::vector<std::vector<long long>> best(static_cast<std::size_t>(m));
  for (int k = 0; k < m; ++k) {
    best[static_cast<std::size_t>(k)].assign(std::size_t{1} << n, -1);
    for (int mask = 0; mask < (1 << n); ++mask) {
      std::vector<int> order;
      int restricted = 0;
      for (int t = 0; t < n; ++t)
        if (mask & (1 << t)) {
          order.push_back(t);
          restricted += sc.task_kind()[static_cast<std::size_t>(t)] == kRestrictedKind ? 1 : 0;
        }
      if (restricted > sc.kind0_capacity()[static_cast<std::size_t>(k)]) continue;
      long long& b = best[static_cast<std::size_t>(k)][static_cast<std::size_t>(mask)];
      do {
        const long long d = flown(sc, fleet, k, order);
        if (d >= 0 && (b < 0 || d < b)) b = d;
      } while (std::next_permutation(order.begin(), order.end()));
    }
  }
  std::vector<std::int64_t> optimum;
  std::vector<int> machine(static_cast<std::size_t>(n), 0);
  for (;;) {
    std::vector<int> mask(static_cast<std::size_t>(m), 0);
    for (int t = 0; t < n; ++t)
      mask[static_cast<std::size_t>(machine[static_cast<std::size_t>(t)])] |= 1 << t;
    std::vector<std::int64_t> d;
    for (int k = 0; k < m; ++k) {
      const long long b = best[static_cast<std::size_t>(k)]
                              [static_cast<std::size_t>(mask[static_cast<std::size_t>(k)])];
      if (b < 0) break;
      d.push_back(b);
    }
    if (static_cast<int>(d.size()) == m) {
      std::sort(d.begin(), d.end(), std::greater<>());
      if (optimum.empty() || d < optimum) optimum = d;
    }
    int t = 0;
    while (t < n && ++machine[static_cast<std::size_t>(t)] == m)
      machine[static_cast<std::size_t>(t++)] = 0;
    if (t == n) break;
  }
  return optimum;
}

}  // namespace uav::testing
