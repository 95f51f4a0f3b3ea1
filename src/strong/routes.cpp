/*
 * Derives the search's read-only tables from a scenario and keeps a working planning consistent
 * while tasks move between routes. The Context constructor ranks neighbours once; the edit
 * functions then change a route together with its duration, loads, machine_of and stamps. Those
 * stamps all come from one counter, clock, which is advanced before it is written, so that
 * comparing two of them tells which event came later. Plannings start in empty_routes, may be
 * merged by splice_routes, and can be recomputed from scratch and compared by check_routes.
 */
#include "strong/routes.hpp"

#include <algorithm>
#include <cassert>
#include <climits>
#include <functional>
#include <numeric>
#include <string>
#include <utility>

#include "plans/leximin.hpp"
#include "utils/failure.hpp"

namespace uav::strong {

namespace {

// Tasks whose columns are read together: a block of rows' entries is a few
// cache lines, so that a column is gathered without striding the table.
constexpr int kColumnBlock = 64;

// Columns a0 .. a0 + width - 1 of the task rows of machine k's table:
// column[c * n + b] = leg(k, b, a0 + c) for the tasks b < n.
void read_columns(const Scenario& sc, int k, int n, int a0, int width, std::vector<int>& column) {
  const auto nu = static_cast<std::size_t>(n);
  // The buffer is reused from block to block; the last block may be narrower, and then only its
  // first width * n entries are meaningful.
  column.resize(static_cast<std::size_t>(width) * nu);
  for (int b = 0; b < n; ++b) {
    const int* row = sc.row(k, b) + a0;
    for (int c = 0; c < width; ++c)
      column[static_cast<std::size_t>(c) * nu + static_cast<std::size_t>(b)] = row[c];
  }
}

// The `keep` tasks b != skip of least value(b), nearest first, ties by
// number, into out; one pass, keeping the best so far in order.
template <class Value>
void nearest(int n, int skip, std::size_t keep, const Value& value,
             std::vector<std::pair<Duration, int>>& best, int* out) {
  best.clear();
  for (int b = 0; b < n; ++b) {
    if (b == skip) continue;
    // With keep = 2 and best = {(5, 0), (7, 3)}, task 4 at value 7 is turned away, while at value
    // 6 it goes to index 1 and pushes out (7, 3).
    const Duration v = value(b);
    // b grows: an equal value after the kept ones is behind them.
    if (best.size() == keep && !(v < best.back().first)) continue;
    // upper_bound lands behind equal values, which is what leaves ties in order of task number;
    // lower_bound would reverse them.
    const auto at = std::upper_bound(best.begin(), best.end(), v,
                                     [](Duration x, const auto& e) { return x < e.first; });
    if (best.size() == keep) {
      // The offset is taken before pop_back because `at` may point to the very element that is
      // dropped, which would invalidate it.
      const auto offset = at - best.begin();
      best.pop_back();
      best.insert(best.begin() + offset, {v, b});
    } else {
      best.insert(at, {v, b});
    }
  }
  // Callers cap keep at n - 1, the number of tasks other than skip, so every one of the keep slots
  // of out is filled.
  for (std::size_t q = 0; q < best.size(); ++q) out[q] = best[q].second;
}

}  // namespace

Context::Context(const Scenario& scenario, const FleetSorties* fleet_)
    : sc(scenario),
      fleet(fleet_),
      nb_tasks(scenario.nb_tasks()),
      nb_machines(scenario.nb_machines()),
      nodes(scenario.numbering()),
      kind(scenario.task_kind()),
      capacity0(scenario.kind0_capacity()),
      capacity1(scenario.second_capacity()) {
  const auto n = static_cast<std::size_t>(nb_tasks);

  // INT64_MAX is the neutral start of the minimum taken over the machines below.
  round_trip.assign(n, INT64_MAX);
  for (int k = 0; k < nb_machines; ++k) {
    // Row start(k) holds the legs out of the start node in one run; the leg back is read
    // separately because legs are not symmetric.
    const int* out_of_start = sc.row(k, start(k));
    for (int t = 0; t < nb_tasks; ++t)
      round_trip[static_cast<std::size_t>(t)] =
          std::min(round_trip[static_cast<std::size_t>(t)],
                   static_cast<Duration>(out_of_start[t]) + leg(k, t, end(k)));
  }

  // Per task, the nearest by the cheapest round trip over the tables (machines
  // of one table give the same round trips: one of each is enough).
  const std::vector<int>& tables = scenario.table_representatives();
  // n is unsigned, so n - 1 would wrap for a scenario without tasks. With a single task keep is 0,
  // and nearest then skips that task before it looks at best.
  const std::size_t keep = std::min<std::size_t>(n > 0 ? n - 1 : 0, kNeighbours);
  std::vector<int> flat(n * keep);
  std::vector<std::vector<int>> columns(tables.size());
  std::vector<std::pair<Duration, int>> best;
  // Going from a to b reads along a row, but coming back reads down a column, hence the blocks.
  // 150 tasks make blocks at 0, 64 and 128, of widths 64, 64 and 22.
  for (int a0 = 0; a0 < nb_tasks; a0 += kColumnBlock) {
    const int width = std::min(kColumnBlock, nb_tasks - a0);
    for (std::size_t q = 0; q < tables.size(); ++q)
      read_columns(sc, tables[q], nb_tasks, a0, width, columns[q]);
    for (int c = 0; c < width; ++c) {
      const int a = a0 + c;
      // Both legs must come from the same table, as one machine flies both. Tables giving 10 + 30
      // and 25 + 12 make a trip of 37, not 10 + 12 = 22.
      const auto trip = [&](int b) {
        Duration d = INT64_MAX;
        for (std::size_t q = 0; q < tables.size(); ++q)
          d = std::min(
              d, static_cast<Duration>(sc.row(tables[q], a)[b]) +
                     columns[q][static_cast<std::size_t>(c) * n + static_cast<std::size_t>(b)]);
        return d;
      };
      nearest(nb_tasks, a, keep, trip, best, flat.data() + static_cast<std::size_t>(a) * keep);
    }
  }
  neighbours.resize(n);
  for (std::size_t a = 0; a < n; ++a)
    neighbours[a].assign(flat.begin() + static_cast<std::ptrdiff_t>(a * keep),
                         flat.begin() + static_cast<std::ptrdiff_t>((a + 1) * keep));

  // Machines that share a table share its storage, so comparing data pointers is enough. The value
  // stored is an index into the representatives, not a machine number, and it selects the block of
  // near_out and near_in.
  table_of.assign(static_cast<std::size_t>(nb_machines), 0);
  for (int k = 0; k < nb_machines; ++k)
    for (std::size_t q = 0; q < tables.size(); ++q)
      if (scenario.table(k).data() == scenario.table(tables[q]).data())
        table_of[static_cast<std::size_t>(k)] = static_cast<int>(q);
  if (nb_tasks > kGranularFrom) make_granular();
}

// Can be called again with another size: the granularity and both lists are replaced together,
// which matters because near() computes its offsets from granularity.
void Context::make_granular(int size) {
  granular = true;
  granularity = std::min(size, std::max(0, nb_tasks - 1));
  const auto n = static_cast<std::size_t>(nb_tasks);
  const auto g = static_cast<std::size_t>(granularity);
  const std::vector<int>& tables = sc.table_representatives();
  near_out.assign(tables.size() * n * g, 0);
  near_in.assign(tables.size() * n * g, 0);
  // With at most one task the lists stay empty, and out_near and in_near return empty spans.
  if (g == 0) return;
  std::vector<int> column;
  std::vector<std::pair<Duration, int>> best;
  for (std::size_t q = 0; q < tables.size(); ++q) {
    const int k = tables[q];
    // Start of task a's list for table q. For 3 tasks and g = 2, table 1 and task 2 start at (1 *
    // 3 + 2) * 2 = 10.
    const auto list = [&](std::vector<int>& lists, int a) {
      return lists.data() + (q * n + static_cast<std::size_t>(a)) * g;
    };
    for (int a = 0; a < nb_tasks; ++a) {
      const int* row = sc.row(k, a);
      // Legs out of a lie along its row, so no gathering is needed here; the legs into a task,
      // further down, are a column and go through read_columns.
      nearest(
          nb_tasks, a, g, [row](int b) { return Duration{row[b]}; }, best, list(near_out, a));
    }
    for (int a0 = 0; a0 < nb_tasks; a0 += kColumnBlock) {
      const int width = std::min(kColumnBlock, nb_tasks - a0);
      read_columns(sc, k, nb_tasks, a0, width, column);
      for (int c = 0; c < width; ++c) {
        const int* into = column.data() + static_cast<std::size_t>(c) * n;
        nearest(
            nb_tasks, a0 + c, g, [into](int b) { return Duration{into[b]}; }, best,
            list(near_in, a0 + c));
      }
    }
  }
}

// The strict comparison keeps the first of equal routes. When every route is frozen the result is
// 0, the same as when route 0 is the longest.
int Routes::longest() const noexcept {
  int k = -1;
  for (std::size_t i = 0; i < duration.size(); ++i)
    if (!is_frozen(static_cast<int>(i)) &&
        (k < 0 || duration[i] > duration[static_cast<std::size_t>(k)]))
      k = static_cast<int>(i);
  return std::max(k, 0);
}

Duration Routes::total() const noexcept {
  // An empty frozen vector means that all routes are open; otherwise it has one entry per machine,
  // indexed like duration.
  if (frozen.empty()) return std::accumulate(duration.begin(), duration.end(), Duration{0});
  Duration sum = 0;
  for (std::size_t i = 0; i < duration.size(); ++i)
    if (frozen[i] == 0) sum += duration[i];
  return sum;
}

Routes splice_routes(const Context& cx, std::span<const Routes* const> from) {
  const auto m = static_cast<std::size_t>(cx.nb_machines);
  assert(from.size() == m);
  // Starting from a full copy of from[0] means that only routes taken from another planning have
  // to be copied over below.
  Routes r = *from[0];
  r.frozen.clear();
  for (std::size_t k = 0; k < m; ++k) {
    const Routes& s = *from[k];
    // The plannings' clocks have advanced independently. The result must start from the largest,
    // or a later change could get a stamp lower than one copied here.
    r.clock = std::max(r.clock, s.clock);
    if (from[k] == from[0]) continue;
    r.route[k] = s.route[k];
    r.duration[k] = s.duration[k];
    r.load0[k] = s.load0[k];
    r.load1[k] = s.load1[k];
    r.changed_at[k] = s.changed_at[k];
    r.optimised_at[k] = s.optimised_at[k];
    for (std::size_t i = 1; i + 1 < s.route[k].size(); ++i) {
      const auto t = static_cast<std::size_t>(s.route[k][i]);
      // Tasks of routes kept from from[0] already have the right machine; a task that moved is
      // corrected when the route now holding it is copied.
      r.machine_of[t] = static_cast<int>(k);
      r.task_changed_at[t] = s.task_changed_at[t];
    }
  }
  // A check stamp means something only if both routes come from the planning that did the check.
  // Zero is below any change stamp, as those start at 1, so a mixed pair is searched again.
  for (std::size_t k = 0; k < m; ++k)
    for (std::size_t l = k + 1; l < m; ++l)
      r.checked_at[k * m + l] = from[k] == from[l] ? from[k]->checked_at[k * m + l] : 0;
  ++r.clock;
#ifndef NDEBUG
  check_routes(cx, r);
#endif
  return r;
}

bool leximin_better(std::span<const Duration> a, std::span<const Duration> b) {
  // Sorting works on copies, so the callers' per-machine order is kept. {4, 9, 4} beats {9, 5, 1}:
  // the 9s are equal, then 4 < 5, although both the total and the last entry are larger.
  std::vector<Duration> x(a.begin(), a.end());
  std::vector<Duration> y(b.begin(), b.end());
  std::sort(x.begin(), x.end(), std::greater<>());
  std::sort(y.begin(), y.end(), std::greater<>());
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

Routes empty_routes(const Context& cx) {
  const auto m = static_cast<std::size_t>(cx.nb_machines);
  Routes r;
  r.route.resize(m);
  r.duration.resize(m);
  for (int k = 0; k < cx.nb_machines; ++k) {
    r.route[static_cast<std::size_t>(k)] = {cx.start(k), cx.end(k)};
    r.duration[static_cast<std::size_t>(k)] =
        route_duration(cx.sc, k, r.route[static_cast<std::size_t>(k)], cx.sorties(k));
  }
  // Every task starts outside the routes, so check_routes rejects this planning until all tasks
  // have been inserted.
  r.machine_of.assign(static_cast<std::size_t>(cx.nb_tasks), -1);
  r.load0.assign(m, 0);
  r.load1.assign(m, 0);
  // Change stamps start at 1 and search stamps at 0, so every route and every pair counts as
  // changed since its last search.
  r.changed_at.assign(m, 1);
  r.checked_at.assign(m * m, 0);
  r.task_changed_at.assign(static_cast<std::size_t>(cx.nb_tasks), 1);
  r.optimised_at.assign(m, 0);
  return r;
}

// Loads are recounted from the route itself, so it may have been rewritten in any way. Tasks that
// left keep their old machine_of until the route that receives them is touched, and
// task_changed_at is left to the caller.
void touch(const Context& cx, Routes& r, int k) {
  const auto ku = static_cast<std::size_t>(k);
  int l0 = 0;
  int l1 = 0;
  const std::vector<int>& route = r.route[ku];
  for (std::size_t i = 1; i + 1 < route.size(); ++i) {
    const int t = route[i];
    r.machine_of[static_cast<std::size_t>(t)] = k;
    const int kind = cx.kind[static_cast<std::size_t>(t)];
    l0 += kind == 0;
    l1 += kind == 1;
  }
  r.load0[ku] = l0;
  r.load1[ku] = l1;
  r.changed_at[ku] = ++r.clock;
}

void insert_task(const Context& cx, Routes& r, int k, int t, int p, Duration delta) {
  const auto ku = static_cast<std::size_t>(k);
  std::vector<int>& route = r.route[ku];
  route.insert(route.begin() + p, t);
  // A change of legs does not give the duration of a route split into several flights, so delta is
  // ignored there and the whole route is evaluated again.
  if (cx.sorties(k))
    r.duration[ku] = route_duration(cx.sc, k, route, cx.sorties(k));
  else
    r.duration[ku] += delta;
  r.machine_of[static_cast<std::size_t>(t)] = k;
  const int kind = cx.kind[static_cast<std::size_t>(t)];
  r.load0[ku] += kind == 0;
  r.load1[ku] += kind == 1;
  // The clock moves before the mark_changed calls, which stamp with its current value; the route
  // and its tasks thus carry the same stamp.
  r.changed_at[ku] = ++r.clock;
  // Inserting 9 at p = 2 into {start, 4, 7, end} gives {start, 4, 9, 7, end}: 4, 9 and 7 each have
  // a new leg. Start and end nodes are passed over by mark_changed.
  mark_changed(cx, r, route[static_cast<std::size_t>(p) - 1]);
  mark_changed(cx, r, t);
  mark_changed(cx, r, route[static_cast<std::size_t>(p) + 1]);
  assert(r.duration[ku] == route_duration(cx.sc, k, route, cx.sorties(k)));
}

void remove_at(const Context& cx, Routes& r, int k, int p) {
  const auto ku = static_cast<std::size_t>(k);
  std::vector<int>& route = r.route[ku];
  const auto pu = static_cast<std::size_t>(p);
  const int t = route[pu];
  // The single-flight change has to be computed before the erase, while both neighbours of t are
  // still at pu - 1 and pu + 1; the split below needs the route without t.
  if (!cx.sorties(k))
    r.duration[ku] += static_cast<Duration>(cx.leg(k, route[pu - 1], route[pu + 1])) -
                      cx.leg(k, route[pu - 1], t) - cx.leg(k, t, route[pu + 1]);
  route.erase(route.begin() + p);
  if (cx.sorties(k)) r.duration[ku] = route_duration(cx.sc, k, route, cx.sorties(k));
  r.machine_of[static_cast<std::size_t>(t)] = -1;
  const int kind = cx.kind[static_cast<std::size_t>(t)];
  r.load0[ku] -= kind == 0;
  r.load1[ku] -= kind == 1;
  r.changed_at[ku] = ++r.clock;
  // After the erase, pu - 1 and pu are the former neighbours of t, now joined by a new leg.
  mark_changed(cx, r, route[pu - 1]);
  mark_changed(cx, r, route[pu]);
  r.task_changed_at[static_cast<std::size_t>(t)] = r.clock;
  assert(r.duration[ku] == route_duration(cx.sc, k, route, cx.sorties(k)));
}

// Everything stored is derived again from the routes and compared, stopping at the first mismatch.
// A planning from which tasks are still removed fails as well.
void check_routes(const Context& cx, const Routes& r) {
  const auto fail = [](const std::string& why) { throw GeneralFailure("strong search: " + why); };
  if (r.route.size() != static_cast<std::size_t>(cx.nb_machines)) fail("wrong number of routes");
  std::vector<int> seen(static_cast<std::size_t>(cx.nb_tasks), 0);
  for (int k = 0; k < cx.nb_machines; ++k) {
    const auto ku = static_cast<std::size_t>(k);
    const std::vector<int>& route = r.route[ku];
    if (route.size() < 2 || route.front() != cx.start(k) || route.back() != cx.end(k))
      fail("route " + std::to_string(k) + " does not run from its start to its end");
    int l0 = 0;
    int l1 = 0;
    for (std::size_t i = 1; i + 1 < route.size(); ++i) {
      const int t = route[i];
      // The range test comes first because t indexes seen, machine_of and kind right after it.
      if (t < 0 || t >= cx.nb_tasks) fail("route " + std::to_string(k) + " holds a non-task node");
      ++seen[static_cast<std::size_t>(t)];
      if (r.machine_of[static_cast<std::size_t>(t)] != k) fail("machine_of out of date");
      l0 += cx.kind[static_cast<std::size_t>(t)] == 0;
      l1 += cx.kind[static_cast<std::size_t>(t)] == 1;
    }
    if (l0 > cx.capacity0[ku] || l1 > cx.capacity1[ku])
      fail("route " + std::to_string(k) + " exceeds a capacity");
    if (l0 != r.load0[ku] || l1 != r.load1[ku]) fail("loads out of date");
    if (r.duration[ku] != route_duration(cx.sc, k, route, cx.sorties(k)))
      fail("duration of route " + std::to_string(k) + " out of date");
  }
  // Counting catches both faults at once: 0 is a task left out, 2 or more a task held twice, in
  // one route or in several.
  for (int t = 0; t < cx.nb_tasks; ++t)
    if (seen[static_cast<std::size_t>(t)] != 1)
      fail("task " + std::to_string(t) + " planned " +
           std::to_string(seen[static_cast<std::size_t>(t)]) + " times");
}

}  // namespace uav::strong
