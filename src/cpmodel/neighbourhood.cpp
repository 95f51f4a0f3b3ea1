/*
 * Picks the tasks to free by drawing a size and a kind, with the focused route moving down the
 * ranking as idle restarts add up. The routes kind returns its own capped sample; if that is
 * empty, or there is one machine, control falls through to the nearest kind. The other two kinds
 * order all tasks and free the first few. Routes and durations must have the same length, at least
 * one, since ranks index both.
 */
#include "cpmodel/neighbourhood.hpp"

#include <algorithm>
#include <numeric>

namespace uav {

namespace {
constexpr int kRoutesCap = 10;
std::size_t at(int i) {
  return static_cast<std::size_t>(i);
}
}  // namespace

std::vector<int> machines_by_rank(const std::vector<int>& durations) {
  std::vector<int> by_rank(durations.size());
  std::iota(by_rank.begin(), by_rank.end(), 0);
  std::stable_sort(by_rank.begin(), by_rank.end(),
                   [&](int a, int b) { return durations[at(a)] > durations[at(b)]; });
  return by_rank;
}

int focus_rank(unsigned long idle, int nb_machines) {
  // With 4 machines there are 3 ranks: idle 0 to 7 gives rank 0, 8 to 15 rank 1, 16 to 23 rank 2,
  // and 24 returns to rank 0.
  const int ranks = std::max(1, nb_machines - 1);
  return static_cast<int>((idle / kFocusRestarts) % static_cast<unsigned long>(ranks));
}

Neighbourhood choose_neighbourhood(const NeighbourhoodInput& in, const Draw& draw) {
  const int n = in.nb_tasks;
  const int m = static_cast<int>(in.routes.size());
  const int level = in.level;
  Neighbourhood out;
  const int base = 3 + static_cast<int>(draw(6U));
  if (base >= n) {
    out.whole = true;
    return out;
  }
  // Two more tasks per level of restarts without improvement.
  const int size = std::min(base + 2 * level, n - 1);
  const std::vector<int> by_rank = machines_by_rank(in.durations);
  const int rank = focus_rank(in.idle, m);
  const int focus = by_rank[at(rank)];
  const std::vector<int>& on_focus = in.routes[at(focus)];

  // Kind 0, routes: the focused route's tasks and a partner's; kind 1,
  // nearest; kind 2, random.
  const unsigned kind = draw(3U);
  std::vector<int>& freed = out.freed;
  if (kind == 0 && m >= 2) {
    freed = on_focus;
    // The longest route with any other; a lower route with the shortest or
    // one below it.
    int partner = by_rank.back();
    // Rank is at most m - 2 here, so the shortest route is never the focused one. With m = 5 and
    // rank 1, draw(3) leads to ranks 2 to 4.
    if (rank == 0)
      partner = by_rank[1 + draw(static_cast<unsigned>(m - 1))];
    else if (rank + 2 < m && draw(2U) == 0)
      partner = by_rank[at(rank + 1 + static_cast<int>(draw(static_cast<unsigned>(m - rank - 1))))];
    const std::vector<int>& p = in.routes[at(partner)];
    freed.insert(freed.end(), p.begin(), p.end());
    if (m >= 4 && level >= 2) {
      const int third = static_cast<int>(draw(static_cast<unsigned>(m)));
      // A repeated route would put its tasks in freed twice, so such a draw adds nothing.
      if (third != focus && third != partner) {
        const std::vector<int>& t = in.routes[at(third)];
        freed.insert(freed.end(), t.begin(), t.end());
      }
    }
    // Below the longest route, at most kRoutesCap tasks plus two per level,
    // drawn at random: the search then works on fewer, chosen tasks.
    const int cap = rank == 0 ? n - 1 : std::min(kRoutesCap + 2 * level, n - 1);
    // Each place takes a random task from those not yet placed, so the first cap entries are a
    // random sample without repeats.
    for (int i = 0; i < cap && i < static_cast<int>(freed.size()); ++i)
      std::swap(freed[at(i)],
                freed[at(i + static_cast<int>(draw(static_cast<unsigned>(freed.size()) -
                                                   static_cast<unsigned>(i))))]);
    if (static_cast<int>(freed.size()) > cap) freed.resize(at(cap));
    if (!freed.empty()) return out;
  }
  std::vector<int> order(at(n));
  std::iota(order.begin(), order.end(), 0);
  if (kind != 2) {
    const int seed = rank == 0 || on_focus.empty()
                         ? static_cast<int>(draw(static_cast<unsigned>(n)))
                         : on_focus[draw(static_cast<unsigned>(on_focus.size()))];
    // The value -1 sorts the seed ahead of even a task at distance 0.
    auto closeness = [&](int t) { return t == seed ? -1 : in.distance(seed, t); };
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return closeness(a) < closeness(b); });
  } else {
    for (int i = 0; i < size; ++i)
      std::swap(order[at(i)], order[at(i + static_cast<int>(draw(static_cast<unsigned>(n - i))))]);
  }
  freed.assign(order.begin(), order.begin() + size);
  return out;
}

}  // namespace uav
