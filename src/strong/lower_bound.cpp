#include "strong/lower_bound.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <vector>

namespace uav::strong {

namespace {

constexpr long long kInf = std::numeric_limits<long long>::max() / 4;
// A forbidden pair in the assignment: dearer than any assignment of real
// legs (at most kAssignmentLimit legs below 2^31 each), far from overflow.
constexpr long long kForbidden = 1LL << 45;

// Dijkstra on the dense graph of machine k over its own nodes (the tasks,
// its start, its end), from `source`, forward or on the reversed legs.
std::vector<long long> shortest(const Scenario& sc, int k, int source, bool reversed) {
  const int n = sc.nb_tasks();
  const int nodes = n + 2;  // local index: tasks, then start (n), end (n + 1)
  const auto global = [&](int v) { return v < n ? v : v == n ? sc.start_node(k) : sc.end_node(k); };
  std::vector<long long> dist(static_cast<std::size_t>(nodes), kInf);
  std::vector<char> done(static_cast<std::size_t>(nodes), 0);
  dist[static_cast<std::size_t>(source)] = 0;
  for (int it = 0; it < nodes; ++it) {
    int u = -1;
    for (int v = 0; v < nodes; ++v)
      if (!done[static_cast<std::size_t>(v)] &&
          (u < 0 || dist[static_cast<std::size_t>(v)] < dist[static_cast<std::size_t>(u)]))
        u = v;
    if (dist[static_cast<std::size_t>(u)] >= kInf) break;
    done[static_cast<std::size_t>(u)] = 1;
    const int gu = global(u);
    for (int v = 0; v < nodes; ++v) {
      if (done[static_cast<std::size_t>(v)]) continue;
      const int gv = global(v);
      const long long w = reversed ? sc.leg(k, gv, gu) : sc.leg(k, gu, gv);
      dist[static_cast<std::size_t>(v)] =
          std::min(dist[static_cast<std::size_t>(v)], dist[static_cast<std::size_t>(u)] + w);
    }
  }
  return dist;
}

// Least cost of a perfect assignment of a square cost matrix (row-major),
// Hungarian method with potentials, O(n^3).
long long assignment(const std::vector<long long>& cost, int n) {
  std::vector<long long> u(static_cast<std::size_t>(n) + 1, 0),
      v(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> match(static_cast<std::size_t>(n) + 1, 0),
      way(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    match[0] = i;
    int j0 = 0;
    std::vector<long long> minv(static_cast<std::size_t>(n) + 1, kInf);
    std::vector<char> used(static_cast<std::size_t>(n) + 1, 0);
    do {
      used[static_cast<std::size_t>(j0)] = 1;
      const int i0 = match[static_cast<std::size_t>(j0)];
      long long delta = kInf;
      int j1 = 0;
      for (int j = 1; j <= n; ++j) {
        if (used[static_cast<std::size_t>(j)]) continue;
        const long long cur = cost[static_cast<std::size_t>(i0 - 1) * static_cast<std::size_t>(n) +
                                   static_cast<std::size_t>(j - 1)] -
                              u[static_cast<std::size_t>(i0)] - v[static_cast<std::size_t>(j)];
        if (cur < minv[static_cast<std::size_t>(j)]) {
          minv[static_cast<std::size_t>(j)] = cur;
          way[static_cast<std::size_t>(j)] = j0;
        }
        if (minv[static_cast<std::size_t>(j)] < delta) {
          delta = minv[static_cast<std::size_t>(j)];
          j1 = j;
        }
      }
      for (int j = 0; j <= n; ++j) {
        if (used[static_cast<std::size_t>(j)]) {
          u[static_cast<std::size_t>(match[static_cast<std::size_t>(j)])] += delta;
          v[static_cast<std::size_t>(j)] -= delta;
        } else {
          minv[static_cast<std::size_t>(j)] -= delta;
        }
      }
      j0 = j1;
    } while (match[static_cast<std::size_t>(j0)] != 0);
    do {
      const int j1 = way[static_cast<std::size_t>(j0)];
      match[static_cast<std::size_t>(j0)] = match[static_cast<std::size_t>(j1)];
      j0 = j1;
    } while (j0 != 0);
  }
  long long total = 0;
  for (int j = 1; j <= n; ++j)
    total += cost[static_cast<std::size_t>(match[static_cast<std::size_t>(j)] - 1) *
                      static_cast<std::size_t>(n) +
                  static_cast<std::size_t>(j - 1)];
  return total;
}

int clamp_int(long long x) {
  return static_cast<int>(std::clamp<long long>(x, 0, INT_MAX));
}

}  // namespace

int LowerBound::value() const noexcept {
  return std::max({round_trip, empty, total_work});
}

LowerBound lower_bound(const Scenario& sc) {
  LowerBound lb;
  const int n = sc.nb_tasks();
  const int m = sc.nb_machines();
  if (m == 0) return lb;
  for (int k = 0; k < m; ++k)
    for (int i = 0; i < sc.nb_nodes(); ++i)
      for (int j = 0; j < sc.nb_nodes(); ++j)
        if (sc.leg(k, i, j) < 0) return lb;

  // Shortest ways out and back, per machine.
  std::vector<long long> best_trip(static_cast<std::size_t>(n), kInf);
  long long empty = 0;
  for (int k = 0; k < m; ++k) {
    const std::vector<long long> out = shortest(sc, k, n, false);
    const std::vector<long long> back = shortest(sc, k, n + 1, true);
    empty = std::max(empty, out[static_cast<std::size_t>(n) + 1]);
    for (int t = 0; t < n; ++t) {
      const int kind = sc.task_kind()[static_cast<std::size_t>(t)];
      if ((kind == 0 && sc.kind0_capacity()[static_cast<std::size_t>(k)] <= 0) ||
          (kind == 1 && sc.second_capacity()[static_cast<std::size_t>(k)] <= 0))
        continue;
      best_trip[static_cast<std::size_t>(t)] =
          std::min(best_trip[static_cast<std::size_t>(t)],
                   out[static_cast<std::size_t>(t)] + back[static_cast<std::size_t>(t)]);
    }
  }
  long long trip = 0;
  for (long long x : best_trip)
    if (x < kInf) trip = std::max(trip, x);
  lb.round_trip = clamp_int(trip);
  lb.empty = clamp_int(empty);

  // Assignment relaxation: rows are tasks then starts (who follows), columns
  // tasks then ends (who precedes). A start may not be followed by another
  // machine's end, nor a task by itself.
  const int size = n + m;
  const auto cost_of = [&](int row, int col) -> long long {
    if (row < n && col < n) {
      if (row == col) return kForbidden;
      int best = INT_MAX;
      for (int k = 0; k < m; ++k) best = std::min(best, sc.leg(k, row, col));
      return best;
    }
    if (row < n) {  // task -> end of machine col - n
      const int k = col - n;
      return sc.leg(k, row, sc.end_node(k));
    }
    const int k = row - n;  // start of machine k
    if (col < n) return sc.leg(k, sc.start_node(k), col);
    return col - n == k ? sc.leg(k, sc.start_node(k), sc.end_node(k)) : kForbidden;
  };
  long long total = 0;
  if (size <= kAssignmentLimit) {
    std::vector<long long> cost(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
      for (int j = 0; j < size; ++j)
        cost[static_cast<std::size_t>(i) * static_cast<std::size_t>(size) +
             static_cast<std::size_t>(j)] = cost_of(i, j);
    total = assignment(cost, size);
    if (total >= kForbidden) total = 0;  // cannot happen with a machine; kept safe
  } else {
    long long rows = 0, cols = 0;
    for (int i = 0; i < size; ++i) {
      long long best_row = kInf, best_col = kInf;
      for (int j = 0; j < size; ++j) {
        best_row = std::min(best_row, cost_of(i, j));
        best_col = std::min(best_col, cost_of(j, i));
      }
      rows += best_row;
      cols += best_col;
    }
    total = std::max(rows, cols);
  }
  lb.total_work = clamp_int((total + m - 1) / m);
  return lb;
}

}  // namespace uav::strong
