#include "strong/held_karp.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "strong/candidate_tree.hpp"
#include "strong/tour_graph.hpp"

namespace uav::strong {

namespace {

// The largest penalty of a node, in units: with legs below 2^36 units, a key
// or a tree's cost over up to 2^20 nodes stays far inside 64 bits.
constexpr long long kPenaltyLimit = 1LL << 40;
// Candidate edges per node for the steps of the ascent: the 1-trees of the
// ascent on the tour graph of generated scenarios and of the shared instances
// use few others, and those are added at every check.
constexpr int kCandidates = 10;

// The best 1-tree bound that a subgradient ascent on the penalties finds, in
// units: steps along 0.7 of the current subgradient and 0.3 of the last, in
// periods that halve with the step; the step doubles while the bound rises
// at first. The steps solve 1-trees on the candidate edges only; the bound
// is the dense 1-tree's value at the best penalties found, checked at the
// start, at the end of every period and at the end (the dense trees' edges
// then join the candidates). It stops early once the bound reaches `enough`,
// after `iterations` 1-trees of either kind, or when `stop` says so; any
// penalties give a valid bound. nullopt when no 1-tree exists.
std::optional<long long> held_karp_units(const TourGraph& g, long iterations, int dense_nodes,
                                         const std::function<bool()>& stop,
                                         long long enough = std::numeric_limits<long long>::max()) {
  const auto size = static_cast<std::size_t>(g.nodes);
  DenseTree dense(g);
  std::vector<long long> pi(size, 0);
  std::vector<int> excess(size), last(size);
  std::optional<long long> best = dense.solve(pi, excess);
  long done = 1;
  if (!best || *best >= enough || done >= iterations) return best;
  // Small graphs step on dense trees (as cheap as candidate ones there).
  std::optional<CandidateTree> sparse;
  if (g.nodes > dense_nodes) {
    sparse.emplace(g, kCandidates);
    sparse->add_tree(dense);
  }
  // The best value of a step's tree, and where it was found: the candidate
  // trees' values are checked against the dense ones at those penalties.
  long long step_best = *best;
  if (sparse) step_best = sparse->solve(pi, excess).value_or(*best);
  std::vector<long long> best_pi = pi;
  std::vector<int> dense_excess(size);
  bool unchecked = false;
  const auto check = [&] {
    if (!unchecked) return;
    unchecked = false;
    ++done;
    const std::optional<long long> exact = dense.solve(best_pi, dense_excess);
    if (exact && *exact > *best) best = exact;
    sparse->add_tree(dense);
  };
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
  bool over = false;
  for (long period = initial_period; !over && period > 0 && step > 0 && current_norm != 0;
       period /= 2, step /= 2) {
    for (long p = 1; step > 0 && p <= period && current_norm != 0; ++p) {
      if (done >= iterations || (stop && stop())) {
        over = true;
        break;
      }
      // Penalties that run away mean that no circuit exists (every machine
      // used with fewer tasks than machines, say): the dual is unbounded.
      // The ascent stops there, before a sum could overflow.
      bool runaway = false;
      for (std::size_t v = 0; v < size; ++v) {
        if (excess[v] != 0) pi[v] += step * (7 * excess[v] + 3 * last[v]) / 10;
        last[v] = excess[v];
        runaway |= pi[v] > kPenaltyLimit || pi[v] < -kPenaltyLimit;
      }
      if (runaway || step > kPenaltyLimit) {
        over = true;
        break;
      }
      const std::optional<long long> w =
          sparse ? sparse->solve(pi, excess) : dense.solve(pi, excess);
      ++done;
      current_norm = norm();
      if (w && *w > step_best) {
        step_best = *w;
        if (sparse) {
          best_pi = pi;
          unchecked = true;
        } else {
          best = w;
        }
        if (step_best >= enough) {
          check();
          if (*best >= enough) {
            over = true;
            break;
          }
        }
        if (initial_phase) step *= 2;
        if (p == period && (period *= 2) > initial_period) period = initial_period;
      } else if (initial_phase && p > period / 2) {
        initial_phase = false;
        p = 0;
        step = 3 * step / 4;
      }
    }
    check();
  }
  check();
  return best;
}

}  // namespace

std::int64_t held_karp(const Scenario& sc, std::vector<long long> ratio,
                       std::vector<long long> potential, const LowerBoundOptions& options) {
  const long iterations = options.iterations;
  const int dense = options.dense_nodes;
  const std::function<bool()>& stop = options.stop;
  const int m = sc.nb_machines();
  if (sc.nb_tasks() == 0 || m == 0 || iterations <= 0) return 0;
  TourGraph g = tour_graph(sc, std::move(ratio), std::move(potential));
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
    const std::optional<long long> any = held_karp_units(g, iterations, dense, stop);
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
  const std::optional<long long> all = held_karp_units(g, iterations / 2, dense, stop);
  for (int k = 0; k < m; ++k) {
    const int s = sc.start_node(k), e = sc.end_node(k);
    g.cost(s, e) = g.cost(e, s) = empty_route[static_cast<std::size_t>(k)];
  }
  const long double every_one =
      all ? over(static_cast<long double>(*all), shares) : std::numeric_limits<long double>::max();
  // Units of the bound with empty routes at which it stops mattering.
  const long double enough = every_one * kScale * (shares - least_share) / (1 - 1e-12L) + empty;
  const std::optional<long long> any =
      held_karp_units(g, iterations - iterations / 2, dense, stop,
                      enough < 0x1p62L ? static_cast<long long>(std::ceil(enough)) + 1
                                       : std::numeric_limits<long long>::max());
  if (!any) return 0;
  const long double one_empty =
      over(static_cast<long double>(*any) - static_cast<long double>(empty), shares - least_share);
  return rounded(std::min(one_empty, every_one));
}

}  // namespace uav::strong
