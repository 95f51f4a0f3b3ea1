// The split of a fixed task order into sorties against the enumeration of
// every split, and the least endurance a task needs against the split of
// that task alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "sorties/sortie_feasibility.hpp"
#include "sorties/sortie_split.hpp"
#include "support/random_table.hpp"
#include "support/sortie_enumeration.hpp"

namespace uav {
namespace {

using testing::enumerate_splits;
using testing::Enumerated;

// The fewest sorties of any split within the endurance (for the cases where
// the best split needs more).
int fewest_sorties(const Scenario& sc, int k, const MachineSorties& ms, std::vector<int> order) {
  // Same enumeration with the turnaround as the only cost: the fewest
  // sorties win by duration once the turnaround dwarfs every leg.
  MachineSorties heavy = ms;
  heavy.turnaround = 1 << 24;
  return enumerate_splits(sc, k, heavy, order).sorties;
}

// The split's sorties are contiguous, in order, within the endurance, and
// add up to its duration.
void expect_consistent(const SortieSplit& s, const MachineSorties& ms, int n) {
  ASSERT_FALSE(s.sorties.empty());
  EXPECT_EQ(s.sorties.front().begin, 0);
  EXPECT_EQ(s.sorties.back().end, n);
  long long total = static_cast<long long>(s.sorties.size() - 1) * ms.turnaround;
  for (std::size_t i = 0; i < s.sorties.size(); ++i) {
    EXPECT_LE(s.sorties[i].duration, ms.endurance);
    if (i > 0) {
      EXPECT_EQ(s.sorties[i].begin, s.sorties[i - 1].end);
    }
    total += s.sorties[i].duration;
  }
  EXPECT_EQ(total, s.duration);
}

TEST(SortieSplit, BestSplitEqualsEnumerationOnRandomAsymmetricTables) {
  SortieSplitter splitter;
  int feasible = 0, infeasible = 0, more_than_fewest = 0, with_ferries = 0;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    std::mt19937 gen(seed);
    const int n = static_cast<int>(seed % 9);  // 0 to 8 tasks
    const Scenario sc = testing::random_table(n, 2, seed, 1, 100);
    const int k = static_cast<int>(seed % 2);
    const MachineSorties ms = testing::random_base(sc, k, gen, seed % 3 == 0, 260);
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t) order[static_cast<std::size_t>(t)] = t;
    std::shuffle(order.begin(), order.end(), gen);

    const Enumerated expected = enumerate_splits(sc, k, ms, order);
    const std::optional<SortieSplit> split = splitter.split(sc, k, ms, order);
    const std::optional<long long> duration = splitter.duration(sc, k, ms, order);
    ASSERT_EQ(split.has_value(), expected.duration >= 0) << "seed " << seed;
    ASSERT_EQ(duration.has_value(), expected.duration >= 0) << "seed " << seed;
    if (!split) {
      ++infeasible;
      continue;
    }
    ++feasible;
    EXPECT_EQ(split->duration, expected.duration) << "seed " << seed;
    EXPECT_EQ(*duration, expected.duration) << "seed " << seed;
    EXPECT_EQ(static_cast<int>(split->sorties.size()), expected.sorties) << "seed " << seed;
    expect_consistent(*split, ms, n);
    if (expected.sorties > fewest_sorties(sc, k, ms, order)) ++more_than_fewest;
    for (const Sortie& s : split->sorties) with_ferries += s.begin == s.end && n > 0 ? 1 : 0;
  }
  // The tables must have exercised every kind of answer.
  EXPECT_GT(feasible, 100);
  EXPECT_GT(infeasible, 10);
  EXPECT_GT(more_than_fewest, 10);
  EXPECT_GT(with_ferries, 0);
}

// Nodes: tasks a = 0, b = 1; start 2, end 3 (one machine). The start is
// 10 s from each task and back, the end 10 s from each task.
Scenario two_tasks(int a_to_b) {
  // clang-format off
  std::vector<int> table = {
      0,  a_to_b, 10, 10,
      50, 0,      10, 10,
      10, 10,     0,  0,
      0,  0,      0,  0};
  // clang-format on
  return Scenario::from_matrix(2, 1, std::move(table));
}

