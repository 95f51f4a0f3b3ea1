#include "strong/held_karp.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "strong/tour_graph.hpp"

namespace uav::strong {

namespace {

// The key of a join in the spanning tree: taken before any edge.
constexpr long long kJoinKey = -(1LL << 60);
// The largest penalty of a node, in units: with legs below 2^36 units, a key
// or a tree's cost over up to 2^20 nodes stays far inside 64 bits.
constexpr long long kPenaltyLimit = 1LL << 40;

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
    const std::optional<long long> tree = spanning_tree(pi, excess);
    if (!tree) return std::nullopt;
    const std::optional<long long> ends = task0_edges(pi, excess);
    if (!ends) return std::nullopt;
    long long total = *tree + *ends;
    for (long long x : pi) total -= 2 * x;
    return total;
  }

 private:
  // Prim's method from node 1 over every node but task 0, the nodes still
  // out of the tree kept compact.
  std::optional<long long> spanning_tree(const std::vector<long long>& pi,
                                         std::vector<int>& excess) {
    long long total = 0;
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
        const long long c = g_.joined[u] == p ? 0 : g_.cost(p, static_cast<int>(u));
        if (c >= kNoEdge) return std::nullopt;
        total += c + pi[u] + pi[pp];
        ++excess[u];
        ++excess[pp];
      } else if (u != 1) {
        return std::nullopt;
      }
      const long long* row = g_.cost.row(static_cast<int>(u)).data();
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
    return total;
  }

  // Task 0's two cheapest edges under the penalties.
  std::optional<long long> task0_edges(const std::vector<long long>& pi,
                                       std::vector<int>& excess) const {
    long long first = std::numeric_limits<long long>::max(), second = first;
    std::size_t a = 0, b = 0;
    for (std::size_t v = 1; v < size_; ++v) {
      const long long c = g_.cost(0, static_cast<int>(v));
      if (c >= kNoEdge) continue;
      const long long d = c + pi[0] + pi[v];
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
    excess[0] += 2;
    ++excess[a];
    ++excess[b];
    return first + second;
  }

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

}  // namespace

std::int64_t held_karp(const Scenario& sc, long iterations) {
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
  const auto rounded = [](long double x) -> std::int64_t {
    if (x <= 0) return 0;
    return x < 0x1p62L ? static_cast<std::int64_t>(std::ceil(x)) : std::int64_t{1} << 62;
  };
  if (m == 1) {
    const std::optional<long long> any = held_karp_units(g, iterations);
    return any ? rounded(over(static_cast<long double>(*any), shares)) : 0;
  }
  // Without the empty routes first: that bound is mostly the smaller one,
  // and the other needs to be computed only until it is no smaller.
  std::vector<long long> empty_route(static_cast<std::size_t>(m));
  long long empty = 0;  // every empty route's legs, in units
  for (int k = 0; k < m; ++k) {
    const int s = sc.start_node(k), e = sc.end_node(k);
    empty_route[static_cast<std::size_t>(k)] = g.cost(s, e);
    empty += g.cost(s, e);
    g.cost(s, e) = g.cost(e, s) = kNoEdge;
  }
  const std::optional<long long> all = held_karp_units(g, iterations / 2);
  for (int k = 0; k < m; ++k) {
    const int s = sc.start_node(k), e = sc.end_node(k);
    g.cost(s, e) = g.cost(e, s) = empty_route[static_cast<std::size_t>(k)];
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

}  // namespace uav::strong
