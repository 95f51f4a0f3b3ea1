#include "strong/ruin_recreate.hpp"

#include <algorithm>
#include <climits>
#include <string>

#include "utils/failure.hpp"

namespace uav::strong {

namespace {

constexpr int kAverageRemoved = 10;
constexpr int kMaxString = 10;

int position_of(const std::vector<int>& route, int t) {
  return static_cast<int>(std::find(route.begin(), route.end(), t) - route.begin());
}

void remove_string(const Context& cx, Routes& r, int k, int first, int len,
                   std::vector<int>& removed) {
  std::vector<int>& route = r.route[static_cast<std::size_t>(k)];
  for (int q = 0; q < len; ++q)
    removed.push_back(route[static_cast<std::size_t>(first) + static_cast<std::size_t>(q)]);
  for (int q = 0; q < len; ++q) remove_at(cx, r, k, first);
}

}  // namespace

void ruin(const Context& cx, Routes& r, Random& random, RuinScratch& s) {
  s.removed.clear();
  if (cx.nb_tasks == 0) return;
  const int average = std::min(cx.nb_tasks, std::clamp(cx.nb_tasks / 4, 2, kAverageRemoved));
  const int longest = r.longest();
  const std::vector<int>& lr = r.route[static_cast<std::size_t>(longest)];
  const int in_longest = static_cast<int>(lr.size()) - 2;

  const int kind = random.below(20);
  if (kind < 3) {
    // Random tasks anywhere.
    const int count = 1 + random.below(average);
    for (int q = 0; q < count; ++q) {
      const int t = random.below(cx.nb_tasks);
      const int k = r.machine_of[static_cast<std::size_t>(t)];
      if (k < 0) continue;
      s.removed.push_back(t);
      remove_at(cx, r, k, position_of(r.route[static_cast<std::size_t>(k)], t));
    }
    return;
  }
  if (in_longest > 0 && kind < 7) {
    // Random tasks out of the longest route.
    const int count = 1 + random.below(std::min(in_longest, average));
    for (int q = 0; q < count; ++q) {
      const int size = static_cast<int>(r.route[static_cast<std::size_t>(longest)].size()) - 2;
      const int p = 1 + random.below(size);
      s.removed.push_back(r.route[static_cast<std::size_t>(longest)][static_cast<std::size_t>(p)]);
      remove_at(cx, r, longest, p);
    }
    return;
  }

  // Strings around a seed.
  const int seed = in_longest > 0 && random.below(2) == 0
                       ? lr[1 + static_cast<std::size_t>(random.below(in_longest))]
                       : random.below(cx.nb_tasks);
  const int max_len = std::max(1, std::min(kMaxString, cx.nb_tasks / std::max(1, cx.nb_machines)));
  const double max_strings = 4.0 * average / (1.0 + max_len) - 1.0;
  const int strings = 1 + static_cast<int>(random.unit() * std::max(2.0, max_strings));
  s.ruined.assign(static_cast<std::size_t>(cx.nb_machines), 0);
  int done = 0;
  const std::vector<int>& near = cx.neighbours[static_cast<std::size_t>(seed)];
  for (std::size_t q = 0; q <= near.size() && done < strings; ++q) {
    const int c = q == 0 ? seed : near[q - 1];
    const int k = r.machine_of[static_cast<std::size_t>(c)];
    if (k < 0 || s.ruined[static_cast<std::size_t>(k)]) continue;
    const std::vector<int>& route = r.route[static_cast<std::size_t>(k)];
    const int size = static_cast<int>(route.size()) - 2;
    const int len = 1 + random.below(std::min(size, max_len));
    const int pc = position_of(route, c);
    const int lo = std::max(1, pc - len + 1);
    const int hi = std::min(pc, size - len + 1);
    const int first = lo + random.below(hi - lo + 1);
    remove_string(cx, r, k, first, len, s.removed);
    s.ruined[static_cast<std::size_t>(k)] = 1;
    ++done;
  }
}

bool recreate(const Context& cx, Routes& r, Random& random, std::vector<int>& tasks,
              Duration threshold, double blink, std::vector<int>& trial) {
  const int order = random.below(10);
  if (order < 4) {
    for (std::size_t i = tasks.size(); i > 1; --i)
      std::swap(tasks[i - 1], tasks[static_cast<std::size_t>(random.below(static_cast<int>(i)))]);
  } else {
    const bool far_first = order < 8;
    std::stable_sort(tasks.begin(), tasks.end(), [&cx, far_first](int a, int b) {
      const Duration da = cx.round_trip[static_cast<std::size_t>(a)];
      const Duration db = cx.round_trip[static_cast<std::size_t>(b)];
      return far_first ? da > db : da < db;
    });
  }
  for (std::size_t q = 0; q < tasks.size(); ++q) {
    const int t = tasks[q];
    int best_k = -1, best_p = -1;
    Duration best_delta = 0;
    bool room = false;
    // The place's key: (max(new duration, threshold), delta), least first.
    Duration best_level = INT64_MAX;
    for (int pass = 0; pass < 2 && best_k < 0; ++pass) {
      const double skip = pass == 0 ? blink : 0.0;
      for (int k = 0; k < cx.nb_machines; ++k) {
        if (!has_room(cx, r, k, t)) continue;
        room = true;
        const std::vector<int>& route = r.route[static_cast<std::size_t>(k)];
        const Duration d = r.duration[static_cast<std::size_t>(k)];
        const bool sorties = cx.sorties(k) != nullptr;
        for (std::size_t p = 1; p < route.size(); ++p) {
          if (skip > 0.0 && random.unit() < skip) continue;
          Duration delta = 0;
          if (sorties) {
            trial.assign(route.begin(), route.end());
            trial.insert(trial.begin() + static_cast<std::ptrdiff_t>(p), t);
            const Duration nd = route_duration(cx.sc, k, trial, cx.sorties(k));
            if (nd == kNoSplit) continue;
            delta = nd - d;
          } else {
            delta = static_cast<Duration>(cx.leg(k, route[p - 1], t)) + cx.leg(k, t, route[p]) -
                    cx.leg(k, route[p - 1], route[p]);
          }
          const Duration level = std::max(d + delta, threshold);
          if (level < best_level || (level == best_level && delta < best_delta)) {
            best_level = level;
            best_k = k;
            best_p = static_cast<int>(p);
            best_delta = delta;
          }
        }
      }
    }
    if (best_k < 0 && !room)
      throw GeneralFailure("no machine can take task " + std::to_string(t) +
                           " (its kind's capacities are used up)");
    if (best_k < 0) {
      tasks.erase(tasks.begin(), tasks.begin() + static_cast<std::ptrdiff_t>(q));
      return false;
    }
    insert_task(cx, r, best_k, t, best_p, best_delta);
  }
  tasks.clear();
  return true;
}

}  // namespace uav::strong