TEST(SortieSplit, MoreSortiesThanTheFewestWhenTheyAreShorter) {
  // One sortie start-a-b-end lasts 10 + 50 + 10 = 70; landing at the base
  // (the start) between them, 10 + 10 and 10 + 10, plus a turnaround of 5.
  const Scenario sc = two_tasks(50);
  MachineSorties ms;
  ms.endurance = 100;
  ms.turnaround = 5;
  SortieSplitter splitter;
  const std::vector<int> order = {0, 1};
  const auto split = splitter.split(sc, 0, ms, order);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->duration, 45);
  EXPECT_EQ(split->sorties, (std::vector<Sortie>{{0, 1, 20}, {1, 2, 20}}));
  // A turnaround of 31 makes the one sortie better.
  ms.turnaround = 31;
  EXPECT_EQ(splitter.split(sc, 0, ms, order)->sorties, (std::vector<Sortie>{{0, 2, 70}}));
  // Equal durations (70 either way): the fewer sorties.
  ms.turnaround = 30;
  EXPECT_EQ(splitter.split(sc, 0, ms, order)->sorties, (std::vector<Sortie>{{0, 2, 70}}));
  // An endurance of 69 needs the two sorties whatever the turnaround.
  ms.endurance = 69;
  EXPECT_EQ(splitter.split(sc, 0, ms, order)->duration, 70);
  // An endurance of 19 flies neither.
  ms.endurance = 19;
  EXPECT_FALSE(splitter.split(sc, 0, ms, order));
}

TEST(SortieSplit, FerryFlightsReachTasksTheStartCannot) {
  // A base of its own, 10 s from every task; endurance 50.
  MachineSorties ms;
  ms.endurance = 50;
  ms.turnaround = 7;
  ms.own_base = true;
  ms.from_base = {10, 10};
  ms.to_base = {10, 10};
  ms.start_to_base = 40;
  ms.base_to_end = 45;
  SortieSplitter splitter;
  const std::vector<int> order = {0, 1};
  // start-a-b-end lasts 10 + 5 + 10 = 25: no ferry, no base.
  const auto direct = splitter.split(two_tasks(5), 0, ms, order);
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->sorties, (std::vector<Sortie>{{0, 2, 25}}));
  // The start 90 s from every task, a to b 90 s: the first sortie is the
  // ferry to the base, then a and b apart.
  // clang-format off
  std::vector<int> far = {
      0,  90, 0, 10,
      50, 0,  0, 10,
      90, 90, 0, 0,
      0,  0,  0, 0};
  // clang-format on
  const Scenario far_start = Scenario::from_matrix(2, 1, std::move(far));
  const auto ferried = splitter.split(far_start, 0, ms, order);
  ASSERT_TRUE(ferried);
  EXPECT_EQ(ferried->sorties, (std::vector<Sortie>{{0, 0, 40}, {0, 1, 20}, {1, 2, 20}}));
  EXPECT_EQ(ferried->duration, 40 + 20 + 20 + 2 * 7);
}

TEST(SortieFeasibility, NeededEnduranceIsWhatTheTaskAloneNeeds) {
  SortieSplitter splitter;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 gen(seed);
    const Scenario sc = testing::random_table(3, 1, seed, 1, 100);
    MachineSorties ms = testing::random_base(sc, 0, gen, seed % 2 == 0, 260);
    for (int t = -1; t < 3; ++t) {
      const std::optional<int> task = t < 0 ? std::nullopt : std::optional<int>(t);
      const long long needed = needed_endurance(sc, 0, ms, task);
      const std::vector<int> order = task ? std::vector<int>{t} : std::vector<int>{};
      ms.endurance = static_cast<int>(needed);
      EXPECT_TRUE(splitter.split(sc, 0, ms, order)) << "seed " << seed << ", task " << t;
      ms.endurance = static_cast<int>(needed - 1);
      EXPECT_FALSE(splitter.split(sc, 0, ms, order)) << "seed " << seed << ", task " << t;
    }
  }
}

}  // namespace
}  // namespace uav
