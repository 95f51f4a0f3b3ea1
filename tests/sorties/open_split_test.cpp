// The open split of a route's first tasks, the constraint model's lower
// bound on a machine with an endurance while its route is being built:
// never above the best split of any completion, and no completion flyable
// when it finds none.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "sorties/sortie_split.hpp"
#include "support/random_table.hpp"
#include "support/sortie_enumeration.hpp"

namespace uav {
namespace {

TEST(OpenSplit, NeverAboveAnyCompletionAndInfeasibleOnlyWhenEveryCompletionIs) {
  SortieSplitter splitter;
  int compared = 0, tight = 0, refused = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 gen(seed);
    const int n = 2 + static_cast<int>(seed % 7);  // 2 to 8 tasks
    const Scenario sc = testing::random_table(n, 2, seed, 1, 100);
    const int k = static_cast<int>(seed % 2);
    const bool at_start = gen() % 2 == 0;
    const MachineSorties ms = testing::random_base(sc, k, gen, at_start, 300);
    std::vector<int> tasks(static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t) tasks[static_cast<std::size_t>(t)] = t;
    std::shuffle(tasks.begin(), tasks.end(), gen);
    for (int q = 1; q <= n; ++q) {
      const std::vector<int> prefix(tasks.begin(), tasks.begin() + q);
      const int last = prefix.back();
      // What the model knows: the route may go on to any task not yet on it,
      // or to its end, or land at the base.
      long long onward = leg_to_base(sc, k, ms, last);
      onward = std::min<long long>(onward, sc.leg(k, last, sc.end_node(k)));
      for (int t = q; t < n; ++t)
        onward = std::min<long long>(onward, sc.leg(k, last, tasks[static_cast<std::size_t>(t)]));
      const std::optional<long long> bound = splitter.open_duration(sc, k, ms, prefix, onward);
      // Random completions: some of the other tasks, in a random order.
      for (int draw = 0; draw < 6; ++draw) {
        std::vector<int> rest(tasks.begin() + q, tasks.end());
        std::shuffle(rest.begin(), rest.end(), gen);
        rest.resize(std::uniform_int_distribution<std::size_t>(0, rest.size())(gen));
        std::vector<int> route = prefix;
        route.insert(route.end(), rest.begin(), rest.end());
        const std::optional<long long> whole = splitter.duration(sc, k, ms, route);
        if (!bound) {
          EXPECT_FALSE(whole.has_value()) << "seed " << seed << ", prefix of " << q;
          ++refused;
          continue;
        }
        if (!whole) continue;
        ++compared;
        EXPECT_LE(*bound, *whole) << "seed " << seed << ", prefix of " << q;
        tight += *bound == *whole ? 1 : 0;
      }
    }
  }
  // Every kind of answer was seen, and the bound is often exact.
  EXPECT_GT(compared, 1000);
  EXPECT_GT(refused, 20);
  EXPECT_GT(tight, 100);
}

// By hand: one machine, start and base at node 2, end node 3; tasks 0 and 1.
TEST(OpenSplit, ChargesTheOpenSortieAndTheLandingsBeforeIt) {
  // clang-format off
  std::vector<int> table = {
      0,  50, 10, 10,
      50, 0,  10, 10,
      10, 10, 0,  0,
      0,  0,  0,  0};
  // clang-format on
  const Scenario sc = Scenario::from_matrix(2, 1, std::move(table));
  MachineSorties ms;
  ms.endurance = 100;
  ms.turnaround = 5;
  SortieSplitter splitter;
  const std::vector<int> one = {0};
  const std::vector<int> two = {0, 1};
  // Task 0 alone, flying on for 10 s at least: 10 + 10.
  EXPECT_EQ(splitter.open_duration(sc, 0, ms, one, 10), 20);
  // Then 1: through the base (10 + 10, 5, 10) or directly (10 + 50), then
  // 10 s more: 35 + 10.
  EXPECT_EQ(splitter.open_duration(sc, 0, ms, two, 10), 45);
  // 75 s more: one sortie through both would pass the endurance (10 + 50 +
  // 75), so the landing before 1 it is: 20, 5, 10 + 75.
  EXPECT_EQ(splitter.open_duration(sc, 0, ms, two, 75), 110);
  // Past it either way.
  EXPECT_FALSE(splitter.open_duration(sc, 0, ms, two, 91).has_value());
}

}  // namespace
}  // namespace uav
