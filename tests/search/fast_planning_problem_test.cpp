#include "search/fast_planning_problem.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "insertion/insertion.hpp"
#include "search/lns.hpp"
#include "search/planning_problem.hpp"
#include "utils/failure.hpp"

namespace uav {
namespace {

// The reference, counting the candidates of its lists.
struct CountingReference : PlanningProblem {
  using PlanningProblem::PlanningProblem;
  long candidates = 0;
  std::vector<Planning> local_search(const Perturbation& perturbation) {
    std::vector<Planning> list = PlanningProblem::local_search(perturbation);
    candidates += static_cast<long>(list.size());
    return list;
  }
};

// What a run shows: the report lines without their time column, the cost
// vectors of the drawn plannings, the current planning after every iteration
// (the starting one first) and the number of candidates.
struct Trace {
  std::string lines;
  std::vector<CostVector> drawn;
  std::vector<Planning> currents;
  long candidates = 0;
};

std::string without_times(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = text.find('\n', i);
    const std::size_t tab = text.find('\t', i);
    const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
    out += text.substr(tab < stop ? tab : i, stop - (tab < stop ? tab : i));
    i = stop;
  }
  return out;
}

using MakeScenario = std::function<Scenario(Rng&)>;

template <class P>
Trace run_trace(const MakeScenario& make, long iterations) {
  Rng rng;
  const Scenario sc = make(rng);
  Trace trace;
  std::FILE* out = std::tmpfile();
  Reporter reporter{out,
                    [&](const Plans& plans) {
                      CostVector d;
                      for (int m = 0; m < sc.nb_machines(); ++m)
                        d.push_back(plan_cost(sc, plans, m));
                      trace.drawn.push_back(d);
                    },
                    0.0};
  P problem(sc, rng, reporter);
  Lns<P> lns(problem);
  lns.run([&](long k) {
    trace.currents.push_back(lns.current());
    return k > iterations;
  });
  std::fflush(out);
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(out);
  trace.lines = without_times(text);
  if constexpr (std::is_same_v<P, CountingReference>)
    trace.candidates = problem.candidates;
  else
    trace.candidates = problem.candidates_examined();
  return trace;
}

void expect_same_runs(const std::string& name, const MakeScenario& make, long iterations) {
  const Trace ref = run_trace<CountingReference>(make, iterations);
  const Trace fast = run_trace<FastPlanningProblem>(make, iterations);
  EXPECT_EQ(fast.lines, ref.lines) << name;
  EXPECT_EQ(fast.drawn, ref.drawn) << name;
  EXPECT_EQ(fast.candidates, ref.candidates) << name;
  ASSERT_EQ(fast.currents.size(), ref.currents.size()) << name;
  for (std::size_t k = 0; k < ref.currents.size(); ++k) {
    // Report only the first difference: later ones follow from it.
    ASSERT_EQ(fast.currents[k], ref.currents[k]) << name << ": current after iteration " << k;
  }
}

MakeScenario generated(int n, int m) {
  return [n, m](Rng& rng) { return Scenario::generate(n, m, rng); };
}

// Positions drawn from their own generator, then a given wind; the search's
// generator is untouched.
MakeScenario placed(int n, int m, double direction, double speed) {
  return [=](Rng&) {
    Rng positions_rng;
    for (int i = 0; i < 1000 * n + 10 * m; ++i) positions_rng.next_raw();
    std::vector<Point> p(static_cast<std::size_t>(n + 2 * m));
    for (int i = 0; i < n + m; ++i)
      p[static_cast<std::size_t>(i)] = {300.0 - 600.0 * positions_rng.unit(),
                                        300.0 - 600.0 * positions_rng.unit()};
    return Scenario::from_positions(n, m, p, direction, speed);
  };
}

// A random table without the triangle inequality: many negative insertion
// deltas, some of them large.
MakeScenario random_table(int n, int m, int seed_skip) {
  return [=](Rng&) {
    Rng data;
    for (int i = 0; i < seed_skip; ++i) data.next_raw();
    const int nodes = n + 2 * m;
    std::vector<int> table(static_cast<std::size_t>(nodes * nodes));
    for (int& c : table) c = 1 + data.int_below(200);
    return Scenario::from_matrix(n, m, table);
  };
}

// Generated scenarios: "w15" marks those whose drawn wind speed is 15, where
// the matrix breaks the triangle inequality.
TEST(FastPlanningProblem, SameRunsAsTheReferenceOnGeneratedScenarios) {
  const struct {
    int n, m;
    long iterations;
    const char* what;
  } cases[] = {
      {0, 2, 20, "no task, w15"},
      {0, 1, 20, "no task"},
      {1, 1, 50, "one task, w15"},
      {2, 3, 200, "fewer tasks than machines, w15"},
      {3, 6, 200, "fewer tasks than machines, w15"},
      {4, 4, 200, "as many tasks as machines"},
      {5, 5, 200, "as many tasks as machines, w15"},
      {8, 1, 300, "one machine, w15"},
      {17, 1, 300, "one machine, w15"},
      {6, 3, 300, "six tasks, w15"},
      {6, 4, 300, "six tasks, w15"},
      {9, 2, 300, "two machines"},
      {15, 3, 300, "w15"},
      {16, 4, 300, "w15"},
      {20, 3, 300, "w15"},
      {18, 5, 200, "w15"},
      {30, 4, 200, "larger"},
  };
  for (const auto& c : cases)
    expect_same_runs("(" + std::to_string(c.n) + ", " + std::to_string(c.m) + ") " + c.what,
                     generated(c.n, c.m), c.iterations);
}

TEST(FastPlanningProblem, SameRunsAsTheReferenceUnderAStrongWind) {
  const struct {
    int n, m;
    double direction;
  } cases[] = {{10, 3, 0.0}, {12, 2, 1.3}, {14, 4, 4.0}, {24, 3, 2.2}, {25, 4, 5.5}};
  for (const auto& c : cases)
    expect_same_runs("placed (" + std::to_string(c.n) + ", " + std::to_string(c.m) + ") wind 15",
                     placed(c.n, c.m, c.direction, 15.0), 300);
}

TEST(FastPlanningProblem, SameRunsAsTheReferenceWithoutTriangleInequality) {
  const struct { int n, m, seed; } cases[] = {{7, 2, 0}, {9, 3, 1}, {12, 3, 2}, {14, 4, 3}};
  for (const auto& c : cases)
    expect_same_runs("random table (" + std::to_string(c.n) + ", " + std::to_string(c.m) + ")",
                     random_table(c.n, c.m, c.seed), 300);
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
  for (int m = 0; m < 2; ++m) {
    set(0, 5 + m, 50);
    set(2, 5 + m, 1);
  }
  set(0, 2, 1);
  const Scenario sc = Scenario::from_matrix(3, 2, c);
  Rng rng;
  EXPECT_EQ(best_insertion(sc, 2, std::vector<int>{3, 0, 5}, 0).delta, 1 + 1 - 50);
  expect_same_runs(
      "hand-made", [&](Rng&) { return Scenario::from_matrix(3, 2, c); }, 100);
}

TEST(FastPlanningProblem, CmpIsTheLeximinOrder) {
  Rng rng;
  const Scenario sc = Scenario::generate(3, 3, rng);
  FastPlanningProblem p(sc, rng, Reporter{nullptr, {}, 0.0});
  Rng draws;
  for (int round = 0; round < 2000; ++round) {
    const int len = draws.int_below(5);
    CostVector a(static_cast<std::size_t>(len)), b(static_cast<std::size_t>(len));
    for (int& x : a) x = draws.int_below(4);
    for (int& x : b) x = draws.int_below(4);
    EXPECT_EQ(p.cmp(a, b), leximin_better(a, b))
        << ::testing::PrintToString(a) << " vs " << ::testing::PrintToString(b);
  }
  EXPECT_THROW(p.cmp({1, 2}, {2}), InvalidArgument);
}

TEST(FastPlanningProblem, RejectsAPerturbationThatDoesNotFit) {
  Rng rng;
  const Scenario sc = Scenario::generate(6, 2, rng);
  FastPlanningProblem p(sc, rng, Reporter{nullptr, {}, 0.0});
  struct Sink : CandidateSink<Planning, CostVector> {
    const CostVector* batch_cost() const noexcept override { return nullptr; }
    void offer(const CostVector&, FunctionRef<void(Planning&)>) override {}
  } sink;
  const Planning s = p.init();
  Perturbation still_placed{{2}, s};  // task 2 was never taken out
  EXPECT_THROW(p.local_search(still_placed, sink), InvalidArgument);
  Perturbation out_of_range = p.shaking(s, 1);
  out_of_range.removed.push_back(6);
  EXPECT_THROW(p.local_search(out_of_range, sink), InvalidArgument);
}

}  // namespace
}  // namespace uav
