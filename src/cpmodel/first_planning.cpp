#include "cpmodel/first_planning.hpp"

#include <cassert>
#include <cstdint>
#include <utility>
#include <vector>

#include "insertion/insertion.hpp"
#include "plans/leximin.hpp"
#include "plans/planning.hpp"
#include "run/solution.hpp"

namespace uav {

namespace {

std::size_t at(int i) {
  return static_cast<std::size_t>(i);
}

// The duration of machine k's route r (of duration dur) with task t
// inserted at position p: the legs' change for a machine without an
// endurance, the best split of the new order for one with an endurance
// (kNoSplit when none keeps every sortie within it; a split has no
// insertion delta to add up).
std::int64_t duration_with(const ModelData& d, int k, const Plan& r, std::int64_t dur, int t,
                           int p) {
  const MachineSorties* sorties = d.sorties_of(k);
  if (sorties == nullptr) return dur + insertion_cost(*d.sc, k, t, r, p);
  return route_duration(*d.sc, k, insert_at_position(t, r, p), sorties);
}

// The duration of machine k's route without its task at position i, given
// as without.
std::int64_t duration_without(const ModelData& d, int k, const Plan& route, std::int64_t dur,
                              std::size_t i, const Plan& without) {
  const MachineSorties* sorties = d.sorties_of(k);
  if (sorties != nullptr) return route_duration(*d.sc, k, without, sorties);
  const std::int64_t reduced = dur - cost_of_task(*d.sc, route[i], route, k);
  assert(reduced == route_duration(*d.sc, k, without));
  return reduced;
}

// Makes the first move of a single task, to another place on its route or
// on another one within the capacities, that improves the planning in the
// leximin order; false when no move does.
bool move_one_task(const ModelData& d, Plans& plans, CostVector& dur) {
  for (int k = 0; k < d.m; ++k) {
    for (std::size_t i = 1; i + 1 < plans[at(k)].size(); ++i) {
      const int t = plans[at(k)][i];
      Plan without = plans[at(k)];
      without.erase(without.begin() + static_cast<long>(i));
      const std::int64_t reduced = duration_without(d, k, plans[at(k)], dur[at(k)], i, without);
      for (int k2 = 0; k2 < d.m; ++k2) {
        if (k2 != k && !fits(d, plans[at(k2)], t, k2)) continue;
        const Plan& r2 = k2 == k ? without : plans[at(k2)];
        const std::int64_t base = k2 == k ? reduced : dur[at(k2)];
        for (int p = 1; p < static_cast<int>(r2.size()); ++p) {
          CostVector cand = dur;
          cand[at(k)] = reduced;
          cand[at(k2)] = duration_with(d, k2, r2, base, t, p);
          if (cand[at(k2)] == kNoSplit || !leximin_less(cand, dur)) continue;
          Plan target = insert_at_position(t, r2, p);
          if (k2 != k) plans[at(k)] = std::move(without);
          plans[at(k2)] = std::move(target);
          dur = std::move(cand);
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

bool fits(const ModelData& d, const Plan& plan, int t, int k) {
  const int kind = d.task_kind[at(t)];
  if (kind != 0 && kind != 1) return true;
  const std::vector<int>& cap = kind == 0 ? d.kind0_capacity : d.second_capacity;
  int c = 0;
  for (std::size_t i = 1; i + 1 < plan.size(); ++i) c += d.task_kind[at(plan[i])] == kind ? 1 : 0;
  return c < cap[at(k)];
}

Plans insertion_planning(const ModelData& d) {
  const Scenario& sc = *d.sc;
  Plans plans(at(d.m));
  CostVector dur(at(d.m));
  for (int k = 0; k < d.m; ++k) {
    plans[at(k)] = {d.start_node(k), d.end_node(k)};
    dur[at(k)] = route_duration(sc, k, plans[at(k)], d.sorties_of(k));
  }
  std::vector<char> placed(at(d.n), 0);
  struct Place {
    std::int64_t length = -1;  // route duration after insertion; -1: none
    std::int64_t delta = 0;
    int machine = 0;
    int position = 0;
  };
  for (int step = 0; step < d.n; ++step) {
    Place worst;
    int worst_task = -1;
    for (int t = 0; t < d.n; ++t) {
      if (placed[at(t)]) continue;
      Place best;
      for (int k = 0; k < d.m; ++k) {
        if (!fits(d, plans[at(k)], t, k)) continue;
        // The first position of the shortest route after insertion (on one
        // route, the smallest increase).
        for (int p = 1; p < static_cast<int>(plans[at(k)].size()); ++p) {
          const std::int64_t l = duration_with(d, k, plans[at(k)], dur[at(k)], t, p);
          if (l == kNoSplit) continue;
          const std::int64_t delta = l - dur[at(k)];
          if (best.length < 0 || l < best.length || (l == best.length && delta < best.delta))
            best = Place{l, delta, k, p};
        }
      }
      if (best.length < 0) return {};
      if (worst_task < 0 || best.length > worst.length) {
        worst = best;
        worst_task = t;
      }
    }
    Plan& r = plans[at(worst.machine)];
    r = insert_at_position(worst_task, r, worst.position);
    dur[at(worst.machine)] = worst.length;
    placed[at(worst_task)] = 1;
  }
  // Then the first improving move, again and again from the first task.
  while (move_one_task(d, plans, dur)) {
  }
  return plans;
}

}  // namespace uav
