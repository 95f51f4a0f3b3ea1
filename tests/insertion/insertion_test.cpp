/*
 * Checks the insertion of one node into a route, then the building of whole plans on top of it.
 * The tests climb in that order: the cost of a given position, the insertion itself, the choice of
 * the cheapest position, plans from an allocation, and plans from a random allocation. Each level
 * is checked against the one below, so a fault in insert_at_position or insertion_cost also shows
 * in later tests. In small_scenario tasks are nodes 0 to 2, machine 0 runs from node 3 to 5 and
 * machine 1 from 4 to 6. Expected values rest on its legs.
 */
#include "insertion/insertion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/fixtures.hpp"
#include "utils/rng.hpp"

namespace uav {
namespace {

using testing::failure_of;
using testing::kIndexOutOfBounds;
using testing::kTl;
using testing::route_of;
using testing::small_scenario;

// Inserting t into machine m's plan puts it at index p, between the nodes now at p - 1 and p.
struct CostCase {
  int m, t;
  Plan plan;
  int p;
  int expected;
};

// The cost is the leg in, plus the leg out, minus the leg they replace. Task 0 at position 3 of
// [3, 1, 2, 5] gives 20 + 50 - 30 = 40. Since legs need not obey the triangle inequality, a detour
// can save time and the result can be negative.
TEST(InsertionCost, ExtraDurationOfAPosition) {
  const Scenario sc = small_scenario();
  const CostCase cases[] = {
      {1, 2, {4, 6}, 1, -30},  // 10 + 10 - 50: below zero
      {0, 1, {3, 5}, 1, 70},   // 100 + 40 - 70
      {0, 0, {3, 1, 2, 5}, 1, 100},
      {0, 0, {3, 1, 2, 5}, 2, 40},
      {0, 0, {3, 1, 2, 5}, 3, 40},
      {1, 0, {4, 2, 6}, 1, 70},
      {1, 0, {4, 2, 6}, 2, 30},
      // The matrix is not symmetric: the same legs the other way round.
      {1, 0, {6, 2, 4}, 1, 100 + 40 - 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(insertion_cost(sc, c.m, c.t, c.plan, c.p), c.expected)
        << "m " << c.m << " t " << c.t << " p " << c.p;
    // It is the change of the route duration.
    EXPECT_EQ(route_of(sc, c.m, insert_at_position(c.t, c.plan, c.p)) - route_of(sc, c.m, c.plan),
              c.expected);
  }
}

// A cost needs a node on both sides, so for a plan of three nodes only positions 1 and 2 are
// valid, although insert_at_position also accepts 0 and 3. The machine, the task and the plan's
// own nodes are checked too: node 7 is one past the last of the seven.
TEST(InsertionCost, BadMachineNodeOrPositionIsOutOfBounds) {
  const Scenario sc = small_scenario();
  const Plan plan = {3, 1, 5};
  const CostCase cases[] = {
      {0, 0, plan, 0, 0},  {0, 0, plan, 3, 0},      {0, 0, plan, -1, 0},
      {-1, 0, plan, 1, 0}, {2, 0, plan, 1, 0},      {0, 7, plan, 1, 0},
      {0, -1, plan, 1, 0}, {0, 0, {3, 7, 5}, 1, 0}, {0, 0, {}, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure_of([&] { insertion_cost(sc, c.m, c.t, c.plan, c.p); }), kIndexOutOfBounds)
        << "m " << c.m << " t " << c.t << " p " << c.p;
}

// Here e is the node to insert and p the index it has afterwards. The cases that must fail leave
// expected empty, as it is not read there.
struct AtCase {
  int e;
  Plan plan;
  int p;
  Plan expected;
};

TEST(InsertAtPosition, AnyPositionFromZeroToLength) {
  const AtCase cases[] = {
      {0, {3, 1, 5}, 0, {0, 3, 1, 5}},  // before the start node
      {0, {3, 1, 5}, 1, {3, 0, 1, 5}},
      {0, {3, 1, 5}, 2, {3, 1, 0, 5}},
      {0, {3, 1, 5}, 3, {3, 1, 5, 0}},  // after the end node
      {9, {}, 0, {9}},
      {2, {2}, 1, {2, 2}},  // no check that the node is already there
  };
  for (const auto& c : cases) {
    // The plan is copied first so that the last check can show that the insertion returns a new
    // plan and leaves its argument alone.
    const Plan before = c.plan;
    EXPECT_EQ(insert_at_position(c.e, c.plan, c.p), c.expected) << c.p;
    EXPECT_EQ(c.plan, before);
  }
}

// Position equal to the length appends, so the first bad one is length + 1: 4 for three nodes, 1
// for an empty plan. INT_MAX and INT_MIN cover a range test that would overflow by adding to or
// subtracting from the position.
TEST(InsertAtPosition, OutsideZeroToLengthIsTl) {
  const AtCase cases[] = {
      {0, {3, 1, 5}, -1, {}}, {0, {3, 1, 5}, 4, {}},    {0, {}, 1, {}},
      {0, {}, -1, {}},        {0, {3, 5}, INT_MAX, {}}, {0, {3, 5}, INT_MIN, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure_of([&] { insert_at_position(c.e, c.plan, c.p); }), kTl) << c.p;
}

struct BestCase {
  const char* what;
  int t;
  Plan plan;
  int m;
  Plan expected;
  int cost;
};

// Three functions must agree on one choice: the plan returned, its cost, and the pair of position
// and delta. On equal costs the lower position wins, which keeps the plans reproducible.
TEST(BestPosition, CheapestAndLowestOnTies) {
  const Scenario sc = small_scenario();
  const BestCase cases[] = {
      {"two-node plan", 1, {3, 5}, 0, {3, 1, 5}, 70},
      {"below zero", 2, {4, 6}, 1, {4, 2, 6}, -30},
      {"later strictly cheaper", 0, {4, 2, 6}, 1, {4, 2, 0, 6}, 30},
      {"tie at 2 and 3", 0, {3, 1, 2, 5}, 0, {3, 1, 0, 2, 5}, 40},
      // 100 + 40 - 100, 20 + 100 - 60, 30 + 50 - 40: a tie at 1 and 3
      {"tie at 1 and 3", 0, {3, 2, 1, 5}, 0, {3, 0, 2, 1, 5}, 40},
  };
  for (const auto& c : cases) {
    const Plan before = c.plan;
    EXPECT_EQ(insert_at_best_position(sc, c.t, c.plan, c.m), c.expected) << c.what;
    EXPECT_EQ(insertion_cost_at_best_position(sc, c.t, c.plan, c.m), c.cost) << c.what;
    const BestInsertion b = best_insertion(sc, c.t, c.plan, c.m);
    EXPECT_EQ(b.delta, c.cost) << c.what;
    // The position is checked through the plan it yields, which ties best_insertion to
    // insert_at_best_position.
    EXPECT_EQ(insert_at_position(c.t, c.plan, b.position), c.expected) << c.what;
    EXPECT_EQ(c.plan, before);
  }
}

// Without two nodes there is no leg to insert into. The cost functions report this with the value
// kNoInsertion, while the function that must return a plan fails, in the same way as
// insert_at_position does for position -1.
TEST(BestPosition, PlanShorterThanTwo) {
  const Scenario sc = small_scenario();
  for (const Plan& plan : {Plan{}, Plan{3}}) {
    EXPECT_EQ(insertion_cost_at_best_position(sc, 0, plan, 0), kNoInsertion);
    // No entry of the matrix is read, so even a bad machine gives the same.
    EXPECT_EQ(insertion_cost_at_best_position(sc, 0, plan, 9), kNoInsertion);
    EXPECT_EQ(failure_of([&] { insert_at_best_position(sc, 0, plan, 0); }), kTl);
    EXPECT_EQ(failure_of([&] { insert_at_best_position(sc, 0, plan, 9); }), kTl);
    const BestInsertion b = best_insertion(sc, 0, plan, 0);
    EXPECT_EQ(b.position, -1);
    EXPECT_EQ(b.delta, kNoInsertion);
  }
}

// With two or more nodes the matrix is read, so bad indexes fail here, unlike in the short plans
// above. The expected plan and cost of these cases are not read.
TEST(BestPosition, BadMachineOrNodeIsOutOfBounds) {
  const Scenario sc = small_scenario();
  const BestCase cases[] = {
      {"machine -1", 0, {3, 5}, -1, {}, 0},
      {"machine 2", 0, {3, 5}, 2, {}, 0},
      {"task 7", 7, {3, 5}, 0, {}, 0},
      {"node 7 in plan", 0, {3, 7, 5}, 0, {}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of([&] { insert_at_best_position(sc, c.t, c.plan, c.m); }), kIndexOutOfBounds)
        << c.what;
    EXPECT_EQ(failure_of([&] { insertion_cost_at_best_position(sc, c.t, c.plan, c.m); }),
              kIndexOutOfBounds)
        << c.what;
  }
}

TEST(BestPosition, AgreesWithEveryPositionOnAGeneratedScenario) {
  Rng rng;
  const Scenario sc = Scenario::generate(12, 2, rng);
  // Machine 1's plan through tasks 0..7 in a drawn order; tasks 8..11 go in.
  Plan plan = {sc.start_node(1), sc.end_node(1)};
  // Before task t goes in, the plan has t + 2 nodes, so its inner positions are 1 to t + 1. The
  // offset of 1 keeps the start node first.
  for (int t = 0; t < 8; ++t) plan = insert_at_position(t, plan, 1 + rng.int_below(t + 1));
  for (int t = 8; t < 12; ++t) {
    std::int64_t best = kNoInsertion;
    int at = -1;
    for (int p = 1; p < static_cast<int>(plan.size()); ++p) {
      const std::int64_t d = insertion_cost(sc, 1, t, plan, p);
      // The strict comparison keeps the first of equal costs, the same tie rule as the functions
      // under test. With <= the two sides could pick different positions.
      if (d < best) best = d, at = p;
    }
    EXPECT_EQ(insertion_cost_at_best_position(sc, t, plan, 1), best) << t;
    EXPECT_EQ(insert_at_best_position(sc, t, plan, 1), insert_at_position(t, plan, at)) << t;
  }
}

struct PlansCase {
  const char* what;
  std::vector<int> alloc;
  Plans expected;
};

// The order of insertion shapes the result, because each task is priced against the plan built so
// far. A machine without tasks still gets a plan, made of its start and end.
TEST(GeneratePlans, HighestTaskIndexFirstAtTheCheapestPosition) {
  const Scenario sc = small_scenario();
  const PlansCase cases[] = {
      // Machine 1 gets [4, 2, 6], then task 0 at position 2 (30 < 70).
      {"example", {1, 0, 1}, {{3, 1, 5}, {4, 2, 0, 6}}},
      // [3, 2, 5], then 1 at position 1 (30 < 70), then 0 at the tie of
      // positions 2 and 3: [3, 1, 0, 2, 5]. Lowest task first would give
      // [3, 1, 2, 0, 5].
      {"all on machine 0", {0, 0, 0}, {{3, 1, 0, 2, 5}, {4, 6}}},
      // Lowest task first would give [4, 2, 1, 0, 6].
      {"all on machine 1", {1, 1, 1}, {{3, 5}, {4, 1, 2, 0, 6}}},
      {"no tasks", {}, {{3, 5}, {4, 6}}},
  };
  for (const auto& c : cases) {
    const std::vector<int> alloc = c.alloc;
    EXPECT_EQ(generate_plans(sc, c.alloc), c.expected) << c.what;
    EXPECT_EQ(c.alloc, alloc);
  }
}

TEST(GeneratePlans, TieGoesToTheLowerPosition) {
  // Task 0 costs 70 at both positions of [4, 2, 6]: it goes to position 1.
  // Lowest task first would give [4, 2, 0, 6].
  const Scenario sc = testing::small_scenario_with_tie();
  EXPECT_EQ(generate_plans(sc, std::vector<int>{1, 0, 1}), (Plans{{3, 1, 5}, {4, 0, 2, 6}}));
}

TEST(GeneratePlans, EntriesOutsideTheMachinesAreOutOfBounds) {
  const Scenario sc = small_scenario();
  for (const std::vector<int>& alloc : {std::vector<int>{1, -1, 0}, std::vector<int>{2, 0, 0}})
    EXPECT_EQ(failure_of([&] { generate_plans(sc, alloc); }), kIndexOutOfBounds);
  // Two tasks and no machine: the matrix has 2 x 2 entries, there are no plans to return, and even
  // index 0 is outside the machines.
  const Scenario none = Scenario::from_matrix(2, 0, std::vector<int>(4));
  EXPECT_EQ(generate_plans(none, std::vector<int>{}), Plans{});
  EXPECT_EQ(failure_of([&] { generate_plans(none, std::vector<int>{0}); }), kIndexOutOfBounds);
}

// ---------------------------------------------------------------------------
// First plans of a random allocation

TEST(GenerateFirstPlans, PlansOfARandomAllocation) {
  // The scenario has its own generator, so a and b are both fresh and start from the same state.
  // One path draws and plans in a single call, the other in two steps, and the results can be
  // compared exactly.
  Rng scenario_rng;
  const Scenario sc = Scenario::generate(30, 4, scenario_rng);
  Rng a, b;
  Capacities ca{sc.kind0_capacity(), sc.second_capacity()};
  Capacities cb = ca;
  const Plans plans = generate_first_plans(sc, ca, a);
  const std::vector<int> alloc = generate_random_alloc(sc, cb, b);
  EXPECT_EQ(plans, generate_plans(sc, alloc));
  EXPECT_EQ(ca, cb);
  // Equal next values show that both paths left their generators in the same state, so later draws
  // in a program would not shift.
  EXPECT_EQ(a.next_raw(), b.next_raw());
  // Every task exactly once, on its machine, strictly inside the plan.
  ASSERT_EQ(plans.size(), 4u);
  for (int m = 0; m < 4; ++m) {
    const Plan& r = plans[static_cast<std::size_t>(m)];
    EXPECT_EQ(r.front(), sc.start_node(m));
    EXPECT_EQ(r.back(), sc.end_node(m));
    // Writing i + 1 < size avoids size - 1, which would wrap round for an empty plan as the type
    // is unsigned.
    for (std::size_t i = 1; i + 1 < r.size(); ++i)
      EXPECT_EQ(alloc[static_cast<std::size_t>(r[i])], m);
  }
  // The loop above ties each inner node to its allocated machine, so one occurrence in that plan
  // means one occurrence overall.
  for (int t = 0; t < 30; ++t) {
    const Plan& r = plans[static_cast<std::size_t>(alloc[static_cast<std::size_t>(t)])];
    EXPECT_EQ(std::count(r.begin(), r.end(), t), 1) << t;
  }
}

}  // namespace
}  // namespace uav
