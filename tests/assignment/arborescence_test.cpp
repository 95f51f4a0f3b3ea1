// The minimum arborescence against enumeration on small random graphs with
// missing arcs and many ties.

#include "assignment/arborescence.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "support/random_table.hpp"

namespace uav {
namespace {

// Every node but the root picks a parent among its entering arcs; the picks
// must reach the root from every node without a cycle.
std::optional<long long> least_by_enumeration(const Matrix<long long>& w, int root) {
  const int n = w.rows();
  std::vector<int> parent(static_cast<std::size_t>(n), -1);
  std::optional<long long> best;
  std::function<void(int)> pick = [&](int v) {
    if (v == n) {
      long long sum = 0;
      for (int x = 0; x < n; ++x) {
        if (x == root) continue;
        int y = x;
        for (int steps = 0; y != root && steps <= n; ++steps)
          y = parent[static_cast<std::size_t>(y)];
        if (y != root) return;
        sum += w(parent[static_cast<std::size_t>(x)], x);
      }
      if (!best || sum < *best) best = sum;
      return;
    }
    if (v == root) return pick(v + 1);
    for (int u = 0; u < n; ++u) {
      if (u == v || w(u, v) < 0) continue;
      parent[static_cast<std::size_t>(v)] = u;
      pick(v + 1);
    }
  };
  pick(0);
  return best;
}

TEST(MinArborescence, AgreesWithEnumeration) {
  struct Case {
    const char* name;
    long long hi;
    unsigned missing;  // one arc in `missing` is absent
  };
  const Case cases[] = {{"many ties, a quarter missing", 11, 4},
                        {"wide range, half missing", 1000, 2}};
  std::mt19937 gen(17);
  for (const Case& c : cases) {
    int none = 0;
    for (int trial = 0; trial < 300; ++trial) {
      const int n = 1 + static_cast<int>(gen() % 6);
      Matrix<long long> w = testing::random_matrix(n, n, gen, 0, c.hi);
      for (long long& x : w.flat())
        if (gen() % c.missing == 0) x = -1;
      const int root = static_cast<int>(gen() % static_cast<unsigned>(n));
      const std::optional<long long> expected = least_by_enumeration(w, root);
      none += expected ? 0 : 1;
      EXPECT_EQ(min_arborescence(w, root), expected)
          << c.name << ": " << n << " nodes, root " << root << ", trial " << trial;
    }
    EXPECT_GT(none, 0) << c.name << ": some graphs have no arborescence";
  }
}

// Nested cycles: the cheapest entering arcs form the cycle 1 -> 2 -> 3 -> 1,
// and once it is contracted, a second cycle with node 4; only the second
// contraction shows that entering at 4 from the root is the way in.
TEST(MinArborescence, ContractsCyclesTwice) {
  constexpr long long x = -1;
  Matrix<long long> w(5, 5, x);
  const long long arcs[][3] = {{1, 2, 1}, {2, 3, 1},  {3, 1, 1}, {3, 4, 2},
                               {4, 1, 2}, {0, 1, 20}, {0, 4, 10}};
  for (const auto& a : arcs) w(static_cast<int>(a[0]), static_cast<int>(a[1])) = a[2];
  EXPECT_EQ(min_arborescence(w, 0), least_by_enumeration(w, 0));
  EXPECT_EQ(min_arborescence(w, 0), 10 + 2 + 1 + 1);
}

// A solver kept from graph to graph gives what a fresh one gives.
TEST(MinArborescence, ReusedSolverAgreesWithFreshOnes) {
  std::mt19937 gen(37);
  ArborescenceSolver reused;
  for (int trial = 0; trial < 100; ++trial) {
    const int n = 1 + static_cast<int>(gen() % 8);
    Matrix<long long> w = testing::random_matrix(n, n, gen, 0, 30);
    for (long long& x : w.flat())
      if (gen() % 3 == 0) x = -1;
    const int root = static_cast<int>(gen() % static_cast<unsigned>(n));
    EXPECT_EQ(reused.solve(w, root), min_arborescence(w, root)) << n << " nodes, trial " << trial;
  }
}

}  // namespace
}  // namespace uav
