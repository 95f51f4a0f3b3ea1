// The large neighbourhood search's first planning when machines fly sorties
// (first_planning.hpp): the same insertion and moves of single tasks, every
// place costed by the route's duration after it, the best split for a machine
// with an endurance (a split has no insertion delta to add up).

#include <cstdint>
#include <utility>
#include <vector>

#include "cpmodel/first_planning.hpp"
#include "insertion/insertion.hpp"
#include "plans/leximin.hpp"
#include "run/solution.hpp"

namespace uav {

namespace {

std::size_t at(int i) {
  return static_cast<std::size_t>(i);
}

std::int64_t length(const ModelData& d, int k, const Plan& route) {
  return route_duration(*d.sc, k, route, d.sorties_of(k));
}

// The first move of a single task, to another place on its route or on
// another one within the capacities, that improves the planning in the
// leximin order; false when none does.
bool move_one_task(const ModelData& d, Plans& plans, CostVector& dur) {
  for (int k = 0; k < d.m; ++k) {
    for (std::size_t i = 1; i + 1 < plans[at(k)].size(); ++i) {
      const int t = plans[at(k)][i];
      Plan without = plans[at(k)];
      without.erase(without.begin() + static_cast<long>(i));
      const std::int64_t reduced = length(d, k, without);
      for (int k2 = 0; k2 < d.m; ++k2) {
        if (k2 != k && !fits(d, plans[at(k2)], t, k2)) continue;
        const Plan& r2 = k2 == k ? without : plans[at(k2)];
        for (int p = 1; p < static_cast<int>(r2.size()); ++p) {
          Plan target = insert_at_position(t, r2, p);
          CostVector cand = dur;
          cand[at(k)] = reduced;
          cand[at(k2)] = length(d, k2, target);
          if (cand[at(k2)] == kNoSplit || !leximin_less(cand, dur)) continue;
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

Plans sortie_insertion_planning(const ModelData& d) {
  Plans plans(at(d.m));
  CostVector dur(at(d.m));
  for (int k = 0; k < d.m; ++k) {
    plans[at(k)] = {d.start_node(k), d.end_node(k)};
    dur[at(k)] = length(d, k, plans[at(k)]);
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
        for (int p = 1; p < static_cast<int>(plans[at(k)].size()); ++p) {
          const std::int64_t l = length(d, k, insert_at_position(t, plans[at(k)], p));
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
  while (move_one_task(d, plans, dur)) {
  }
  return plans;
}

}  // namespace uav
