/*
 * Perturbs a planning by taking a small group of tasks out of it and inserting them again one at a
 * time. ruin collects the tasks in scratch.removed and takes them out through remove_at, which
 * keeps durations, loads and stamps current; recreate and recreate_near share put_back, which
 * draws an order, gathers candidate places into a Place and commits the best with insert_task.
 * Frozen routes are passed over when places are sought. A false result leaves the planning
 * incomplete, with the unplaced tasks still in the caller's list.
 */
#include "strong/ruin_recreate.hpp"

#include <algorithm>
#include <climits>
#include <string>

#include "utils/failure.hpp"

namespace uav::strong {

namespace {

constexpr int kAverageRemoved = 10;
constexpr int kMaxString = 10;
constexpr int kSeedDraws = 16;

// A linear scan. It gives route.size() when t is absent, so callers pass the route that machine_of
// names for t.
int position_of(const std::vector<int>& route, int t) {
  return static_cast<int>(std::find(route.begin(), route.end(), t) - route.begin());
}

void remove_string(const Context& cx, Routes& r, int k, int first, int len,
                   std::vector<int>& removed) {
  std::vector<int>& route = r.route[static_cast<std::size_t>(k)];
  // The tasks are noted before any is removed, because the removals shift the route.
  for (int q = 0; q < len; ++q)
    removed.push_back(route[static_cast<std::size_t>(first) + static_cast<std::size_t>(q)]);
  // The index stays at first: each removal moves the next task of the string into that slot.
  for (int q = 0; q < len; ++q) remove_at(cx, r, k, first);
}

}  // namespace

void ruin(const Context& cx, Routes& r, Random& random, RuinScratch& s) {
  s.removed.clear();
  if (cx.nb_tasks == 0) return;
  // A quarter of the tasks, held between 2 and 10 and never above the number there is: 20 tasks
  // give 5, 200 give 10, and a single task gives 1.
  const int average = std::min(cx.nb_tasks, std::clamp(cx.nb_tasks / 4, 2, kAverageRemoved));
  const int longest = r.longest();
  const std::vector<int>& lr = r.route[static_cast<std::size_t>(longest)];
  const int in_longest = static_cast<int>(lr.size()) - 2;

  // Of the 20 values, 0 to 2 remove scattered tasks, 3 to 6 remove tasks of the longest route, and
  // the rest cut strings. When the longest route is empty, 3 to 6 cut strings too.
  const int kind = random.below(20);
  if (kind < 3) {
    // Random tasks anywhere.
    const int count = 1 + random.below(average);
    for (int q = 0; q < count; ++q) {
      const int t = random.below(cx.nb_tasks);
      const int k = r.machine_of[static_cast<std::size_t>(t)];
      // A task drawn a second time is already out (k < 0) and is skipped, so fewer than count
      // tasks may leave.
      if (k < 0 || r.is_frozen(k)) continue;
      s.removed.push_back(t);
      remove_at(cx, r, k, position_of(r.route[static_cast<std::size_t>(k)], t));
    }
    return;
  }
  if (in_longest > 0 && kind < 7) {
    // Random tasks out of the longest route.
    const int count = 1 + random.below(std::min(in_longest, average));
    for (int q = 0; q < count; ++q) {
      // The size is read again because each removal shortens the route; count is at most
      // in_longest, so a task is left for every draw.
      const int size = static_cast<int>(r.route[static_cast<std::size_t>(longest)].size()) - 2;
      const int p = 1 + random.below(size);
      s.removed.push_back(r.route[static_cast<std::size_t>(longest)][static_cast<std::size_t>(p)]);
      remove_at(cx, r, longest, p);
    }
    return;
  }

  // Strings around a seed, a task of an open route when a few draws find one.
  int seed = 0;
  if (in_longest > 0 && random.below(2) == 0) {
    seed = lr[1 + static_cast<std::size_t>(random.below(in_longest))];
  } else {
    seed = random.below(cx.nb_tasks);
    // A task in no route counts as not frozen, so it can remain the seed.
    const auto frozen = [&r](int t) {
      const int k = r.machine_of[static_cast<std::size_t>(t)];
      return k >= 0 && r.is_frozen(k);
    };
    // The draws are bounded, so the seed may still lie in a frozen route. The loop below then
    // skips that route but still cuts around the seed's neighbours.
    for (int draw = 0; draw < kSeedDraws && frozen(seed); ++draw) seed = random.below(cx.nb_tasks);
  }
  const int max_len = std::max(1, std::min(kMaxString, cx.nb_tasks / std::max(1, cx.nb_machines)));
  // With 50 tasks and 4 machines, average is 10 and max_len is 10 (50 / 4 = 12, capped), so
  // max_strings is 40 / 11 - 1, about 2.6, and 1 to 3 strings are cut.
  const double max_strings = 4.0 * average / (1.0 + max_len) - 1.0;
  const int strings = 1 + static_cast<int>(random.unit() * std::max(2.0, max_strings));
  s.ruined.assign(static_cast<std::size_t>(cx.nb_machines), 0);
  int done = 0;
  const std::vector<int>& near = cx.neighbours[static_cast<std::size_t>(seed)];
  // Step 0 is the seed itself, then come its neighbours, nearest first. The list is finite, so the
  // loop can end with fewer strings than drawn.
  for (std::size_t q = 0; q <= near.size() && done < strings; ++q) {
    const int c = q == 0 ? seed : near[q - 1];
    const int k = r.machine_of[static_cast<std::size_t>(c)];
    // ruined limits each route to one string, which spreads the removals over adjacent routes.
    if (k < 0 || r.is_frozen(k) || s.ruined[static_cast<std::size_t>(k)]) continue;
    const std::vector<int>& route = r.route[static_cast<std::size_t>(k)];
    const int size = static_cast<int>(route.size()) - 2;
    const int len = 1 + random.below(std::min(size, max_len));
    const int pc = position_of(route, c);
    // first is limited so that the string contains c and stays within the tasks. With size 8, pc 2
    // and len 4, lo is 1 and hi is 2: the string covers indices 1 to 4 or 2 to 5.
    const int lo = std::max(1, pc - len + 1);
    const int hi = std::min(pc, size - len + 1);
    const int first = lo + random.below(hi - lo + 1);
    remove_string(cx, r, k, first, len, s.removed);
    s.ruined[static_cast<std::size_t>(k)] = 1;
    ++done;
  }
}

namespace {

// Draws the order in which removed tasks go back: random, far from the
// depots first or near first.
void order_tasks(const Context& cx, Random& random, std::vector<int>& tasks) {
  // Four values in ten shuffle, four put far tasks first and two put near tasks first.
  const int order = random.below(10);
  if (order < 4) {
    for (std::size_t i = tasks.size(); i > 1; --i)
      std::swap(tasks[i - 1], tasks[static_cast<std::size_t>(random.below(static_cast<int>(i)))]);
  } else {
    const bool far_first = order < 8;
    // Being stable, the sort leaves tasks of equal round trip in the order in which they were
    // removed.
    std::stable_sort(tasks.begin(), tasks.end(), [&cx, far_first](int a, int b) {
      const Duration da = cx.round_trip[static_cast<std::size_t>(a)];
      const Duration db = cx.round_trip[static_cast<std::size_t>(b)];
      return far_first ? da > db : da < db;
    });
  }
}

// The best place found so far for one task; its key:
// (max(new duration, threshold), delta), least first.
struct Place {
  int k = -1;
  int p = -1;
  Duration delta = 0;
  Duration level = INT64_MAX;

