#include "strong/lower_bound.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "assignment/hungarian.hpp"
#include "strong/held_karp.hpp"
#include "strong/tour_graph.hpp"
#include "utils/cpu_time.hpp"
#include "utils/matrix.hpp"

namespace uav::strong {

namespace {

constexpr long long kInf = std::numeric_limits<long long>::max() / 4;
// A forbidden pair in the assignment: dearer than any assignment of real
// legs (at most kAssignmentLimit legs below 2^31 each), far from overflow.
constexpr long long kForbidden = 1LL << 45;

// Dijkstra on the dense graph of machine k's tasks, from its start
// (forward) or to its end (on the reversed legs): the least duration of a
// way between the start or end and every task, through tasks only (a route
// begins at its start and stops at its end, whatever legs lead into the one
// or out of the other). The forward search reads the table's rows; the
// reversed one the columns of the tasks, in a transposed copy of the task
// legs when one is given.
std::vector<long long> shortest(const Scenario& sc, int k, bool reversed,
                                const std::vector<int>* transposed) {
  const int n = sc.nb_tasks();
  const int terminal = reversed ? sc.end_node(k) : sc.start_node(k);
  std::vector<long long> dist(static_cast<std::size_t>(n), kInf);
  std::vector<char> done(static_cast<std::size_t>(n), 0);
  for (int t = 0; t < n; ++t)
    dist[static_cast<std::size_t>(t)] = reversed ? sc.leg(k, t, terminal) : sc.leg(k, terminal, t);
  for (int it = 0; it < n; ++it) {
    int u = -1;
    for (int v = 0; v < n; ++v)
      if (!done[static_cast<std::size_t>(v)] &&
          (u < 0 || dist[static_cast<std::size_t>(v)] < dist[static_cast<std::size_t>(u)]))
        u = v;
    const auto uu = static_cast<std::size_t>(u);
    if (dist[uu] >= kInf) break;
    done[uu] = 1;
    const int* row = nullptr;
    if (!reversed) {
      row = sc.row(k, u);
    } else if (transposed) {
      row = transposed->data() + uu * static_cast<std::size_t>(n);
    }
    for (int v = 0; v < n; ++v) {
      const auto vv = static_cast<std::size_t>(v);
      if (done[vv]) continue;
      const long long w = row ? row[v] : sc.leg(k, v, u);
      dist[vv] = std::min(dist[vv], dist[uu] + w);
    }
  }
  return dist;
}

std::int64_t non_negative(long long x) {
  return std::max<long long>(x, 0);
}

// Whether machines j and k fly alike out of their starts (forward) or into
// their ends (reversed) as far as the ways through tasks go: one table and
// the same legs between the start or end and every task.
bool same_ways(const Scenario& sc, int j, int k, bool reversed) {
  if (sc.table(j).data() != sc.table(k).data()) return false;
  for (int t = 0; t < sc.nb_tasks(); ++t) {
    const int a = reversed ? sc.leg(j, t, sc.end_node(j)) : sc.leg(j, sc.start_node(j), t);
    const int b = reversed ? sc.leg(k, t, sc.end_node(k)) : sc.leg(k, sc.start_node(k), t);
    if (a != b) return false;
  }
  return true;
}

// round_trip and empty: shortest ways out and back, per machine (machines
// that fly alike share theirs).
void round_trips(const Scenario& sc, LowerBound& lb) {
  const int n = sc.nb_tasks();
  const int m = sc.nb_machines();
  std::vector<std::vector<long long>> out(static_cast<std::size_t>(m)),
      back(static_cast<std::size_t>(m));
  // The task legs of each table transposed, for the reversed searches.
  std::vector<const int*> transposed_of;
  std::vector<std::vector<int>> transposed;
  const auto transpose = [&](int k) -> const std::vector<int>* {
    const int* table = sc.table(k).data();
    for (std::size_t q = 0; q < transposed_of.size(); ++q)
      if (transposed_of[q] == table) return &transposed[q];
    std::vector<int>& t = transposed.emplace_back(static_cast<std::size_t>(n) * n);
    transposed_of.push_back(table);
    for (int i = 0; i < n; ++i) {
      const int* row = sc.row(k, i);
      for (int j = 0; j < n; ++j)
        t[static_cast<std::size_t>(j) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i)] =
            row[j];
    }
    return &t;
  };
  std::vector<long long> best_trip(static_cast<std::size_t>(n), kInf);
  long long empty = 0;
  for (int k = 0; k < m; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    for (const bool reversed : {false, true}) {
      auto& ways = reversed ? back : out;
      for (int j = 0; j < k && ways[kk].empty(); ++j)
        if (same_ways(sc, j, k, reversed)) ways[kk] = ways[static_cast<std::size_t>(j)];
      if (ways[kk].empty()) ways[kk] = shortest(sc, k, reversed, reversed ? transpose(k) : nullptr);
    }
    // The way from start to end: direct, or through tasks.
    long long start_end = sc.leg(k, sc.start_node(k), sc.end_node(k));
    for (int t = 0; t < n; ++t)
      start_end =
          std::min(start_end, out[kk][static_cast<std::size_t>(t)] + sc.leg(k, t, sc.end_node(k)));
    empty = std::max(empty, start_end);
    for (int t = 0; t < n; ++t) {
      if (!may_take(sc, k, t)) continue;
      const auto tt = static_cast<std::size_t>(t);
      best_trip[tt] = std::min(best_trip[tt], out[kk][tt] + back[kk][tt]);
    }
  }
  long long trip = 0;
  for (long long x : best_trip)
    if (x < kInf) trip = std::max(trip, x);
  lb.round_trip = non_negative(trip);
  lb.empty = non_negative(empty);
}

// The assignment relaxation's table: rows are tasks then starts (who
// follows), columns tasks then ends (who precedes). A start may not be
// followed by another machine's end, nor a task by itself.
long long relaxed_leg(const Scenario& sc, int row, int col) {
  const int n = sc.nb_tasks();
  if (row < n && col < n) {
    if (row == col) return kForbidden;
    // Machines of one table fly the same legs: one of each is enough.
    int best = INT_MAX;
    for (const int k : sc.table_representatives()) best = std::min(best, sc.leg(k, row, col));
    return best;
  }
  if (row < n) {  // task -> end of machine col - n
    const int k = col - n;
    return sc.leg(k, row, sc.end_node(k));
  }
  const int k = row - n;  // start of machine k
  if (col < n) return sc.leg(k, sc.start_node(k), col);
  return col - n == k ? sc.leg(k, sc.start_node(k), sc.end_node(k)) : kForbidden;
}

// total_work: the least assignment, or above kAssignmentLimit nodes the
// larger of the sums of every row's and every column's cheapest entry.
std::int64_t total_work(const Scenario& sc) {
  const int m = sc.nb_machines();
  const int size = sc.nb_tasks() + m;
  long long total = 0;
  if (size <= kAssignmentLimit) {
    Matrix<long long> cost(size, size);
    for (int i = 0; i < size; ++i)
      for (int j = 0; j < size; ++j) cost(i, j) = relaxed_leg(sc, i, j);
    total = least_assignment(cost).cost;
    if (total >= kForbidden) total = 0;  // cannot happen with a machine; kept safe
  } else {
    // One pass along the rows finds both.
    long long rows = 0, cols = 0;
    std::vector<long long> best_col(static_cast<std::size_t>(size), kInf);
    for (int i = 0; i < size; ++i) {
      long long best_row = kInf;
      for (int j = 0; j < size; ++j) {
        const long long c = relaxed_leg(sc, i, j);
        best_row = std::min(best_row, c);
        best_col[static_cast<std::size_t>(j)] = std::min(best_col[static_cast<std::size_t>(j)], c);
      }
      rows += best_row;
    }
    for (const long long c : best_col) cols += c;
    total = std::max(rows, cols);
  }
  return non_negative((total + m - 1) / m);
}

}  // namespace

