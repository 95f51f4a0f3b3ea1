// The Held-Karp 1-tree bound against the cheapest Hamiltonian cycle found by
// enumeration, on small random graphs with missing and forced edges.

#include "assignment/one_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace uav {
namespace {

using Edges = std::vector<std::pair<int, int>>;
constexpr long long kNone = OneTreeAscent::kNoEdge;

// The cheapest Hamiltonian cycle holding every edge of `forced`, by trying
// every order of the vertices after vertex 0.
std::optional<long long> cheapest_cycle(const Matrix<long long>& w, const Edges& forced) {
  const int r = w.rows();
  std::vector<int> order(static_cast<std::size_t>(r));
  std::iota(order.begin(), order.end(), 0);
  std::optional<long long> best;
  do {
    long long sum = 0;
    bool ok = true;
    for (int k = 0; k < r && ok; ++k) {
      const int a = order[static_cast<std::size_t>(k)];
      const int b = order[static_cast<std::size_t>((k + 1) % r)];
      ok = w(a, b) != kNone;
      if (ok) sum += w(a, b);
    }
    for (const auto& [a, b] : forced) {
      if (!ok) break;
      const auto pa = std::find(order.begin(), order.end(), a) - order.begin();
      const auto pb = std::find(order.begin(), order.end(), b) - order.begin();
      const auto gap = (pa - pb + r) % r;
      ok = gap == 1 || gap == r - 1;
    }
    if (ok && (!best || sum < *best)) best = sum;
  } while (std::next_permutation(order.begin() + 1, order.end()));
  return best;
}

struct Graph {
  Matrix<long long> weight;
  Edges forced;
};

// Weights in [lo, hi], an edge missing with probability `missing` in 10,
// and up to `nb_forced` forced edges drawn from a random cycle (so that they
// can be held together) or, with `any_forced`, from any pair not drawn yet.
Graph random_graph(std::mt19937& rng, int r, int lo, int hi, int missing, int nb_forced,
                   bool any_forced) {
  Graph g{Matrix<long long>(r, r, kNone), {}};
  std::uniform_int_distribution<int> weight(lo, hi);
  for (int a = 0; a < r; ++a)
    for (int b = a + 1; b < r; ++b)
      if (static_cast<int>(rng() % 10) >= missing) g.weight(a, b) = g.weight(b, a) = weight(rng);
  std::vector<int> cycle(static_cast<std::size_t>(r));
  std::iota(cycle.begin(), cycle.end(), 0);
  std::shuffle(cycle.begin(), cycle.end(), rng);
  for (int k = 0; k < nb_forced; ++k) {
    int a = cycle[static_cast<std::size_t>(k)];
    int b = cycle[static_cast<std::size_t>((k + 1) % r)];
    if (any_forced) {
      a = static_cast<int>(rng() % static_cast<unsigned>(r));
      b = static_cast<int>(rng() % static_cast<unsigned>(r));
      const auto same = [&](const std::pair<int, int>& e) {
        return (e.first == a && e.second == b) || (e.first == b && e.second == a);
      };
      // An edge forced twice stands for two arcs, a cycle of two (refused).
      if (a == b || std::any_of(g.forced.begin(), g.forced.end(), same)) continue;
    }
    if (g.weight(a, b) == kNone) g.weight(a, b) = g.weight(b, a) = weight(rng);
    g.forced.emplace_back(a, b);
  }
  return g;
}

// Every bound the ascent reports, under any penalties, and every marginal
// (the least 1-tree holding one more edge) is at most the cheapest cycle;
// no cycle is reported only when there is none.
TEST(OneTreeAscent, NeverExceedsTheCheapestCycle) {
  struct Case {
    const char* name;
    int lo, hi, missing, forced;
    bool any_forced;
  };
  const std::vector<Case> cases = {
      {"complete, no forced edge", 1, 50, 0, 0, false},
      {"missing edges", 1, 50, 3, 0, false},
      {"forced edges of one cycle", 1, 50, 1, 3, false},
      {"forced edges drawn anywhere", 1, 20, 1, 3, true},
      {"negative weights and ties", -5, 5, 2, 2, false},
  };
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int feasible = 0;
    for (int trial = 0; trial < 60; ++trial) {
      const int r = 3 + static_cast<int>(rng() % 5);
      const Graph g = random_graph(rng, r, c.lo, c.hi, c.missing, c.forced, c.any_forced);
      const std::optional<long long> best = cheapest_cycle(g.weight, g.forced);
      OneTreeAscent ascent;
      const bool loaded = ascent.load(g.weight, g.forced);
      std::vector<long long> pi(static_cast<std::size_t>(r));
      for (long long& p : pi) p = static_cast<long long>(rng() % 21) - 10;
      const long long bound =
          loaded ? ascent.ascend(pi, best ? *best + 1 : 1000, 50, 2.0) : OneTreeAscent::kInfeasible;
      if (!best) continue;
      ++feasible;
      ASSERT_NE(bound, OneTreeAscent::kInfeasible) << "trial " << trial;
      EXPECT_LE(bound, *best) << "trial " << trial;
      std::vector<int> degree;
      EXPECT_LE(ascent.tree(pi, degree), *best);
      Matrix<long long> marginal;
      ascent.marginals(pi, marginal);
      for (int a = 0; a < r; ++a)
        for (int b = 0; b < r; ++b) {
          if (a == b || g.weight(a, b) == kNone) continue;
          Edges more = g.forced;
          more.emplace_back(a, b);
          const std::optional<long long> through = cheapest_cycle(g.weight, more);
          if (through) {
            EXPECT_LE(marginal(a, b), *through) << "trial " << trial << " edge " << a << "-" << b;
          }
        }
    }
    // A case whose draws are never feasible shows little.
    EXPECT_GT(feasible, 10);
  }
}