  void offer(int machine, int at, Duration d, Duration change, Duration threshold) noexcept {
    // With threshold 100, 60 + 30 and 70 + 20 both have level 100, so the smaller change, 20,
    // wins. Above it, 80 + 24 = 104 beats 95 + 10 = 105 despite the larger change.
    const Duration l = std::max(d + change, threshold);
    if (l < level || (l == level && change < delta)) {
      level = l;
      k = machine;
      p = at;
      delta = change;
    }
  }
};

// Task t between route[p - 1] and route[p] of machine k, which flies one flight.
inline Duration added(const Context& cx, int k, const std::vector<int>& route, int t,
                      std::size_t p) noexcept {
  return static_cast<Duration>(cx.leg(k, route[p - 1], t)) + cx.leg(k, t, route[p]) -
         cx.leg(k, route[p - 1], route[p]);
}

// Every place of machine k's route, each skipped with probability `skip`.
void scan_route(const Context& cx, const Routes& r, Random& random, int k, int t,
                Duration threshold, double skip, std::vector<int>& trial, Place& best) {
  const std::vector<int>& route = r.route[static_cast<std::size_t>(k)];
  const Duration d = r.duration[static_cast<std::size_t>(k)];
  const bool sorties = cx.sorties(k) != nullptr;
  // Index 0 is the start node, so places run from 1 to size - 1; an empty route still has one,
  // between start and end.
  for (std::size_t p = 1; p < route.size(); ++p) {
    // Nothing is drawn when skip is 0, so a pass without blinks does not advance the random
    // sequence.
    if (skip > 0.0 && random.unit() < skip) continue;
    Duration delta = 0;
    if (sorties) {
      trial.assign(route.begin(), route.end());
      trial.insert(trial.begin() + static_cast<std::ptrdiff_t>(p), t);
      const Duration nd = route_duration(cx.sc, k, trial, cx.sorties(k));
      // kNoSplit is a marker, not a duration, so it must not enter the subtraction below.
      if (nd == kNoSplit) continue;
      delta = nd - d;
    } else {
      delta = added(cx, k, route, t, p);
    }
    best.offer(k, static_cast<int>(p), d, delta, threshold);
  }
}

// The places of the long routes (near[k]) beside t's near tasks and at
// their ends, each skipped with probability `skip`.
void scan_near(const Context& cx, const Routes& r, Random& random, int t, Duration threshold,
               double skip, const RuinScratch& s, Place& best) {
  // Near routes belong to machines of a single flight, so the leg change from added is the whole
  // change of duration and no split is evaluated.
  const auto consider = [&](int k, std::size_t p) {
    if (skip > 0.0 && random.unit() < skip) return;
    const std::vector<int>& route = r.route[static_cast<std::size_t>(k)];
    best.offer(k, static_cast<int>(p), r.duration[static_cast<std::size_t>(k)],
               added(cx, k, route, t, p), threshold);
  };
  const auto open = [&](int k) {
    return s.near[static_cast<std::size_t>(k)] && !r.is_frozen(k) && has_room(cx, r, k, t);
  };
  for (int k = 0; k < cx.nb_machines; ++k) {
    if (!open(k)) continue;
    consider(k, 1);
    consider(k, r.route[static_cast<std::size_t>(k)].size() - 1);
  }
  const std::vector<int>& tables = cx.sc.table_representatives();
  // A short leg in one table says nothing about another, so each table's lists are used only for
  // routes flown with that table.
  for (std::size_t q = 0; q < tables.size(); ++q) {
    const auto in_table = [&](int k) {
      // k is tested first because a listed task may itself still be removed, with machine_of at
      // -1.
      return k >= 0 && cx.table_of[static_cast<std::size_t>(k)] == static_cast<int>(q) && open(k);
    };
    for (const int u : cx.in_near(tables[q], t)) {  // u -> t is short: after u
      const int k = r.machine_of[static_cast<std::size_t>(u)];
      if (in_table(k))
        consider(k, static_cast<std::size_t>(s.position[static_cast<std::size_t>(u)]) + 1);
    }
    // A place between u and v can be reached from both lists. It is then offered twice with
    // separate blinks, which does not change the choice, as an equal offer never replaces the
    // best.
    for (const int v : cx.out_near(tables[q], t)) {  // t -> v is short: before v
      const int k = r.machine_of[static_cast<std::size_t>(v)];
      if (in_table(k))
        consider(k, static_cast<std::size_t>(s.position[static_cast<std::size_t>(v)]));
    }
  }
}

void index_route(const Routes& r, int k, std::size_t from, RuinScratch& s) {
  const std::vector<int>& route = r.route[static_cast<std::size_t>(k)];
  // Tasks before from have not moved, so after an insertion only the tail is renumbered. Start and
  // end nodes have no entry in position.
  for (std::size_t i = std::max<std::size_t>(from, 1); i + 1 < route.size(); ++i)
    s.position[static_cast<std::size_t>(route[i])] = static_cast<int>(i);
}

// recreate (near: null) or recreate_near.
bool put_back(const Context& cx, Routes& r, Random& random, std::vector<int>& tasks,
              Duration threshold, double blink, std::vector<int>& trial, RuinScratch* near) {
  order_tasks(cx, random, tasks);
  bool any_near = false;
  if (near) {
    near->near.assign(static_cast<std::size_t>(cx.nb_machines), 0);
    // Old entries are not cleared; position is read only for tasks whose route is marked near, and
    // those routes are indexed below.
    near->position.resize(static_cast<std::size_t>(cx.nb_tasks));
    for (int k = 0; k < cx.nb_machines; ++k) {
      // The marks are set once per call. With granularity 24 a route needs at least 49 tasks, and
      // one that grows past that during the call is still scanned in full.
      const bool is_near =
          cx.granular && cx.sorties(k) == nullptr && !r.is_frozen(k) &&
          static_cast<int>(r.route[static_cast<std::size_t>(k)].size()) - 2 > near_from(cx);
      near->near[static_cast<std::size_t>(k)] = is_near ? 1 : 0;
      any_near = any_near || is_near;
      if (is_near) index_route(r, k, 1, *near);
    }
  }
  for (std::size_t q = 0; q < tasks.size(); ++q) {
    const int t = tasks[q];
    Place best;
    bool room = false;
    // The second pass runs only when the first found no place; it has neither blinks nor lists, so
    // a place missed by chance is found there.
    for (int pass = 0; pass < 2 && best.k < 0; ++pass) {
      const double skip = pass == 0 ? blink : 0.0;
      // The lists are tried once, with the blinks; then every place.
      const bool lists = any_near && pass == 0;
      for (int k = 0; k < cx.nb_machines; ++k) {
        if (r.is_frozen(k) || !has_room(cx, r, k, t)) continue;
        // room records that an open machine has capacity left. It separates the two failures
        // below: no capacity throws, while capacity without a route that can be flown returns
        // false.
        room = true;
        if (lists && near->near[static_cast<std::size_t>(k)]) continue;
        scan_route(cx, r, random, k, t, threshold, skip, trial, best);
      }
      if (lists) scan_near(cx, r, random, t, threshold, skip, *near, best);
    }
    if (best.k < 0 && !room)
      throw GeneralFailure("no machine can take task " + std::to_string(t) +
                           " (its kind's capacities are used up)");
    if (best.k < 0) {
      // The first q tasks are already in routes, so they are dropped from the list, which leaves t
      // at its front.
      tasks.erase(tasks.begin(), tasks.begin() + static_cast<std::ptrdiff_t>(q));
      return false;
    }
    insert_task(cx, r, best.k, t, best.p, best.delta);
    // Without this, later tasks would be placed beside outdated indices, as everything from best.p
    // on has shifted by one.
    if (any_near && near->near[static_cast<std::size_t>(best.k)])
      index_route(r, best.k, static_cast<std::size_t>(best.p), *near);
  }
  tasks.clear();
  return true;
}

}  // namespace

bool recreate(const Context& cx, Routes& r, Random& random, std::vector<int>& tasks,
              Duration threshold, double blink, std::vector<int>& trial) {
  return put_back(cx, r, random, tasks, threshold, blink, trial, nullptr);
}

bool recreate_near(const Context& cx, Routes& r, Random& random, std::vector<int>& tasks,
                   Duration threshold, double blink, RuinScratch& scratch) {
  // tasks may be scratch.removed itself, since put_back writes only the trial, near and position
  // members of the scratch.
  return put_back(cx, r, random, tasks, threshold, blink, scratch.trial, &scratch);
}

}  // namespace uav::strong
