#include "strong/lower_bound.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "utils/cpu_time.hpp"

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
  dist[static_cast<std::size_t>(source)] = 0;
  for (int it = 0; it < nodes; ++it) {
    int u = -1;
    for (int v = 0; v < nodes; ++v)
      if (!done[static_cast<std::size_t>(v)] &&
          (u < 0 || dist[static_cast<std::size_t>(v)] < dist[static_cast<std::size_t>(u)]))
        u = v;
    if (dist[static_cast<std::size_t>(u)] >= kInf) break;
    done[static_cast<std::size_t>(u)] = 1;
    // A route passes through tasks only: its start and end are where it
    // begins and stops, whatever legs lead into the one or out of the other.
    if (u >= n && u != source) continue;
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

bool may_take(const Scenario& sc, int k, int t) {
  const int kind = sc.task_kind()[static_cast<std::size_t>(t)];
  return !((kind == kRestrictedKind && sc.kind0_capacity()[static_cast<std::size_t>(k)] <= 0) ||
           (kind == kSecondKind && sc.second_capacity()[static_cast<std::size_t>(k)] <= 0));
}

// The Lagrangian bound works in integers: a leg of d seconds flown by a
// machine of speed ratio s = ratio / kRatioUnit costs floor(kScale d / s)
// units, and the node penalties move in units, so that every 1-tree is
// costed exactly.
constexpr long long kScale = 16;
constexpr long long kRatioUnit = 4096;
// No such edge: dearer than any tree of real edges, far from overflow.
constexpr long long kNoEdge = 1LL << 58;
// The key of a join in the spanning tree: taken before any edge.
constexpr long long kJoinKey = -(1LL << 60);
// The largest penalty of a node, in units: with legs below 2^36 units, a key
// or a tree's cost over up to 2^20 nodes stays far inside 64 bits.
constexpr long long kPenaltyLimit = 1LL << 40;

// The undirected graph of the circuit: tasks, starts and ends. Machine k's
// end is joined to machine k + 1's start (the last one's to the first one's)
// by an edge of no cost that every circuit holds.
struct TourGraph {
  int nodes = 0;
  std::vector<long long> cost;   // nodes x nodes, symmetric, in units; kNoEdge for none
  std::vector<int> joined;       // the node each start or end is joined to; -1 for tasks
  std::vector<long long> ratio;  // per machine, its speed ratio in kRatioUnit
};

bool same_table(const Scenario& sc, int j, int k) {
  return sc.row(j, 0) == sc.row(k, 0);
}

// Per machine, the least ratio of its table's legs between tasks to the
// cheapest table's: how much slower than the fastest it flies at least.
std::vector<long long> speed_ratios(const Scenario& sc) {
  const int n = sc.nb_tasks();
  const std::vector<int>& reps = sc.table_representatives();
  std::vector<long long> per_table(reps.size(), kRatioUnit);
  if (reps.size() > 1) {
    std::vector<long long> least(reps.size(), std::numeric_limits<long long>::max());
    for (int t = 0; t < n; ++t)
      for (int u = 0; u < n; ++u) {
        if (t == u) continue;
        int cheapest = INT_MAX;
        for (int k : reps) cheapest = std::min(cheapest, sc.leg(k, t, u));
        if (cheapest <= 0) continue;
        for (std::size_t r = 0; r < reps.size(); ++r)
          least[r] = std::min(least[r], kRatioUnit * sc.leg(reps[r], t, u) / cheapest);
      }
    for (std::size_t r = 0; r < reps.size(); ++r)
      if (least[r] != std::numeric_limits<long long>::max()) per_table[r] = least[r];
  }
  std::vector<long long> ratio(static_cast<std::size_t>(sc.nb_machines()), kRatioUnit);
  for (int k = 0; k < sc.nb_machines(); ++k)
    for (std::size_t r = 0; r < reps.size(); ++r)
      if (same_table(sc, k, reps[r])) ratio[static_cast<std::size_t>(k)] = per_table[r];
  return ratio;
}

TourGraph tour_graph(const Scenario& sc) {
  const int n = sc.nb_tasks();
  const int m = sc.nb_machines();
  TourGraph g;
  g.nodes = sc.nb_nodes();
  const auto size = static_cast<std::size_t>(g.nodes);
  g.cost.assign(size * size, kNoEdge);
  g.joined.assign(size, -1);
  g.ratio = speed_ratios(sc);
  const auto lower = [&](int i, int j, long long c) {
    long long& a = g.cost[static_cast<std::size_t>(i) * size + static_cast<std::size_t>(j)];
    long long& b = g.cost[static_cast<std::size_t>(j) * size + static_cast<std::size_t>(i)];
    if (c < a) a = b = c;
  };
  const auto alike = [&](int j, int k) {
    const auto jj = static_cast<std::size_t>(j), kk = static_cast<std::size_t>(k);
    return same_table(sc, j, k) && g.ratio[jj] == g.ratio[kk] &&
           (sc.kind0_capacity()[jj] > 0) == (sc.kind0_capacity()[kk] > 0) &&
           (sc.second_capacity()[jj] > 0) == (sc.second_capacity()[kk] > 0);
  };
  for (int k = 0; k < m; ++k) {
    const long long ratio = g.ratio[static_cast<std::size_t>(k)];
    const auto units = [&](int leg) { return kScale * kRatioUnit * leg / ratio; };
    const int s = sc.start_node(k), e = sc.end_node(k);
    for (int t = 0; t < n; ++t) {
      if (!may_take(sc, k, t)) continue;
      lower(s, t, units(sc.leg(k, s, t)));
      lower(t, e, units(sc.leg(k, t, e)));
    }
    // With one machine the join is the only edge between its start and end.
    if (m > 1) lower(s, e, units(sc.leg(k, s, e)));
    const int next_start = sc.start_node((k + 1) % m);
    g.joined[static_cast<std::size_t>(e)] = next_start;
    g.joined[static_cast<std::size_t>(next_start)] = e;

    // Machines that price the edges between tasks alike need one pass.
    bool repeated = false;
    for (int j = 0; j < k && !repeated; ++j) repeated = alike(j, k);
    if (repeated) continue;
    for (int t = 0; t < n; ++t) {
      if (!may_take(sc, k, t)) continue;
      const int* row = sc.row(k, t);
      for (int u = t + 1; u < n; ++u)
        if (may_take(sc, k, u)) lower(t, u, units(std::min(row[u], sc.leg(k, u, t))));
    }
  }
  return g;
}

// Least 1-trees under node penalties: a least spanning tree of every node
// but task 0 that holds every join, plus task 0's two cheapest edges.
class OneTree {
 public:
  explicit OneTree(const TourGraph& g)
      : g_(g),
        size_(static_cast<std::size_t>(g.nodes)),
        key_(size_),
        parent_(size_),
        left_(size_) {}

  // The tree's cost minus twice the penalties, a bound on every tour's
  // cost; fills excess with each node's degree minus 2. nullopt when the
  // tree needs an edge that does not exist.
  std::optional<long long> solve(const std::vector<long long>& pi, std::vector<int>& excess) {
    std::fill(excess.begin(), excess.end(), -2);
    long long total = 0;
    // Prim's method from node 1 over the nodes still out of the tree (kept
    // compact).
    std::size_t nb_left = 0;
    for (std::size_t v = 1; v < size_; ++v) {
      left_[nb_left++] = v;
      key_[v] = std::numeric_limits<long long>::max();
      parent_[v] = -1;
    }
    key_[1] = 0;
    while (nb_left > 0) {
      std::size_t best = 0;
      for (std::size_t i = 1; i < nb_left; ++i)
        if (key_[left_[i]] < key_[left_[best]]) best = i;
      const std::size_t u = left_[best];
      left_[best] = left_[--nb_left];
      const int p = parent_[u];
      if (p >= 0) {
        const auto pp = static_cast<std::size_t>(p);
        const long long c = g_.joined[u] == p ? 0 : g_.cost[pp * size_ + u];
        if (c >= kNoEdge) return std::nullopt;
        total += c + pi[u] + pi[pp];
        ++excess[u];
        ++excess[pp];
      } else if (u != 1) {
        return std::nullopt;
      }
      const long long* row = g_.cost.data() + u * size_;
      const long long pu = pi[u];
      const int partner = g_.joined[u];
      for (std::size_t i = 0; i < nb_left; ++i) {
        const std::size_t v = left_[i];
        const long long d = static_cast<int>(v) == partner ? kJoinKey : row[v] + pu + pi[v];
        if (d < key_[v]) {
          key_[v] = d;
          parent_[v] = static_cast<int>(u);
        }
      }
    }
    // Task 0's two cheapest edges.
    long long first = std::numeric_limits<long long>::max(), second = first;
    std::size_t a = 0, b = 0;
    for (std::size_t v = 1; v < size_; ++v) {
      if (g_.cost[v] >= kNoEdge) continue;
      const long long d = g_.cost[v] + pi[0] + pi[v];
      if (d < first) {
        second = first;
        b = a;
        first = d;
        a = v;
      } else if (d < second) {
        second = d;
        b = v;
      }
    }
    if (b == 0) return std::nullopt;
    total += first + second;
    excess[0] += 2;
    ++excess[a];
    ++excess[b];
    for (long long x : pi) total -= 2 * x;
    return total;
  }

 private:
  const TourGraph& g_;
  std::size_t size_;
  std::vector<long long> key_;
  std::vector<int> parent_;
  std::vector<std::size_t> left_;
};

// The best 1-tree bound that a subgradient ascent on the penalties finds, in
// units: steps along 0.7 of the current subgradient and 0.3 of the last, in
// periods that halve with the step; the step doubles while the bound rises
// at first. It stops early once the bound reaches `enough`. nullopt when no
// 1-tree exists.
std::optional<long long> held_karp_units(const TourGraph& g, long iterations,
                                         long long enough = std::numeric_limits<long long>::max()) {
  const auto size = static_cast<std::size_t>(g.nodes);
  OneTree tree(g);
  std::vector<long long> pi(size, 0);
  std::vector<int> excess(size), last(size);
  std::optional<long long> best = tree.solve(pi, excess);
  if (!best) return std::nullopt;
  if (*best >= enough) return best;
  const auto norm = [&] {
    long long sum = 0;
    for (int x : excess) sum += static_cast<long long>(x) * x;
    return sum;
  };
  long long current_norm = norm();
  last = excess;
  const long initial_period = std::max<long>(g.nodes / 2, 300);
  long long step = kScale;
  bool initial_phase = true;
  long done = 1;
  for (long period = initial_period;
       period > 0 && step > 0 && current_norm != 0 && done < iterations; period /= 2, step /= 2) {
    for (long p = 1; step > 0 && p <= period && current_norm != 0 && done < iterations; ++p) {
      // Penalties that run away mean that no circuit exists (every machine
      // used with fewer tasks than machines, say): the dual is unbounded.
      // Any penalties give a valid bound, so the ascent stops there, before
      // a sum could overflow.
      bool runaway = false;
      for (std::size_t v = 0; v < size; ++v) {
        if (excess[v] != 0) pi[v] += step * (7 * excess[v] + 3 * last[v]) / 10;
        last[v] = excess[v];
        runaway |= pi[v] > kPenaltyLimit || pi[v] < -kPenaltyLimit;
      }
      if (runaway || step > kPenaltyLimit) return best;
      const std::optional<long long> w = tree.solve(pi, excess);
      ++done;
      current_norm = norm();
      if (w && *w > *best) {
        best = w;
        if (*best >= enough) break;
        if (initial_phase) step *= 2;
        if (p == period && (period *= 2) > initial_period) period = initial_period;
      } else if (initial_phase && p > period / 2) {
        initial_phase = false;
        p = 0;
        step = 3 * step / 4;
      }
    }
  }
  return best;
}

// The Lagrangian bound on the total over the machines' shares. Machine k's
// share is kRatioUnit / ratio_k: of the total in units it flies at most
// kScale L kRatioUnit / ratio_k when its route lasts at most L. A planning
// either uses every machine, and then its total is at least the bound of
// the circuits without empty routes, or leaves one empty, and then the
// others' shares (all but the least one at most) carry the bound of all
// circuits less the empty routes' legs.
int held_karp(const Scenario& sc, long iterations) {
  const int m = sc.nb_machines();
  if (sc.nb_tasks() == 0 || m == 0 || iterations <= 0) return 0;
  TourGraph g = tour_graph(sc);
  long double shares = 0, least_share = std::numeric_limits<long double>::max();
  for (long long r : g.ratio) {
    const long double share = static_cast<long double>(kRatioUnit) / static_cast<long double>(r);
    shares += share;
    least_share = std::min(least_share, share);
  }
  // A hair below, so that rounding can only weaken the bound.
  const auto over = [](long double units, long double by) {
    return units <= 0 ? 0.0L : units / (kScale * by) * (1 - 1e-12L);
  };
  const auto rounded = [](long double x) {
    return clamp_int(static_cast<long long>(std::ceil(x)));
  };
  if (m == 1) {
    const std::optional<long long> any = held_karp_units(g, iterations);
    return any ? rounded(over(static_cast<long double>(*any), shares)) : 0;
  }
  // Without the empty routes first: that bound is mostly the smaller one,
  // and the other needs to be computed only until it is no smaller.
  const auto size = static_cast<std::size_t>(g.nodes);
  std::vector<long long> empty_route(static_cast<std::size_t>(m));
  long long empty = 0;  // every empty route's legs, in units
  for (int k = 0; k < m; ++k) {
    const auto s = static_cast<std::size_t>(sc.start_node(k));
    const auto e = static_cast<std::size_t>(sc.end_node(k));
    empty_route[static_cast<std::size_t>(k)] = g.cost[s * size + e];
    empty += g.cost[s * size + e];
    g.cost[s * size + e] = g.cost[e * size + s] = kNoEdge;
  }
  const std::optional<long long> all = held_karp_units(g, iterations / 2);
  for (int k = 0; k < m; ++k) {
    const auto s = static_cast<std::size_t>(sc.start_node(k));
    const auto e = static_cast<std::size_t>(sc.end_node(k));
    g.cost[s * size + e] = g.cost[e * size + s] = empty_route[static_cast<std::size_t>(k)];
  }
  const long double every_one =
      all ? over(static_cast<long double>(*all), shares) : std::numeric_limits<long double>::max();
  // Units of the bound with empty routes at which it stops mattering.
  const long double enough = every_one * kScale * (shares - least_share) / (1 - 1e-12L) + empty;
  const std::optional<long long> any =
      held_karp_units(g, iterations - iterations / 2,
                      enough < 0x1p62L ? static_cast<long long>(std::ceil(enough)) + 1
                                       : std::numeric_limits<long long>::max());
  if (!any) return 0;
  const long double one_empty =
      over(static_cast<long double>(*any) - static_cast<long double>(empty), shares - least_share);
  return rounded(std::min(one_empty, every_one));
}

LowerBound plain_bounds(const Scenario& sc) {
  LowerBound lb;
  const int n = sc.nb_tasks();
  const int m = sc.nb_machines();
  if (m == 0) return lb;

  // Shortest ways out and back, per machine.
  std::vector<long long> best_trip(static_cast<std::size_t>(n), kInf);
  long long empty = 0;
  for (int k = 0; k < m; ++k) {
    const std::vector<long long> out = shortest(sc, k, n, false);
    const std::vector<long long> back = shortest(sc, k, n + 1, true);
    empty = std::max(empty, out[static_cast<std::size_t>(n) + 1]);
    for (int t = 0; t < n; ++t) {
      if (!may_take(sc, k, t)) continue;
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

}  // namespace

int LowerBound::value() const noexcept {
  return std::max({round_trip, empty, total_work, held_karp});
}

LowerBound lower_bound(const Scenario& sc, const LowerBoundOptions& options) {
  const double started = cpu_time();
  LowerBound lb;
  const std::span<const int> legs = sc.tables();
  if (std::all_of(legs.begin(), legs.end(), [](int leg) { return leg >= 0; })) {
    lb = plain_bounds(sc);
    lb.held_karp = held_karp(sc, options.iterations);
  }
  lb.seconds = cpu_time() - started;
  return lb;
}

}  // namespace uav::strong
