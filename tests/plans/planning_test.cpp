/*
 * Checks route durations, task savings, allowed machines, random allocation, removal, copying and
 * printing of plannings against small tables of results worked out by hand. Nodes are numbered
 * tasks first, then one start node per machine, then one end node per machine, and a plan is a
 * path from a start to an end. Two tests of random choice repeat the expected draws on a second
 * default-constructed generator and then compare the next raw value, which reveals an extra or a
 * missing draw. Failures are compared by kind through failure_of, and tests that change a planning
 * build their own.
 */
#include "plans/planning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/fixtures.hpp"
#include "utils/rng.hpp"

namespace uav {
namespace {

using testing::failure_of;
using testing::kIndexOutOfBounds;
using testing::kNotFound;
using testing::kRandomInt;
using testing::small_scenario;

// The example planning of the small scenario: allocation [1, 0, 1].
Planning example_planning() {
  // The parts must agree: task 1 is in plan 0, tasks 2 and 0 are in plan 1, and alloc says the
  // same. Tasks 0 and 1 are of kind 0 and use up one unit on machines 1 and 0, which leaves {0,
  // 0}. Nodes 3 and 4 are the starts, 5 and 6 the ends.
  return Planning{{1, 0, 1}, {{0, 0}, {1, 1}}, {{3, 1, 5}, {4, 2, 0, 6}}};
}

// ---------------------------------------------------------------------------
// Costs

struct PlanCostCase {
  Plans plans;
  int m;
  // Sum of the legs of plans[m]. The failure test does not read it, so its rows hold 0 there.
  int expected;
};

// The sum follows consecutive nodes: {4, 2, 0, 6} has the legs 4-2, 2-0 and 0-6, so 10 + 20 + 20 =
// 50. A plan with fewer than two nodes has no leg and costs 0.
TEST(PlanCost, SumOfTheLegsOfTheMachinesRoute) {
  const Scenario sc = small_scenario();
  const PlanCostCase cases[] = {
      {{{3, 1, 5}, {4, 2, 0, 6}}, 0, 100 + 40},
      {{{3, 1, 5}, {4, 2, 0, 6}}, 1, 10 + 20 + 20},
      {{{3, 5}, {4, 6}}, 0, 70},  // one arc; the 999 back to the start is never counted
      {{{3, 5}, {4, 6}}, 1, 50},
      {{{5, 3}, {4, 6}}, 0, 999},  // whatever the plan holds is summed
      {{{}, {4}}, 0, 0},
      {{{}, {4}}, 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(plan_cost(sc, c.plans, c.m), c.expected) << c.m;
}

TEST(PlanCost, BadMachineOrNodeIsOutOfBounds) {
  const Scenario sc = small_scenario();
  // The scenario has two machines and nodes 0 to 6. Index 2 must fail even when a third plan
  // exists, so the machine is checked against the scenario and not just against the number of
  // plans. Node 7 is the first one past the matrix.
  const PlanCostCase cases[] = {
      {{{3, 5}, {4, 6}}, -1, 0},        {{{3, 5}, {4, 6}}, 2, 0},
      {{{3, 5}, {4, 6}, {4, 6}}, 2, 0},  // more plans than machines
      {{{3, 7, 5}, {4, 6}}, 0, 0},      {{{3, -1}, {4, 6}}, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure_of([&] { plan_cost(sc, c.plans, c.m); }), kIndexOutOfBounds) << c.m;
}

TEST(Cost, LongestRoute) {
  const Scenario sc = small_scenario();
  // The routes last 100 + 40 = 140 and 10 + 20 + 20 = 50, and the cost is the larger, not the sum.
  EXPECT_EQ(cost(sc, example_planning()), 140);
  Planning p = example_planning();
  p.plans = {{3, 5}, {4, 6}};
  EXPECT_EQ(cost(sc, p), 70);
  p.plans = {{3, 5}, {4, 1, 6}};  // 100 + 100 = 200
  EXPECT_EQ(cost(sc, p), 200);
  // Two machines with the same longest duration.
  const Scenario equal =
      Scenario::from_matrix(0, 2, {0, 0, 9, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0});
  // With no tasks, nodes 0 and 1 are starts and 2 and 3 are ends. The matrix is read row by row,
  // so the two 9s are the legs 0-2 and 1-3.
  EXPECT_EQ(cost(equal, Planning{{}, {{1, 1}, {1, 1}}, {{0, 2}, {1, 3}}}), 9);
  // One machine: its route.
  const Scenario one = Scenario::from_matrix(1, 1, {0, 0, 4, 5, 0, 0, 0, 0, 0});
  // Task 0 lies between start 1 and end 2: leg 1-0 is 5 and leg 0-2 is 4. Swapping rows and
  // columns would give 0, so this also pins the direction of the legs.
  EXPECT_EQ(cost(one, Planning{{0}, {{0}, {1}}, {{1, 0, 2}}}), 9);
}

TEST(Cost, NoMachinesIsOutOfBounds) {
  const Scenario sc = Scenario::from_matrix(0, 0, {});
  // A maximum over no routes has no value, so the call must fail instead of returning 0.
  EXPECT_EQ(failure_of([&] { cost(sc, Planning{}); }), kIndexOutOfBounds);
}

struct TaskCase {
  int t;
  Plan plan;
  int m;
  int expected;
};

// The saving is the leg into the task plus the leg out of it, minus the direct leg that replaces
// both. It can be negative, as the durations need not obey the triangle inequality: for task 2 in
// {4, 2, 6} it is 10 + 10 - 50 = -30.
TEST(CostOfTask, SavingFromTheNeighboursInThePlan) {
  const Scenario sc = small_scenario();
  const TaskCase cases[] = {
      {1, {3, 1, 5}, 0, 100 + 40 - 70},  // the only task
      // In [start, 2, 0, end] the neighbours of task 0 are 2 and the end node.
      {0, {3, 2, 0, 5}, 0, 20 + 50 - 30},
      {2, {3, 2, 0, 5}, 0, 100 + 20 - 100},
      {2, {4, 2, 6}, 1, -30},
      {0, {4, 2, 0, 6}, 1, 20 + 20 - 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cost_of_task(sc, c.t, c.plan, c.m), c.expected) << c.t;
    // The counterpart of inserting it back at the same place.
    Plan without = c.plan;
    // The task must be in the plan, because erasing at end() is undefined; the rows of the table
    // ensure it.
    without.erase(std::find(without.begin(), without.end(), c.t));
    // Index 0 is right even for rows of machine 1: the list holds a single plan, and its start and
    // end come from the nodes in it.
    EXPECT_EQ(plan_cost(sc, {c.plan}, 0) - plan_cost(sc, {without}, 0), c.expected);
  }
}

TEST(CostOfTask, Failures) {
  const Scenario sc = small_scenario();
  EXPECT_EQ(failure_of([&] { cost_of_task(sc, 1, {3, 2, 0, 5}, 0); }), kNotFound);
  // A start or end node has no neighbour on one side.
  EXPECT_EQ(failure_of([&] { cost_of_task(sc, 3, {3, 2, 0, 5}, 0); }), kIndexOutOfBounds);
  // Node 5 is last and has no successor, just as node 3 above has no predecessor. Both are found
  // in the plan, so the failure differs from that of an absent task.
  EXPECT_EQ(failure_of([&] { cost_of_task(sc, 5, {3, 2, 0, 5}, 0); }), kIndexOutOfBounds);
  // The plan is passed directly, yet a machine index outside the scenario must still be refused.
  EXPECT_EQ(failure_of([&] { cost_of_task(sc, 0, {3, 2, 0, 5}, 2); }), kIndexOutOfBounds);
  EXPECT_EQ(failure_of([&] { cost_of_task(sc, 0, {3, 0, 7}, 0); }), kIndexOutOfBounds);
}

TEST(CostOfAllTasks, OneSavingPerTask) {
  const Scenario sc = small_scenario();
  const Planning p = example_planning();
  // Entry t is the saving of task t in the plan of machine alloc[t]. Task 2 sits between start 4
  // and task 0, so it gives 10 + 20 - 40 = -10.
  EXPECT_EQ(cost_of_all_tasks(sc, p.alloc, p.plans),
            (std::vector<std::int64_t>{30, 70, 10 + 20 - 40}));
  // The number of results follows the allocation, not the number of tasks in the scenario.
  EXPECT_EQ(cost_of_all_tasks(sc, std::vector<int>{}, p.plans), std::vector<std::int64_t>{});
  EXPECT_EQ(failure_of([&] {
              cost_of_all_tasks(sc, std::vector<int>{1, -1, 1}, p.plans);
            }),
            kIndexOutOfBounds);
  // Here task 1 is looked up in plan 1, {4, 2, 0, 6}, which lacks it. A valid machine with the
  // wrong plan is thus told apart from the bad index -1 above.
  EXPECT_EQ(failure_of([&] {
              cost_of_all_tasks(sc, std::vector<int>{1, 1, 1}, p.plans);
            }),
            kNotFound);
}

// ---------------------------------------------------------------------------
// Allowed machines and random choice

TEST(AvailableMachine, KindZeroNeedsCapacityLeft) {
  // 5 tasks and 4 machines: tasks 0..3 are of kind 0, task 4 is not.
  const Scenario sc = Scenario::from_matrix(5, 4, std::vector<int>(13 * 13));
  // A machine qualifies for kind 0 with a capacity above zero, so -1 counts as full just like 0
  // and machine 2 alone remains. Task 4 is offered all four whatever the first capacities are.
  const Capacities some{{0, 0, 1, -1}, {1, 1, 1, 1}};
  EXPECT_EQ(available_machine_for_task(sc, 0, some), (std::vector<int>{2}));
  EXPECT_EQ(available_machine_for_task(sc, 3, some), (std::vector<int>{2}));
  EXPECT_EQ(available_machine_for_task(sc, 4, some), (std::vector<int>{0, 1, 2, 3}));
  const Capacities none{{0, -2, 0, 0}, {1, 1, 1, 1}};
  EXPECT_EQ(available_machine_for_task(sc, 1, none), std::vector<int>{});
  EXPECT_EQ(available_machine_for_task(sc, 4, none), (std::vector<int>{0, 1, 2, 3}));
  const Capacities all{{1, 2, 1, 1}, {1, 1, 1, 1}};
  EXPECT_EQ(available_machine_for_task(sc, 2, all), (std::vector<int>{0, 1, 2, 3}));
  for (int t : {-1, 5})
    EXPECT_EQ(failure_of([&] { available_machine_for_task(sc, t, all); }), kIndexOutOfBounds) << t;
}

TEST(SelectFromList, OneDrawWithTheListsLength) {
  Rng rng, replay;
  EXPECT_EQ(select_from_list(std::vector<int>{7}, rng), 7);
  // A list of one element still costs a draw. Skipping it would leave the two generators out of
  // step for the comparisons below.
  replay.int_below(1);
  const std::vector<int> l = {4, 5, 6, 9, 11};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(select_from_list(l, rng), l[replay.int_below(5)]);
  EXPECT_EQ(rng.next_raw(), replay.next_raw());
  EXPECT_EQ(failure_of([&] { select_from_list(std::vector<int>{}, rng); }), kRandomInt);
}

// ---------------------------------------------------------------------------
// Random allocation

Capacities scenario_capacities(const Scenario& sc) {
  // generate_random_alloc charges the capacities it is given, so each test passes its own set and
  // can still compare with those of the scenario.
  return Capacities{sc.kind0_capacity(), sc.second_capacity()};
}

TEST(GenerateRandomAlloc, OneDrawPerTaskInTaskOrder) {
  Rng scenario_rng;
  const Scenario sc = Scenario::generate(40, 6, scenario_rng);
  Rng rng, replay;
  Capacities caps = scenario_capacities(sc);
  const std::vector<int> alloc = generate_random_alloc(sc, caps, rng);
  ASSERT_EQ(alloc.size(), 40u);
  // Replay: the machines offered to each task, with the capacities charged so far.
  std::vector<int> left = sc.kind0_capacity();
  for (int t = 0; t < 40; ++t) {
    std::vector<int> offered;
    // The machines must be listed in ascending order, because the draw is an index into this list:
    // another order would map the same draw to another machine.
    for (int m = 0; m < 6; ++m)
      if (t >= 6 || left[static_cast<std::size_t>(m)] > 0) offered.push_back(m);
    const int m =
        offered[static_cast<std::size_t>(replay.int_below(static_cast<int>(offered.size())))];
    EXPECT_EQ(alloc[static_cast<std::size_t>(t)], m) << t;
    // Tasks 0 to 5 are of kind 0 and use up capacity, which shortens the list for later ones. The
    // bound of each draw therefore depends on the earlier choices.
    if (t < 6) --left[static_cast<std::size_t>(m)];
  }
  EXPECT_EQ(rng.next_raw(), replay.next_raw());
}

TEST(GenerateRandomAlloc, EveryMachineGetsOneKindZeroTask) {
  // The sizes include the edges: with 6 tasks on 6 machines all are of kind 0, and with one
  // machine there is no choice to make.
  for (auto [n, m] : {std::pair{40, 6}, std::pair{6, 6}, std::pair{7, 1}, std::pair{200, 10}}) {
    Rng scenario_rng;
    const Scenario sc = Scenario::generate(n, m, scenario_rng);
    Capacities caps = scenario_capacities(sc);
    const std::vector<int> alloc = generate_random_alloc(sc, caps, scenario_rng);
    std::vector<int> kind0(static_cast<std::size_t>(m), 0);
    for (int t = 0; t < n; ++t) {
      const int k = alloc[static_cast<std::size_t>(t)];
      ASSERT_GE(k, 0);
      ASSERT_LT(k, m);
      if (sc.task_kind()[static_cast<std::size_t>(t)] == 0) ++kind0[static_cast<std::size_t>(k)];
    }
    EXPECT_EQ(kind0, std::vector<int>(static_cast<std::size_t>(m), 1)) << n << ' ' << m;
    // Charging is visible to the caller: the first capacities end at zero, while the second ones
    // stay as they were.
    EXPECT_EQ(caps.first, std::vector<int>(static_cast<std::size_t>(m), 0)) << n << ' ' << m;
    EXPECT_EQ(caps.second, sc.second_capacity());
  }
}

TEST(GenerateRandomAlloc, FewerTasksThanMachines) {
  Rng rng;
  const Scenario sc = Scenario::generate(2, 3, rng);
  Capacities caps = scenario_capacities(sc);
  const std::vector<int> alloc = generate_random_alloc(sc, caps, rng);
  ASSERT_EQ(alloc.size(), 2u);
  // With fewer tasks than machines both tasks are of kind 0, so they cannot share a machine with a
  // capacity of one. One of the three units is left over, on a machine that depends on the draws.
  EXPECT_NE(alloc[0], alloc[1]);
  std::vector<int> sorted = caps.first;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 0, 1}));
}

TEST(GenerateRandomAlloc, NoTasksDrawsNothing) {
  Rng rng;
  const Scenario sc = Scenario::from_matrix(0, 2, std::vector<int>(16));
  Capacities caps = scenario_capacities(sc);
  EXPECT_EQ(generate_random_alloc(sc, caps, rng), std::vector<int>{});
  // This is the first raw value of a fresh generator, so a single draw made for an empty
  // allocation would change it.
  EXPECT_EQ(rng.next_raw(), 3499211612u);
}

TEST(GenerateRandomAlloc, NoAllowedMachineIsRandomInt) {
  Rng rng;
  const Scenario none = Scenario::from_matrix(2, 0, std::vector<int>(4));
  Capacities empty;
  EXPECT_EQ(failure_of([&] { generate_random_alloc(none, empty, rng); }), kRandomInt);
  const Scenario sc = small_scenario();
  // Both machines are full, so task 0 already has an empty list to choose from, and drawing from
  // an empty list is the failure expected here.
  Capacities spent{{0, 0}, {1, 1}};
  EXPECT_EQ(failure_of([&] { generate_random_alloc(sc, spent, rng); }), kRandomInt);
  Capacities one{{0, 1}, {1, 1}};  // task 1 of kind 0 finds no machine left
  EXPECT_EQ(failure_of([&] { generate_random_alloc(sc, one, rng); }), kRandomInt);
}

// ---------------------------------------------------------------------------
// Removal and copy

// 4 tasks (0 and 1 of kind 0) and 2 machines: start nodes 4, 5; end nodes 6, 7.
Scenario removal_scenario() {
  // Four tasks and two machines make 8 nodes, hence 64 entries. The durations can all be zero
  // because removal is checked on plans, allocation and capacities, not on costs.
  return Scenario::from_matrix(4, 2, std::vector<int>(64));
}
Planning removal_planning() {
  return Planning{{0, 1, 0, 0}, {{0, 0}, {1, 1}}, {{4, 2, 0, 3, 6}, {5, 1, 7}}};
}

struct RemoveCase {
  int t;
  Plans plans;
  // The first capacities after the removal. They start at {0, 0}, so a 1 marks the machine that
  // got its unit back.
  std::vector<int> first;
};

TEST(RemoveTask, OutOfItsPlanWithItsCapacityBack) {
  const Scenario sc = removal_scenario();
  const RemoveCase cases[] = {
      {0, {{4, 2, 3, 6}, {5, 1, 7}}, {1, 0}},  // kind 0, between two tasks
      {2, {{4, 0, 3, 6}, {5, 1, 7}}, {0, 0}},  // kind 2: capacity unchanged
      {3, {{4, 2, 0, 6}, {5, 1, 7}}, {0, 0}},
      {1, {{4, 2, 0, 3, 6}, {5, 7}}, {0, 1}},  // the machine's only task
  };
  for (const auto& c : cases) {
    Planning p = removal_planning();
    remove_task_from_plan(sc, c.t, p);
    EXPECT_EQ(p.plans, c.plans) << c.t;
    EXPECT_EQ(p.capacities.first, c.first) << c.t;
    EXPECT_EQ(p.capacities.second, (std::vector<int>{1, 1}));
    std::vector<int> alloc = removal_planning().alloc;
    // Removal marks the task as unassigned with -1 and must leave the other entries alone.
    alloc[static_cast<std::size_t>(c.t)] = -1;
    EXPECT_EQ(p.alloc, alloc) << c.t;
  }
}

TEST(RemoveTask, EveryTaskOfAMachineLeavesStartAndEnd) {
  const Scenario sc = removal_scenario();
  Planning p = removal_planning();
  // The order differs from that in the plan, so removal cannot rely on the position of a task. Of
  // the three, task 0 alone is of kind 0, and machine 0 gets back one unit, not three.
  for (int t : {3, 0, 2}) remove_task_from_plan(sc, t, p);
  EXPECT_EQ(p.plans[0], (Plan{4, 6}));
  EXPECT_EQ(p.alloc, (std::vector<int>{-1, 1, -1, -1}));
  EXPECT_EQ(p.capacities.first, (std::vector<int>{1, 0}));
}

TEST(RemoveTask, EveryOccurrenceGoes) {
  const Scenario sc = removal_scenario();
  Planning p = removal_planning();
  p.plans[0] = {4, 2, 0, 2, 3, 6};
  remove_task_from_plan(sc, 2, p);
  EXPECT_EQ(p.plans[0], (Plan{4, 0, 3, 6}));
}

TEST(RemoveTask, RemovedOrBadTaskFailsBeforeAnyChange) {
  const Scenario sc = removal_scenario();
  Planning p = removal_planning();
  remove_task_from_plan(sc, 1, p);  // kind 0
  remove_task_from_plan(sc, 2, p);  // kind 2
  // Tasks 1 and 2 now have the allocation -1, and -1 and 4 lie outside tasks 0 to 3. Accepting
  // task 1 again would give its capacity back twice.
  for (int t : {1, 2, -1, 4}) {
    const Planning before = p;
    EXPECT_EQ(failure_of([&] { remove_task_from_plan(sc, t, p); }), kIndexOutOfBounds) << t;
    // The whole planning is compared, so a check made after part of the update would show up here.
    EXPECT_EQ(p, before) << t;
  }
  // An allocation entry beyond the machines.
  p.alloc[0] = 2;
  const Planning before = p;
  EXPECT_EQ(failure_of([&] { remove_task_from_plan(sc, 0, p); }), kIndexOutOfBounds);
  EXPECT_EQ(p, before);
}

TEST(PlanningCopy, SharesNothing) {
  const Scenario sc = removal_scenario();
  Planning source = removal_planning();
  Planning copy = planning_copy(source);
  EXPECT_EQ(copy, source);
  remove_task_from_plan(sc, 0, copy);
  EXPECT_EQ(source, removal_planning());
  // Removing task 0 changed the allocation, the plans and the first capacities of the copy. The
  // second capacities are not touched by removal, so they are changed by hand.
  copy.capacities.second[1] = 5;
  EXPECT_EQ(source, removal_planning());
  const Planning copy2 = planning_copy(source);
  // The other direction: changes to the source must not reach a copy taken earlier.
  remove_task_from_plan(sc, 1, source);
  source.plans[0][1] = 3;
  EXPECT_EQ(copy2, removal_planning());
}

// ---------------------------------------------------------------------------
// Printing

struct PrintCase {
  int nb_machines;
  std::vector<int> matrix;  // nodes: starts 0..m-1, ends m..2m-1, no tasks
  std::string expected;
};

// Each duration is padded on the left to six characters and followed by a tab and a blank; a
// newline ends the line. For 7 and 12 the five spaces before 12 are thus one blank and four of
// padding. Six is a minimum, so longer numbers are printed whole, and with no machines the newline
// alone remains.
TEST(PrintSolution, EveryDurationWidthSixThenTabAndBlank) {
  const PrintCase cases[] = {
      {2, {0, 0, 7, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0}, "     7\t     12\t \n"},
      {1, {0, -5, 0, 0}, "    -5\t \n"},
      {1, {0, 123456, 0, 0}, "123456\t \n"},
      {1, {0, 1234567, 0, 0}, "1234567\t \n"},
      {1, {0, -1234567, 0, 0}, "-1234567\t \n"},
      {0, {}, "\n"},
  };
  for (const auto& c : cases) {
    const Scenario sc = Scenario::from_matrix(0, c.nb_machines, c.matrix);
    Plans plans;
    // A route straight from start to end has one leg, so the duration printed is a single entry of
    // the matrix.
    for (int m = 0; m < c.nb_machines; ++m) plans.push_back({sc.start_node(m), sc.end_node(m)});
    std::FILE* f = std::tmpfile();
    print_solution(sc, plans, f);
    EXPECT_EQ(testing::read_file(f), c.expected);
    std::fclose(f);
  }
}

TEST(PrintSolution, WritesStandardOutputByDefault) {
  const Scenario sc = small_scenario();
  const auto r = testing::run_captured([&] { print_solution(sc, example_planning().plans); });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "   140\t     50\t \n");
}

TEST(PrintSolution, BadPlanPrintsNothing) {
  // Every duration is computed before anything is printed.
  const Scenario sc = small_scenario();
  std::FILE* f = std::tmpfile();
  // The first plan is valid and lasts 70; the second names node 9, past the last node 6. Printing
  // while computing would leave the 70 in the file.
  EXPECT_EQ(failure_of([&] { print_solution(sc, Plans{{3, 5}, {4, 9}}, f); }), kIndexOutOfBounds);
  EXPECT_EQ(testing::read_file(f), "");
  std::fclose(f);
}

}  // namespace
}  // namespace uav
