// The Lagrangian 1-tree bound on directed circuits against the cheapest
// circuit found by enumeration, on small random graphs with missing and
// forced arcs.

#include "assignment/directed_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace uav {
namespace {

using Arcs = std::vector<std::pair<int, int>>;
constexpr long long kNone = DirectedTreeAscent::kNoEdge;

// The cheapest circuit 0 -> order[1] -> ... -> 0 holding every arc of
// `forced`, by trying every order of the vertices after vertex 0.
std::optional<long long> cheapest_circuit(const Matrix<long long>& arc, const Arcs& forced) {
  const int r = arc.rows();
  std::vector<int> order(static_cast<std::size_t>(r));
  std::iota(order.begin(), order.end(), 0);
  std::vector<int> next(static_cast<std::size_t>(r));
  std::optional<long long> best;
  do {
    long long sum = 0;
    bool ok = true;
    for (int k = 0; k < r && ok; ++k) {
      const int a = order[static_cast<std::size_t>(k)];
      const int b = order[static_cast<std::size_t>((k + 1) % r)];
      next[static_cast<std::size_t>(a)] = b;
      ok = arc(a, b) != kNone;
      if (ok) sum += arc(a, b);
    }
    for (const auto& [a, b] : forced) ok = ok && next[static_cast<std::size_t>(a)] == b;
    if (ok && (!best || sum < *best)) best = sum;
  } while (std::next_permutation(order.begin() + 1, order.end()));
  return best;
}

struct Graph {
  Matrix<long long> arc;
  Arcs forced;
};

// Arc costs: a symmetric part in [lo, hi], plus `lean` times the
// difference of a random height per vertex (arcs uphill dearer, as legs
// against a wind), plus noise in [0, noise]; an arc missing with
// probability `missing` in 10; `nb_forced` forced arcs of a random circuit.
Graph random_graph(std::mt19937& rng, int r, int lo, int hi, int lean, int noise, int missing,
                   int nb_forced) {
  Graph g{Matrix<long long>(r, r, kNone), {}};
  std::uniform_int_distribution<int> base(lo, hi);
  std::uniform_int_distribution<int> extra(0, noise);
  std::vector<int> height(static_cast<std::size_t>(r));
  for (int& h : height) h = static_cast<int>(rng() % 11);
  for (int a = 0; a < r; ++a)
    for (int b = a + 1; b < r; ++b) {
      const long long s = base(rng);
      const long long up = static_cast<long long>(lean) * (height[static_cast<std::size_t>(b)] -
                                                           height[static_cast<std::size_t>(a)]);
      if (static_cast<int>(rng() % 10) >= missing) g.arc(a, b) = s + up + extra(rng);
      if (static_cast<int>(rng() % 10) >= missing) g.arc(b, a) = s - up + extra(rng);
    }
  std::vector<int> circuit(static_cast<std::size_t>(r));
  std::iota(circuit.begin(), circuit.end(), 0);
  std::shuffle(circuit.begin(), circuit.end(), rng);
  for (int k = 0; k < nb_forced; ++k) {
    const int a = circuit[static_cast<std::size_t>(k)];
    const int b = circuit[static_cast<std::size_t>((k + 1) % r)];
    if (g.arc(a, b) == kNone) g.arc(a, b) = base(rng);
    g.forced.emplace_back(a, b);
  }
  return g;
}

// Every bound, under any penalties, tied or apart, and every marginal of an
// arc is at most the cheapest circuit (through that arc); no circuit is
// reported only when there is none.
TEST(DirectedTreeAscent, NeverExceedsTheCheapestCircuit) {
  struct Case {
    const char* name;
    int lo, hi, lean, noise, missing, forced;
  };
  const std::vector<Case> cases = {
      {"complete, asymmetric", 1, 50, 0, 30, 0, 0},   {"a strong lean", 20, 60, 6, 3, 0, 0},
      {"missing arcs", 1, 50, 2, 10, 2, 0},           {"forced arcs", 1, 50, 3, 10, 1, 3},
      {"negative costs and ties", -5, 5, 1, 0, 1, 2},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int feasible = 0;
    for (int trial = 0; trial < 50; ++trial) {
      const int r = 3 + static_cast<int>(rng() % 5);
      const Graph g = random_graph(rng, r, c.lo, c.hi, c.lean, c.noise, c.missing, c.forced);
      const std::optional<long long> best = cheapest_circuit(g.arc, g.forced);
      for (const bool tied : {true, false}) {
        DirectedTreeAscent ascent;
        const bool loaded = ascent.load(g.arc, g.forced);
        std::vector<long long> out(static_cast<std::size_t>(r));
        std::vector<long long> in(static_cast<std::size_t>(r));
        for (long long& p : out) p = static_cast<long long>(rng() % 21) - 10;
        if (tied)
          in = out;
        else
          for (long long& p : in) p = static_cast<long long>(rng() % 21) - 10;
        const long long target = best ? *best + 1 : 1000;
        const long long bound = loaded ? ascent.ascend(out, in, target, 60, 2.0, tied)
                                       : DirectedTreeAscent::kInfeasible;
        if (!best) continue;
        ++feasible;
        ASSERT_NE(bound, DirectedTreeAscent::kInfeasible) << "trial " << trial;
        EXPECT_LE(bound, *best) << "trial " << trial << (tied ? " tied" : " apart");
        if (tied) {
          EXPECT_EQ(out, in);
        }
        EXPECT_EQ(ascent.bound(out, in), bound) << "the kept penalties give the bound reported";
        Matrix<long long> marginal;
        ascent.marginals(out, in, marginal);
        for (int a = 0; a < r; ++a)
          for (int b = 0; b < r; ++b) {
            if (a == b || g.arc(a, b) == kNone) continue;
            Arcs more = g.forced;
            more.emplace_back(a, b);
            const std::optional<long long> through = cheapest_circuit(g.arc, more);
            if (through) {
              EXPECT_LE(marginal(a, b), *through) << "trial " << trial << " arc " << a << "->" << b;
            }
          }
      }
    }
    EXPECT_GT(feasible, 20);
  }
}

// Costs s(a, b) + h(b) - h(a): every circuit costs what its symmetric part
// costs, and the penalties apart can take the heights out entirely, where
// the cheaper arc of each pair (tied) undercuts every circuit by far.
TEST(DirectedTreeAscent, ApartPenaltiesTakeTheLeanOut) {
  const int r = 7;
  Matrix<long long> arc(r, r, kNone);
  const std::vector<long long> height = {0, 300, 600, 900, 1200, 1500, 1800};
  for (int a = 0; a < r; ++a)
    for (int b = 0; b < r; ++b)
      if (a != b) {
        const int gap = std::min((a - b + r) % r, (b - a + r) % r);  // round a circle
        arc(a, b) = 100 * gap + height[static_cast<std::size_t>(b)] -
                    height[static_cast<std::size_t>(a)] + 2000;
      }
  const std::optional<long long> best = cheapest_circuit(arc, {});
  ASSERT_TRUE(best);
  EXPECT_EQ(*best, 7 * 2100);
  DirectedTreeAscent ascent;
  ASSERT_TRUE(ascent.load(arc, {}));
  std::vector<long long> out(r, 0);
  std::vector<long long> in(r, 0);
  const long long tied = ascent.ascend(out, in, *best + 1, 300, 2.0, true);
  std::fill(out.begin(), out.end(), 0);
  std::fill(in.begin(), in.end(), 0);
  const long long apart = ascent.ascend(out, in, *best + 1, 300, 2.0, false);
  EXPECT_LT(tied, *best - 1000);
  EXPECT_LE(apart, *best);
  EXPECT_GT(apart, *best - 100);
}

// Forced arcs that no circuit can hold: two out of one vertex, two into
// one, a circuit of two, a circuit through fewer than every vertex.
TEST(DirectedTreeAscent, RefusesForcedArcsThatNoCircuitHolds) {
  Matrix<long long> arc(4, 4, 5);
  for (int v = 0; v < 4; ++v) arc(v, v) = kNone;
  const std::vector<Arcs> refused = {
      {{0, 1}, {0, 2}}, {{0, 2}, {1, 2}}, {{0, 1}, {1, 0}}, {{0, 1}, {1, 2}, {2, 0}}};
  for (const Arcs& forced : refused) {
    DirectedTreeAscent ascent;
    std::vector<long long> out(4, 0);
    std::vector<long long> in(4, 0);
    EXPECT_TRUE(!ascent.load(arc, forced) ||
                ascent.bound(out, in) == DirectedTreeAscent::kInfeasible);
  }
  DirectedTreeAscent ascent;
  EXPECT_TRUE(ascent.load(arc, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}));
  std::vector<long long> out(4, 0);
  std::vector<long long> in(4, 0);
  EXPECT_EQ(ascent.bound(out, in), 20);
}

}  // namespace
}  // namespace uav
