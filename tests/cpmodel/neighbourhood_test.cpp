#include "cpmodel/neighbourhood.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

namespace uav {
namespace {

using V = std::vector<int>;

// Draws the scripted values in order (each checked against its bound), then
// zeros; counts the draws.
struct Script {
  V values;
  std::size_t next = 0;
  Draw draw() {
    return [this](unsigned bound) {
      EXPECT_GT(bound, 0u);
      const unsigned v = next < values.size() ? static_cast<unsigned>(values[next]) : 0U;
      ++next;
      EXPECT_LT(v, bound) << "draw " << next;
      return v;
    };
  }
};

// Ten tasks on three machines: durations 300 (machine 1), 200 (0), 100 (2).
// Tasks lie on a line: task t at position t.
NeighbourhoodInput ten_tasks(unsigned long idle = 0, int level = 0) {
  NeighbourhoodInput in;
  in.nb_tasks = 10;
  in.durations = {200, 300, 100};
  in.routes = {{0, 1, 2}, {3, 4, 5, 6}, {7, 8, 9}};
  in.idle = idle;
  in.level = level;
  in.distance = [](int a, int b) { return std::abs(a - b); };
  return in;
}

std::set<int> as_set(const V& v) {
  return {v.begin(), v.end()};
}

TEST(Neighbourhood, RanksAndFocus) {
  EXPECT_EQ(machines_by_rank({200, 300, 100}), (V{1, 0, 2}));
  EXPECT_EQ(machines_by_rank({5, 7, 7, 5}), (V{1, 2, 0, 3}));  // ties: lowest machine first
  // The focus moves down one rank every kFocusRestarts idle restarts, over
  // the ranks above the last, and wraps round.
  const struct {
    unsigned long idle;
    int machines;
    int rank;
  } cases[] = {{0, 3, 0}, {7, 3, 0}, {8, 3, 1},  {16, 3, 0},
               {8, 2, 0}, {8, 1, 0}, {24, 4, 0}, {16, 4, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(focus_rank(c.idle, c.machines), c.rank) << c.idle << " " << c.machines;
}

TEST(Neighbourhood, ChoosesTheRoutesNearestOrRandomTasksAsDrawn) {
  struct Case {
    const char* name;
    NeighbourhoodInput in;
    V draws;
    std::set<int> expected;  // empty: check the size only
    std::size_t size;
  };
  const std::vector<Case> cases = {
      // Longest route (1) with the partner of draw 1 -> rank 2, machine 2;
      // all seven of their tasks are freed (at most n - 1).
      {"routes, longest with a drawn partner", ten_tasks(), {0, 0, 1}, {3, 4, 5, 6, 7, 8, 9}, 7},
      {"routes, longest with the second", ten_tasks(), {0, 0, 0}, {0, 1, 2, 3, 4, 5, 6}, 7},
      // Focus on rank 1 (machine 0) after 8 idle restarts: the partner is
      // the shortest route, at most 10 tasks.
      {"routes below the longest", ten_tasks(8), {0, 0}, {0, 1, 2, 7, 8, 9}, 6},
      // Nearest: base 3, seed task 5 on the line: 5 and its two nearest, 4
      // and 6.
      {"nearest to a drawn task", ten_tasks(), {0, 1, 5}, {4, 5, 6}, 3},
      // Below the longest, the seed is a task of the focused route (machine
      // 0, its task at index 2: task 2).
      {"nearest to a task of the focus", ten_tasks(8), {0, 1, 2}, {1, 2, 3}, 3},
      // Random: base 3 + 2 per level.
      {"random, level 2", ten_tasks(0, 2), {0, 2, 9, 0, 0, 0, 0, 0, 0}, {}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script s{c.draws};
    const Neighbourhood nb = choose_neighbourhood(c.in, s.draw());
    EXPECT_FALSE(nb.whole);
    EXPECT_EQ(nb.freed.size(), c.size);
    EXPECT_EQ(as_set(nb.freed).size(), nb.freed.size()) << "tasks freed twice";
    if (!c.expected.empty()) {
      EXPECT_EQ(as_set(nb.freed), c.expected);
    }
  }
}

TEST(Neighbourhood, WholeProblemWhenTheDrawnSizeCoversEveryTask) {
  NeighbourhoodInput in = ten_tasks();
  in.nb_tasks = 5;
  in.routes = {{0, 1}, {2, 3}, {4}};
  Script s{{2}};  // base 3 + 2 = 5 >= 5 tasks
  EXPECT_TRUE(choose_neighbourhood(in, s.draw()).whole);
  EXPECT_EQ(s.next, 1u);  // nothing more drawn
}

// Whatever the draws: distinct tasks, fewer than all, never none.
TEST(Neighbourhood, AnyDrawsFreeDistinctTasksFewerThanAll) {
  std::mt19937 rng(3);
  const Draw draw = [&rng](unsigned bound) { return static_cast<unsigned>(rng() % bound); };
  for (int trial = 0; trial < 2000; ++trial) {
    NeighbourhoodInput in = ten_tasks(static_cast<unsigned long>(trial % 40), trial % 5);
    if (trial % 3 == 0) in.routes = {{}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}};
    const Neighbourhood nb = choose_neighbourhood(in, draw);
    if (nb.whole) continue;
    EXPECT_FALSE(nb.freed.empty());
    EXPECT_LT(nb.freed.size(), 10u);
    EXPECT_EQ(as_set(nb.freed).size(), nb.freed.size());
    for (int t : nb.freed) EXPECT_TRUE(t >= 0 && t < 10) << t;
  }
}

}  // namespace
}  // namespace uav
