#pragma once
// Differential runs: the fast planning problem against the reference on the
// same scenario and generator state, compared report by report and current
// planning by current planning.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "scenario/scenario.hpp"
#include "search/fast_planning_problem.hpp"
#include "search/lns.hpp"
#include "search/planning_problem.hpp"
#include "utils/rng.hpp"

namespace uav::testing {

// What a run shows: the report lines without their time column, the cost
// vectors of the drawn plannings, the current planning after every iteration
// (the starting one first) and the number of candidates.
struct Trace {
  std::string lines;
  std::vector<CostVector> drawn;
  std::vector<Planning> currents;
  long candidates = 0;
};

inline std::string without_times(const std::string& text) {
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
  trace.candidates = problem.candidates_examined();
  return trace;
}

inline void expect_same_runs(const std::string& name, const MakeScenario& make, long iterations) {
  const Trace ref = run_trace<PlanningProblem>(make, iterations);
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

inline MakeScenario generated(int n, int m) {
  return [n, m](Rng& rng) { return Scenario::generate(n, m, rng); };
}

// Positions drawn from their own generator, then a given wind; the search's
// generator is untouched.
inline MakeScenario placed(int n, int m, double direction, double speed) {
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
inline MakeScenario random_table(int n, int m, int seed_skip) {
  return [=](Rng&) {
    Rng data;
    for (int i = 0; i < seed_skip; ++i) data.next_raw();
    const int nodes = n + 2 * m;
    std::vector<int> table(static_cast<std::size_t>(nodes * nodes));
    for (int& c : table) c = 1 + data.int_below(200);
    return Scenario::from_matrix(n, m, table);
  };
}

// One random table per machine, as when machines fly at different speeds:
// the same task costs each machine something else.
inline MakeScenario random_tables_per_machine(int n, int m, int seed_skip) {
  return [=](Rng&) {
    Rng data;
    for (int i = 0; i < seed_skip; ++i) data.next_raw();
    const int nodes = n + 2 * m;
    ScenarioData d;
    d.nb_tasks = n;
    d.nb_machines = m;
    d.legs.resize(static_cast<std::size_t>(m));
    for (auto& table : d.legs) {
      table.resize(static_cast<std::size_t>(nodes * nodes));
      for (int& c : table) c = 1 + data.int_below(200);
    }
    return Scenario::from_data(std::move(d));
  };
}

}  // namespace uav::testing
