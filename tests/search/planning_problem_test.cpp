/*
 * Exercises the slow, straightforward planning search step by step: init builds a complete
 * planning, shaking takes tasks out of a copy of it, and local_search puts them back in every way
 * the capacities allow. Several tests pin the exact sequence of random draws by running a second
 * default-constructed Rng through the same calls, which works only because both generators start
 * in the same state. Others build a perturbed planning by hand, so that the candidate list can be
 * predicted without any draw. The comparison of cost vectors and the text of a report line are
 * checked on fixed tables.
 */
#include "search/planning_problem.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "insertion/insertion.hpp"
#include "utils/failure.hpp"

namespace uav {
namespace {

// Returns the bytes that write puts into a temporary file. The rewind is needed before switching
// the same stream from writing to reading.
std::string capture(const std::function<void(std::FILE*)>& write) {
  std::FILE* f = std::tmpfile();
  write(f);
  std::fflush(f);
  std::rewind(f);
  std::string s;
  // c is an int so that EOF stays distinct from every byte value.
  for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
  std::fclose(f);
  return s;
}

// The vectors are compared as if sorted from largest to smallest: {5, 1} against {2, 5} becomes 5,
// 1 against 5, 2, and 1 < 2 decides. The order of machines therefore doesn't matter, and equal
// multisets are not less.
TEST(Leximin, Table) {
  const struct {
    std::vector<int> a, b;
    bool want;
  } cases[] = {
      {{3, 5}, {5, 3}, false}, {{5, 3}, {3, 5}, false},       {{5, 1}, {2, 5}, true},
      {{4, 4}, {5, 0}, true},  {{5, 0}, {4, 4}, false},       {{6, 0}, {5, 5}, false},
      {{}, {}, false},         {{7, 7, 7}, {7, 7, 7}, false}, {{1, 9, 2}, {9, 2, 2}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(leximin_less(c.a, c.b), c.want)
        << ::testing::PrintToString(c.a) << " vs " << ::testing::PrintToString(c.b);
  }
}

TEST(Leximin, ShorterSecondArgumentFails) {
  const std::vector<int> a{1, 2}, b{2};  // equal first, then b runs out
  EXPECT_THROW(leximin_less(a, b), InvalidArgument);
}

TEST(ReportLine, Format) {
  EXPECT_EQ(capture([](std::FILE* f) { print_report_line(f, 0.5, CostVector{7}); }),
            "0.50\t7\t\t7\t\n");
  // The second field is the largest duration, 340, wherever it stands; the durations then follow
  // in machine order, each with its own tab, and the time is rounded to two decimals.
  EXPECT_EQ(capture([](std::FILE* f) {
              print_report_line(f, 1.234, CostVector{120, 340, 200});
            }),
            "1.23\t340\t\t120\t340\t200\t\n");
  EXPECT_EQ(capture([](std::FILE* f) {
              print_report_line(f, 12.5, CostVector{1, 2});
            }),
            "12.50\t2\t\t1\t2\t\n");
  // Durations past the range of int, in full.
  EXPECT_EQ(capture([](std::FILE* f) {
              print_report_line(f, 0.0, CostVector{2147483648, 6000000000, 0});
            }),
            "0.00\t6000000000\t\t2147483648\t6000000000\t0\t\n");
}

// The time and its tab are already in the stream when the empty vector is refused, so a partial
// line stays behind.
TEST(ReportLine, NoMachinesWritesTimeThenFails) {
  std::string written;
  std::FILE* f = std::tmpfile();
  EXPECT_THROW(print_report_line(f, 0.25, CostVector{}), InvalidArgument);
  std::fflush(f);
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) written.push_back(static_cast<char>(c));
  std::fclose(f);
  EXPECT_EQ(written, "0.25\t");
}

TEST(ChooseInPool, LastDrawnFirstAndDistinct) {
  Rng rng, replay;
  const std::vector<int> pool{10, 11, 12, 13, 14, 15};
  const std::vector<int> got = choose_in_pool(pool, 4, rng);
  std::vector<int> left = pool, want;
  for (int k = 0; k < 4; ++k) {
    const int i = replay.int_below(static_cast<int>(left.size()));
    // Inserting at the front puts the last draw first in the expected result.
    want.insert(want.begin(), left[static_cast<std::size_t>(i)]);
    // Erasing shifts the later elements down, so an index refers to what is left: after 2 takes
    // 12, another 2 takes 13.
    left.erase(left.begin() + i);
  }
  EXPECT_EQ(got, want);
  EXPECT_THROW(choose_in_pool({1}, 2, rng), InvalidArgument);
}

// Checks the invariants of a complete planning.
void expect_valid(const Scenario& sc, const Planning& p) {
  ASSERT_EQ(p.plans.size(), static_cast<std::size_t>(sc.nb_machines()));
  std::vector<int> kind0(static_cast<std::size_t>(sc.nb_machines()), 0);
  for (int t = 0; t < sc.nb_tasks(); ++t) {
    const int m = p.alloc[static_cast<std::size_t>(t)];
    // Stops here for an unallocated task, whose -1 would otherwise index the plans.
    ASSERT_GE(m, 0);
    const Plan& r = p.plans[static_cast<std::size_t>(m)];
    EXPECT_EQ(std::count(r.begin() + 1, r.end() - 1, t), 1) << "task " << t;
    if (sc.is_kind0(t)) ++kind0[static_cast<std::size_t>(m)];
  }
  for (int m = 0; m < sc.nb_machines(); ++m) {
    const Plan& r = p.plans[static_cast<std::size_t>(m)];
    EXPECT_EQ(r.front(), sc.start_node(m));
    EXPECT_EQ(r.back(), sc.end_node(m));
    // Together with the check that each task is once in its own plan, the exact length rules out
    // strays between the two end nodes.
    EXPECT_EQ(r.size(),
              2 + static_cast<std::size_t>(std::count(p.alloc.begin(), p.alloc.end(), m)));
    // Assumes a capacity of one kind-0 task per machine at the start, as in the scenarios used
    // here.
    EXPECT_EQ(p.capacities.first[static_cast<std::size_t>(m)],
              1 - kind0[static_cast<std::size_t>(m)]);
  }
}

Reporter silent() {
  return Reporter{nullptr, {}, 0.0};
}

TEST(PlanningProblem, InitIsAValidPlanningAndDrawsOncePerTask) {
  Rng rng;
  const Scenario sc = Scenario::generate(12, 3, rng);
  Rng replay;
  // The scenario is thrown away; the call only brings replay to the state rng has after
  // generating.
  Scenario::generate(12, 3, replay);
  PlanningProblem p(sc, rng, silent());
  const Planning s = p.init();
  expect_valid(sc, s);
  // The first three tasks are kind 0 and each uses up a machine, leaving 3, 2, then 1 to draw
  // from; later tasks may take any of the 3.
  for (int t = 0; t < 12; ++t) replay.int_below(t < 3 ? 3 - t : 3);
  // Equal next draws show that init consumed as many numbers as the replay.
  EXPECT_EQ(rng.int_below(1000000), replay.int_below(1000000));
}

TEST(PlanningProblem, ShakingRemovesDrawnTasksFromACopy) {
  Rng rng;
  const Scenario sc = Scenario::generate(10, 3, rng);
  PlanningProblem p(sc, rng, silent());
  const Planning s = p.init();
  const Planning before = s;
  for (int k = 1; k <= 50; ++k) {
    const Perturbation pert = p.shaking(s, k);
    EXPECT_EQ(s, before);
    EXPECT_GE(pert.removed.size(), 3u);
    EXPECT_LE(pert.removed.size(), 6u);
    for (int t : pert.removed) EXPECT_EQ(pert.partial.alloc[static_cast<std::size_t>(t)], -1);
    const auto removed_count = std::count(pert.partial.alloc.begin(), pert.partial.alloc.end(), -1);
    // Equal counts mean that no other task lost its machine and that no task is listed twice.
    EXPECT_EQ(static_cast<std::size_t>(removed_count), pert.removed.size());
  }
}

TEST(PlanningProblem, ShakingDrawOrder) {
  const struct { int nb_tasks; } cases[] = {{0}, {2}, {9}};
  for (const auto& c : cases) {
    Rng rng;
    const Scenario sc = Scenario::generate(c.nb_tasks, 2, rng);
    PlanningProblem p(sc, rng, silent());
    const Planning s = p.init();
    // Replay: the same generator state, then one draw in [0, 4) and n pool draws.
    Rng replay;
    Scenario::generate(c.nb_tasks, 2, replay);
    for (int t = 0; t < c.nb_tasks; ++t) replay.int_below(t < 2 ? 2 - t : 2);
    const Perturbation pert = p.shaking(s, 1);
    // With 0 or 2 tasks the minimum caps the count, yet the draw in [0, 4) still takes place.
    const int n = std::min(c.nb_tasks, 3 + replay.int_below(4));
    std::vector<int> pool(static_cast<std::size_t>(c.nb_tasks));
    for (int t = 0; t < c.nb_tasks; ++t) pool[static_cast<std::size_t>(t)] = t;
    EXPECT_EQ(pert.removed, choose_in_pool(pool, n, replay)) << c.nb_tasks;
    EXPECT_EQ(rng.int_below(1000), replay.int_below(1000));
  }
}

// A planning with every task on its own machine by hand, then perturbed by hand.
Perturbation perturb(const Scenario& sc, const std::vector<int>& alloc,
                     const std::vector<int>& removed) {
  // Starts from the full capacities and charges each kind-0 task to its machine, so that the later
  // removals have something to give back.
  Capacities caps{sc.kind0_capacity(), sc.second_capacity()};
  for (std::size_t t = 0; t < alloc.size(); ++t)
    if (sc.is_kind0(static_cast<int>(t))) caps.first[static_cast<std::size_t>(alloc[t])] -= 1;
  Planning s{alloc, caps, generate_plans(sc, alloc)};
  for (int t : removed) remove_task_from_plan(sc, t, s);
  return Perturbation{removed, s};
}

TEST(PlanningProblem, CandidateOrderHighestMachineFirst) {
  Rng rng;
  const Scenario sc = Scenario::generate(8, 2, rng);
  PlanningProblem p(sc, rng, silent());
  const Perturbation pert = perturb(sc, {0, 1, 0, 1, 0, 1, 0, 1}, {3, 7});
  const Planning before = pert.partial;
  const std::vector<Planning> list = p.local_search(pert);
  EXPECT_EQ(pert.partial, before);
  // The first removed task varies slowest, and each task tries machine 1 before machine 0.
  const std::vector<std::pair<int, int>> want{{1, 1}, {1, 0}, {0, 1}, {0, 0}};
  ASSERT_EQ(list.size(), want.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].alloc[3], want[i].first) << i;
    EXPECT_EQ(list[i].alloc[7], want[i].second) << i;
    expect_valid(sc, list[i]);
  }
  // Task 3 goes in first; task 7 then takes its cheapest place in a plan
  // that already holds 3 when both share a machine.
  Plan m1 = pert.partial.plans[1];
  m1 = insert_at_best_position(sc, 3, m1, 1);
  m1 = insert_at_best_position(sc, 7, m1, 1);
  EXPECT_EQ(list[0].plans[1], m1);
}

