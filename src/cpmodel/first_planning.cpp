#include "cpmodel/first_planning.hpp"

#include <cassert>
#include <utility>
#include <vector>

#include "insertion/insertion.hpp"
#include "plans/leximin.hpp"
#include "plans/planning.hpp"

namespace uav {

namespace {

std::size_t at(int i) {
  return static_cast<std::size_t>(i);
}

// Makes the first move of a single task, to another place on its route or
// on another one within the capacities, that improves the planning in the
// leximin order; false when no move does.
bool move_one_task(const ModelData& d, Plans& plans, std::vector<int>& dur) {
  const Scenario& sc = *d.sc;
  for (int k = 0; k < d.m; ++k) {
    for (std::size_t i = 1; i + 1 < plans[at(k)].size(); ++i) {
      const int t = plans[at(k)][i];
      Plan without = plans[at(k)];
      without.erase(without.begin() + static_cast<long>(i));
      // Within the model's range of durations, as every sum of its legs.
      const int reduced = dur[at(k)] - static_cast<int>(cost_of_task(sc, t, plans[at(k)], k));
      assert(reduced == route_duration(sc, k, without));
      for (int k2 = 0; k2 < d.m; ++k2) {
        if (k2 != k && !fits(d, plans[at(k2)], t, k2)) continue;
        const Plan& r2 = k2 == k ? without : plans[at(k2)];
        const int base = k2 == k ? reduced : dur[at(k2)];
        for (int p = 1; p < static_cast<int>(r2.size()); ++p) {
          std::vector<int> cand = dur;
          cand[at(k)] = reduced;
          cand[at(k2)] = base + static_cast<int>(insertion_cost(sc, k2, t, r2, p));
          if (leximin_less(cand, dur)) {
            Plan target = insert_at_position(t, r2, p);
            if (k2 != k) plans[at(k)] = std::move(without);
            plans[at(k2)] = std::move(target);
            dur = std::move(cand);
            return true;
          }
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
  if (d.sorties != nullptr) return sortie_insertion_planning(d);
  const Scenario& sc = *d.sc;
  Plans plans(at(d.m));
  std::vector<int> dur(at(d.m));
  for (int k = 0; k < d.m; ++k) {
    plans[at(k)] = {d.start_node(k), d.end_node(k)};
    dur[at(k)] = d.leg(k, d.start_node(k), d.end_node(k));
  }
  std::vector<char> placed(at(d.n), 0);
  struct Place {
    int length = -1;  // route duration after insertion; -1: none
    int delta = 0;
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
        const BestInsertion b = best_insertion(sc, t, plans[at(k)], k);
        const int delta = static_cast<int>(b.delta);
        const int length = dur[at(k)] + delta;
        if (best.length < 0 || length < best.length ||
            (length == best.length && delta < best.delta))
          best = Place{length, delta, k, b.position};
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
