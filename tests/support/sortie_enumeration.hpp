#pragma once
// Every split of a fixed task order into sorties, enumerated (2^(n-1) cuts,
// with or without a ferry flight first and last), for checking the split and
// the searches that use it.

#include <algorithm>
#include <random>
#include <vector>

#include "scenario/scenario.hpp"
#include "sorties/sortie_data.hpp"

namespace uav::testing {

// Random sortie data for machine k: turnaround 0 to 40, endurance 60 to
// max_endurance, and either landing at its start (at_start) or a base of its
// own with random legs of 1 to 100 to and from every task and the depots.
inline MachineSorties random_base(const Scenario& sc, int k, std::mt19937& gen, bool at_start,
                                  int max_endurance) {
  std::uniform_int_distribution<int> leg(1, 100);
  MachineSorties ms;
  ms.turnaround = std::uniform_int_distribution<int>(0, 40)(gen);
  ms.endurance = std::uniform_int_distribution<int>(60, max_endurance)(gen);
  if (at_start) {
    ms.base_to_end = sc.leg(k, sc.start_node(k), sc.end_node(k));
    return ms;
  }
  ms.own_base = true;
  for (int t = 0; t < sc.nb_tasks(); ++t) {
    ms.from_base.push_back(leg(gen));
    ms.to_base.push_back(leg(gen));
  }
  ms.start_to_base = leg(gen);
  ms.base_to_end = leg(gen);
  return ms;
}

struct Enumerated {
  long long duration = -1;  // -1: no split within the endurance
  int sorties = 0;
};

// Every split: a cut after any task but the last lands at the base, a ferry
// flight may come first (start to base) and last (base to end). The least
// duration, then the fewest sorties.
inline Enumerated enumerate_splits(const Scenario& sc, int k, const MachineSorties& ms,
                                   const std::vector<int>& order) {
  const int n = static_cast<int>(order.size());
  const int start = sc.start_node(k), end = sc.end_node(k);
  Enumerated best;
  for (int lead = 0; lead < 2; ++lead) {
    for (int trail = 0; trail < 2; ++trail) {
      if (n == 0 && lead != trail) continue;  // a lone ferry ends nowhere
      for (unsigned cuts = 0; cuts < (n == 0 ? 1U : 1U << (n - 1)); ++cuts) {
        std::vector<long long> flights;
        if (lead) flights.push_back(ms.start_to_base);
        if (n == 0 && !lead) flights.push_back(sc.leg(k, start, end));
        int begin = 0;
        for (int q = 0; q < n; ++q) {
          if (q + 1 < n && ((cuts >> q) & 1U) == 0) continue;
          const bool first = begin == 0 && !lead;
          const bool last = q + 1 == n && !trail;
          long long d = first ? sc.leg(k, start, order[static_cast<std::size_t>(begin)])
                              : leg_from_base(sc, k, ms, order[static_cast<std::size_t>(begin)]);
          for (int i = begin; i < q; ++i)
            d += sc.leg(k, order[static_cast<std::size_t>(i)],
                        order[static_cast<std::size_t>(i + 1)]);
          const int t = order[static_cast<std::size_t>(q)];
          d += last ? sc.leg(k, t, end) : leg_to_base(sc, k, ms, t);
          flights.push_back(d);
          begin = q + 1;
        }
        if (trail) flights.push_back(ms.base_to_end);
        if (std::any_of(flights.begin(), flights.end(),
                        [&](long long f) { return f > ms.endurance; }))
          continue;
        long long total = static_cast<long long>(flights.size() - 1) * ms.turnaround;
        for (const long long f : flights) total += f;
        const int count = static_cast<int>(flights.size());
        if (best.duration < 0 || total < best.duration ||
            (total == best.duration && count < best.sorties))
          best = Enumerated{total, count};
      }
    }
  }
  return best;
}

// One sortie of machine k recomputed from the legs: from the start (the
// first) or the base, through its tasks, to the end (the last) or the base.
inline long long sortie_time(const Scenario& sc, int k, const MachineSorties& ms,
                             const std::vector<int>& tasks, bool first, bool last) {
  if (tasks.empty()) {
    if (first && last) return sc.leg(k, sc.start_node(k), sc.end_node(k));
    return first ? ms.start_to_base : ms.base_to_end;
  }
  long long d =
      first ? sc.leg(k, sc.start_node(k), tasks.front()) : leg_from_base(sc, k, ms, tasks.front());
  for (std::size_t q = 1; q < tasks.size(); ++q) d += sc.leg(k, tasks[q - 1], tasks[q]);
  return d +
         (last ? sc.leg(k, tasks.back(), sc.end_node(k)) : leg_to_base(sc, k, ms, tasks.back()));
}

}  // namespace uav::testing