// Task 1 keeps machine 1 full, so of the nine pairs only two remain: tasks 2 and 0 on machines 2
// and 0, or swapped.
TEST(PlanningProblem, KindZeroTasksOnlyWhereCapacityIsLeft) {
  Rng rng;
  const Scenario sc = Scenario::generate(6, 3, rng);
  PlanningProblem p(sc, rng, silent());
  // Kind-0 tasks 0, 1, 2 on machines 0, 1, 2; remove those of machines 0 and 2.
  const Perturbation pert = perturb(sc, {0, 1, 2, 0, 1, 2}, {2, 0});
  const std::vector<Planning> list = p.local_search(pert);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].alloc[2], 2);
  EXPECT_EQ(list[0].alloc[0], 0);
  EXPECT_EQ(list[1].alloc[2], 0);
  EXPECT_EQ(list[1].alloc[0], 2);
  for (const Planning& c : list) expect_valid(sc, c);
}

TEST(PlanningProblem, SizesOfTheCandidateList) {
  Rng rng;
  const Scenario one = Scenario::generate(7, 1, rng);
  PlanningProblem p1(one, rng, silent());
  EXPECT_EQ(p1.local_search(perturb(one, {0, 0, 0, 0, 0, 0, 0}, {4, 2, 6})).size(), 1u);
  // With nothing removed, the list still holds one candidate.
  EXPECT_EQ(p1.local_search(perturb(one, {0, 0, 0, 0, 0, 0, 0}, {})).size(), 1u);
  const Scenario three = Scenario::generate(9, 3, rng);
  PlanningProblem p3(three, rng, silent());
  // Two unrestricted tasks and one kind-0 task: 3 * 3 * 1.
  EXPECT_EQ(p3.local_search(perturb(three, {0, 1, 2, 0, 1, 2, 0, 1, 2}, {5, 1, 8})).size(), 9u);
}

// The empty planning passes through all three steps and comes back unchanged.
TEST(PlanningProblem, ZeroTasksGiveOneCandidate) {
  Rng rng;
  const Scenario sc = Scenario::generate(0, 2, rng);
  PlanningProblem p(sc, rng, silent());
  const Planning s = p.init();
  const Perturbation pert = p.shaking(s, 1);
  EXPECT_TRUE(pert.removed.empty());
  const auto list = p.local_search(pert);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], s);
}

}  // namespace
}  // namespace uav
