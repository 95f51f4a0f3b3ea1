/*
 * Checks the fast planning problem against the reference at several depths. Whole searches on
 * small scenarios go through the shared differential helpers, while single scans feed one
 * perturbation to both problems and keep candidates by the same rule. The cost ordering and the
 * leaf count have their own checks, against leximin_less and a plain recursive enumeration.
 * Further cases cover a negative insertion delta, kind-0 capacities above 1 and perturbations that
 * must be refused.
 */
#include "search/fast_planning_problem.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "differential.hpp"
#include "insertion/insertion.hpp"
#include "search/leaf_count.hpp"
#include "search/lns.hpp"
#include "search/planning_problem.hpp"
#include "utils/failure.hpp"

namespace uav {
namespace {

using namespace uav::testing;

// Small scenarios at every corner; the larger ones are in the long tests.
// "w15" marks generated scenarios whose drawn wind speed is 15, where the
// matrix breaks the triangle inequality and insertion deltas can be negative.
TEST(FastPlanningProblem, SameRunsAsTheReferenceOnSmallScenarios) {
  const struct {
    const char* what;
    MakeScenario make;
    long iterations;
  } cases[] = {
      {"(0, 2) no task, w15", generated(0, 2), 20},
      {"(0, 1) no task", generated(0, 1), 20},
      {"(0, 0) no task, no machine", generated(0, 0), 20},
      {"(1, 1) one task, w15", generated(1, 1), 50},
      {"(2, 3) fewer tasks than machines, w15", generated(2, 3), 200},
      {"(3, 6) fewer tasks than machines, w15", generated(3, 6), 200},
      {"(4, 4) as many tasks as machines", generated(4, 4), 200},
      {"(5, 5) as many tasks as machines, w15", generated(5, 5), 200},
      {"(8, 1) one machine, w15", generated(8, 1), 300},
      {"(6, 3) six tasks, w15", generated(6, 3), 300},
      {"(6, 4) six tasks, w15", generated(6, 4), 300},
      {"(9, 2) two machines", generated(9, 2), 300},
      {"(15, 3) w15", generated(15, 3), 300},
      {"placed (10, 3) wind 15", placed(10, 3, 0.0, 15.0), 300},
      {"placed (12, 2) wind 15", placed(12, 2, 1.3, 15.0), 300},
      {"random table (7, 2)", random_table(7, 2, 0), 300},
      {"random table (9, 3)", random_table(9, 3, 1), 300},
      {"a table per machine (9, 3)", random_tables_per_machine(9, 3, 4), 300},
      {"a table per machine (11, 2)", random_tables_per_machine(11, 2, 5), 300},
  };
  for (const auto& c : cases) expect_same_runs(c.what, c.make, c.iterations);
}

// The tables above only test something if subtrees do get skipped.
TEST(FastPlanningProblem, SkipsSubtreesYetCountsTheirCandidates) {
  for (const MakeScenario& make : {generated(30, 4), placed(24, 3, 2.2, 15.0)}) {
    Rng rng;
    const Scenario sc = make(rng);
    std::FILE* out = std::tmpfile();
    FastPlanningProblem p(sc, rng, Reporter{out, {}, 0.0});
    Lns<FastPlanningProblem> lns(p);
    lns.run([](long k) { return k > 100; });
    std::fclose(out);
    // Examined candidates include those in skipped subtrees, so this holds only when fewer than
    // half of them were evaluated one by one.
    EXPECT_GT(p.candidates_examined(), 2 * p.candidates_evaluated())
        << p.candidates_examined() << " " << p.candidates_evaluated();
  }
}

// A hand-made 3-task table on one machine: inserting task 2 between task 0
// and the end node shortens the route (0 -> end costs 50, 0 -> 2 -> end 2),
// so the durations do not only grow along a path.
TEST(FastPlanningProblem, NegativeDeltasOnAHandMadeTable) {
  // Nodes: tasks 0, 1, 2; start 3, 4; end 5, 6 (two machines).
  const int N = 7;
  std::vector<int> c(N * N, 10);
  auto set = [&](int i, int j, int v) { c[static_cast<std::size_t>(i * N + j)] = v; };
  // Both end nodes get the same costs, so the shortcut through task 2 exists on either machine.
  for (int m = 0; m < 2; ++m) {
    set(0, 5 + m, 50);
    set(2, 5 + m, 1);
  }
  set(0, 2, 1);
  const Scenario sc = Scenario::from_matrix(3, 2, c);
  Rng rng;
  // On the route 3, 0, 5 the insertion before task 0 costs 10 + 10 - 10 = 10, and the one after it
  // 1 + 1 - 50 = -48, so the second must win.
  EXPECT_EQ(best_insertion(sc, 2, std::vector<int>{3, 0, 5}, 0).delta, 1 + 1 - 50);
  expect_same_runs(
      "hand-made", [&](Rng&) { return Scenario::from_matrix(3, 2, c); }, 100);
}

// The loop's rule within one scan (first candidate, then strictly better
// ones), applied to the fast scan and to the reference list.
struct BatchSink : CandidateSink<Planning, CostVector> {
  explicit BatchSink(FastPlanningProblem& p) : problem(p) {}
  FastPlanningProblem& problem;
  // Until the first offer batch holds no cost, and batch_cost() returns null to say so.
  bool started = false;
  CostVector batch;
  std::vector<Planning> kept;
  // The pointer leads to the member itself, so after an accepted offer it shows the new, lower
  // cost.
  const CostVector* batch_cost() const noexcept override { return started ? &batch : nullptr; }
  void offer(const CostVector& x, FunctionRef<void(Planning&)> write) override {
    // An equal cost is refused, so the earlier of two tied candidates stays. The first offer skips
    // the comparison, as an empty batch would not match its length.
    if (started && !problem.cmp(x, batch)) return;
    started = true;
    batch = x;
    kept.emplace_back();
    // The planning is written only once its cost is accepted; a refused offer returns before any
    // is built.
    write(kept.back());
  }
};

std::vector<Planning> kept_from_list(const Scenario& sc, const std::vector<Planning>& list) {
  std::vector<Planning> kept;
  CostVector batch;
  for (const Planning& c : list) {
    const CostVector x = cost_vector(sc, c);
    // A non-empty kept stands for "started" here. Comparing with leximin_less keeps this side
    // independent of the fast problem's own cmp.
    if (!kept.empty() && !leximin_less(x, batch)) continue;
    batch = x;
    kept.push_back(c);
  }
  return kept;
}

// Runs one perturbation through both problems and compares the kept plannings in order. Both
// problems are built afresh on each call, so the candidate count covers this scan alone.
void expect_same_scan(const Scenario& sc, const Perturbation& pert, const std::string& name) {
  Rng unused;
  PlanningProblem ref(sc, unused, Reporter{nullptr, {}, 0.0});
  FastPlanningProblem fast(sc, unused, Reporter{nullptr, {}, 0.0});
  const std::vector<Planning> list = ref.local_search(pert);
  BatchSink sink(fast);
  // The copy lets the check below show that the fast scan leaves the partial planning as it found
  // it.
  const Planning before = pert.partial;
  fast.local_search(pert, sink);
  EXPECT_EQ(pert.partial, before) << name;
  EXPECT_EQ(sink.kept, kept_from_list(sc, list)) << name;
  // The reference returns its candidates as a list, so the list's length is the count the fast
  // scan must reach even where it skips some.
  EXPECT_EQ(fast.candidates_examined(), static_cast<long>(list.size())) << name;
}

TEST(FastPlanningProblem, OneScanKeepsWhatTheListScanKeeps) {
  for (const MakeScenario& make : {generated(12, 3), generated(16, 4), placed(14, 4, 1.0, 15.0),
                                   random_table(10, 3, 7), random_tables_per_machine(10, 3, 8)}) {
    Rng rng;
    const Scenario sc = make(rng);
    PlanningProblem p(sc, rng, Reporter{nullptr, {}, 0.0});
    const Planning s = p.init();
    // Each round shakes the same starting planning s, not the result of the round before; only k
    // and the generator state change.
    for (int k = 1; k <= 40; ++k)
      expect_same_scan(sc, p.shaking(s, k), "shaken " + std::to_string(k));
  }
}

// Kind-0 capacities above 1 (the scenarios only ever give 1): the count of
// skipped candidates must follow them too.
TEST(FastPlanningProblem, LargerKindZeroCapacities) {
  Rng rng;
  const Scenario sc = Scenario::generate(9, 3, rng);  // tasks 0, 1, 2 are of kind 0
  const std::vector<int> alloc{0, 0, 2, 1, 2, 0, 1, 2, 0};
  Capacities caps{{3, 2, 2}, sc.second_capacity()};
  // The free places must leave out the kind-0 tasks already allocated: 0 and 1 sit on machine 0
  // and 2 on machine 2, so 3, 2, 2 becomes 1, 2, 1.
  caps.first[0] -= 2;
  caps.first[2] -= 1;
  Planning s{alloc, caps, generate_plans(sc, alloc)};
  for (int t : {1, 0, 2, 6}) remove_task_from_plan(sc, t, s);
  expect_same_scan(sc, Perturbation{{1, 0, 2, 6}, s}, "capacities 3, 2, 2");
  caps.first = {0, 0, 1};
  Planning none{alloc, caps, generate_plans(sc, alloc)};
  // With no removed task there is nothing to place, which is the smallest scan possible.
  expect_same_scan(sc, Perturbation{{}, none}, "nothing removed");
}

TEST(FastPlanningProblem, CmpIsTheLeximinOrder) {
  Rng rng;
  const Scenario sc = Scenario::generate(3, 3, rng);
  FastPlanningProblem p(sc, rng, Reporter{nullptr, {}, 0.0});
  Rng draws;
  for (int round = 0; round < 2000; ++round) {
    // Short vectors with entries from 0 to 3 make ties, repeated values and equal vectors
    // frequent, and length 0 comes up too. Both share one length because cmp throws on unequal
    // ones, as checked after the loop.
    const int len = draws.int_below(5);
    CostVector a(static_cast<std::size_t>(len)), b(static_cast<std::size_t>(len));
    for (auto& x : a) x = draws.int_below(4);
    for (auto& x : b) x = draws.int_below(4);
    EXPECT_EQ(p.cmp(a, b), leximin_less(a, b))
        << ::testing::PrintToString(a) << " vs " << ::testing::PrintToString(b);
  }
  EXPECT_THROW(p.cmp({1, 2}, {2}), InvalidArgument);
}

TEST(FastPlanningProblem, RejectsAPerturbationThatDoesNotFit) {
  Rng rng;
  const Scenario sc = Scenario::generate(6, 2, rng);
  FastPlanningProblem p(sc, rng, Reporter{nullptr, {}, 0.0});
  // A sink that never shows a batch cost and drops its offers, since only the exception matters
  // here.
  struct Sink : CandidateSink<Planning, CostVector> {
    const CostVector* batch_cost() const noexcept override { return nullptr; }
    void offer(const CostVector&, FunctionRef<void(Planning&)>) override {}
  } sink;
  const Planning s = p.init();
  Perturbation still_placed{{2}, s};  // task 2 was never taken out
  EXPECT_THROW(p.local_search(still_placed, sink), InvalidArgument);
  Perturbation out_of_range = p.shaking(s, 1);
  // With six tasks the valid numbers are 0 to 5, so 6 is the first one out of range.
  out_of_range.removed.push_back(6);
  EXPECT_THROW(p.local_search(out_of_range, sink), InvalidArgument);
}

// Placements of the tasks one by one, each on a machine it may join.
long placements(const Scenario& sc, const std::vector<int>& tasks, std::size_t d,
                std::vector<int>& caps) {
  // A complete assignment counts as one, so an empty task list gives 1 and not 0.
  if (d == tasks.size()) return 1;
  long n = 0;
  for (int m = 0; m < sc.nb_machines(); ++m) {
    int& c = caps[static_cast<std::size_t>(m)];
    if (sc.is_kind0(tasks[d])) {
      if (c <= 0) continue;
      // The place is taken for the deeper calls and given back afterwards, so caps is unchanged
      // when the function returns.
      --c;
      n += placements(sc, tasks, d + 1, caps);
      ++c;
    } else {
      // Tasks of the other kind may join any machine and use no place. For tasks 0 and 4 with
      // places 1, 0, 1, task 0 has two choices and task 4 three, giving 6.
      n += placements(sc, tasks, d + 1, caps);
    }
  }
  return n;
}

TEST(CountLeaves, EveryPlacementWithinTheCapacities) {
  // Three machines; tasks 0, 1 and 2 are of kind 0.
  Rng rng;
  const Scenario sc = Scenario::generate(7, 3, rng);
  const struct {
    std::vector<int> tasks;
    std::vector<int> caps;
  } cases[] = {
      {{}, {1, 1, 1}},           {{4, 5, 6}, {0, 0, 0}},    {{0, 4}, {1, 0, 1}},
      {{0, 1, 2}, {1, 1, 1}},    {{0, 1, 2, 3}, {1, 1, 0}}, {{0, 1}, {0, 0, 0}},
      {{0, 1, 2, 5}, {2, 0, 1}}, {{0, 1, 2}, {3, 0, 0}},    {{2, 6, 1}, {2, 2, 0}},
  };
  for (const auto& c : cases) {
    // placements changes its capacities while it recurses, so it needs a copy of the constant case
    // data.
    std::vector<int> caps = c.caps;
    EXPECT_EQ(count_leaves(sc, c.tasks, c.caps), placements(sc, c.tasks, 0, caps))
        << ::testing::PrintToString(c.tasks) << " caps " << ::testing::PrintToString(c.caps);
  }
}

}  // namespace
}  // namespace uav