// Points on a circle: the cheapest cycle goes round, and the ascent finds
// it exactly; forcing a chord raises the bound.
TEST(OneTreeAscent, ReachesTheCycleOnPointsRoundACircle) {
  const int r = 6;
  Matrix<long long> w(r, r, kNone);
  for (int a = 0; a < r; ++a)
    for (int b = 0; b < r; ++b) {
      const int gap = std::min((a - b + r) % r, (b - a + r) % r);
      if (gap > 0) w(a, b) = gap == 1 ? 10 : gap == 2 ? 17 : 20;
    }
  OneTreeAscent ascent;
  ASSERT_TRUE(ascent.load(w, {}));
  std::vector<long long> pi(r, 0);
  EXPECT_EQ(ascent.ascend(pi, 61, 100), 60);
  ASSERT_TRUE(ascent.load(w, {{0, 3}}));
  std::vector<long long> chord(r, 0);
  const long long with_chord = ascent.ascend(chord, 1000, 100);
  EXPECT_GT(with_chord, 60);
  EXPECT_LE(with_chord, *cheapest_cycle(w, {{0, 3}}));
}

// Forced edges that no Hamiltonian cycle holds.
TEST(OneTreeAscent, RefusesForcedEdgesThatNoCycleHolds) {
  Matrix<long long> w(5, 5, 1);
  OneTreeAscent ascent;
  EXPECT_FALSE(ascent.load(w, {{0, 1}, {0, 2}, {0, 3}}));                 // three at vertex 0
  EXPECT_FALSE(ascent.load(w, {{0, 1}, {1, 0}}));                         // one edge twice
  EXPECT_FALSE(ascent.load(w, {{0, 1}, {1, 2}, {2, 0}}));                 // a cycle of three
  EXPECT_TRUE(ascent.load(w, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}));  // the whole cycle
  std::vector<long long> pi(5, 0);
  EXPECT_EQ(ascent.ascend(pi, 100, 10), 5);
}

}  // namespace
}  // namespace uav
