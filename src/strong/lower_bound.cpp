#include "strong/lower_bound.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <limits>
#include <span>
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

// Dijkstra on the dense graph of machine k over its own nodes (the tasks,
// its start, its end), from `source`, forward or on the reversed legs, along
// paths whose inner nodes are tasks.
std::vector<long long> shortest(const Scenario& sc, int k, int source, bool reversed) {
  const int n = sc.nb_tasks();
  const int nodes = n + 2;  // local index: tasks, then start (n), end (n + 1)
  const auto global = [&](int v) { return v < n ? v : v == n ? sc.start_node(k) : sc.end_node(k); };
  std::vector<long long> dist(static_cast<std::size_t>(nodes), kInf);
  std::vector<char> done(static_cast<std::size_t>(nodes), 0);
  const auto at = [](auto& v, int i) -> auto& {
    return v[static_cast<std::size_t>(i)];
  };
  at(dist, source) = 0;
  for (int it = 0; it < nodes; ++it) {
    int u = -1;
    for (int v = 0; v < nodes; ++v)
      if (!at(done, v) && (u < 0 || at(dist, v) < at(dist, u))) u = v;
    if (at(dist, u) >= kInf) break;
    at(done, u) = 1;
    // A route passes through tasks only: its start and end are where it
    // begins and stops, whatever legs lead into the one or out of the other.
    if (u >= n && u != source) continue;
    const int gu = global(u);
    for (int v = 0; v < nodes; ++v) {
      if (at(done, v)) continue;
      const int gv = global(v);
      const long long w = reversed ? sc.leg(k, gv, gu) : sc.leg(k, gu, gv);
      at(dist, v) = std::min(at(dist, v), at(dist, u) + w);
    }
  }
  return dist;
}

std::int64_t non_negative(long long x) {
  return std::max<long long>(x, 0);
}

// round_trip and empty: shortest ways out and back, per machine.
void round_trips(const Scenario& sc, LowerBound& lb) {
  const int n = sc.nb_tasks();
  std::vector<long long> best_trip(static_cast<std::size_t>(n), kInf);
  long long empty = 0;
  for (int k = 0; k < sc.nb_machines(); ++k) {
    const std::vector<long long> out = shortest(sc, k, n, false);
    const std::vector<long long> back = shortest(sc, k, n + 1, true);
    empty = std::max(empty, out[static_cast<std::size_t>(n) + 1]);
    for (int t = 0; t < n; ++t) {
      if (!may_take(sc, k, t)) continue;
      const auto tt = static_cast<std::size_t>(t);
      best_trip[tt] = std::min(best_trip[tt], out[tt] + back[tt]);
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
    int best = INT_MAX;
    for (int k = 0; k < sc.nb_machines(); ++k) best = std::min(best, sc.leg(k, row, col));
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
    long long rows = 0, cols = 0;
    for (int i = 0; i < size; ++i) {
      long long best_row = kInf, best_col = kInf;
      for (int j = 0; j < size; ++j) {
        best_row = std::min(best_row, relaxed_leg(sc, i, j));
        best_col = std::min(best_col, relaxed_leg(sc, j, i));
      }
      rows += best_row;
      cols += best_col;
    }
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
  if (std::all_of(legs.begin(), legs.end(), [](int leg) { return leg >= 0; })) {
    if (sc.nb_machines() > 0) {
      round_trips(sc, lb);
      lb.total_work = total_work(sc);
    }
    lb.held_karp = held_karp(sc, options.iterations);
  }
  lb.seconds = cpu_time() - started;
  return lb;
}

}  // namespace uav::strong