bool sorties_keep_bound(const Scenario& sc, const FleetSorties& fleet) {
  const int n = sc.nb_tasks();
  for (int k = 0; k < sc.nb_machines(); ++k) {
    const MachineSorties* ms = fleet.of(k);
    if (!ms) continue;
    const int start = sc.start_node(k);
    const int end = sc.end_node(k);
    const long long start_to_base = ms->start_to_base;
    const long long base_to_end = ms->base_to_end;
    if (start_to_base + base_to_end < sc.leg(k, start, end)) return false;
    for (int a = 0; a < n; ++a) {
      const long long to_base = leg_to_base(sc, k, *ms, a);
      const long long from_base = leg_from_base(sc, k, *ms, a);
      if (to_base + base_to_end < sc.leg(k, a, end)) return false;
      if (start_to_base + from_base < sc.leg(k, start, a)) return false;
      for (int b = 0; b < n; ++b)
        if (a != b && to_base + leg_from_base(sc, k, *ms, b) < sc.leg(k, a, b)) return false;
    }
  }
  return true;
}

std::int64_t LowerBound::value() const noexcept {
  return std::max({round_trip, empty, total_work, held_karp});
}

LowerBound lower_bound(const Scenario& sc, const LowerBoundOptions& options) {
  const double started = cpu_time();
  LowerBound lb;
  const std::span<const int> legs = sc.tables();
  // A stop leaves the parts not computed yet at 0.
  const auto stopped = [&options] { return options.stop && options.stop(); };
  if (std::all_of(legs.begin(), legs.end(), [](int leg) { return leg >= 0; })) {
    if (sc.nb_machines() > 0 && !stopped()) round_trips(sc, lb);
    if (sc.nb_machines() > 0 && !stopped()) lb.total_work = total_work(sc);
    if (sc.nb_machines() > 0 && !stopped()) {
      const SpeedRatios ratios = speed_ratios(sc, options.stop);
      lb.total_work = std::max(lb.total_work, ratios.assignment_bound);
      std::vector<long long> potential = potentials(sc);
      const bool shifted =
          std::any_of(potential.begin(), potential.end(), [](long long p) { return p != 0; });
      if (!stopped()) lb.held_karp = held_karp(sc, ratios.ratio, std::move(potential), options);
      // The searched ratios and the potentials may also bound the 1-tree less
      // than the least ratios without potentials: where the ascent is cheap
      // (up to kBalancedLimit tasks and machines), that one is computed too.
      if ((ratios.ratio != ratios.least || shifted) &&
          sc.nb_tasks() + sc.nb_machines() <= kBalancedLimit && !stopped())
        lb.held_karp = std::max(lb.held_karp, held_karp(sc, ratios.least, {}, options));
    }
  }
  lb.seconds = cpu_time() - started;
  return lb;
}

}  // namespace uav::strong
