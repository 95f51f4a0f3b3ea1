#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cpmodel/solve.hpp"
#include "scenario/scenario.hpp"
#include "utils/failure.hpp"
#include "utils/rng.hpp"

namespace uav {
namespace {

using V = std::vector<int>;

V sorted_down(V d) {
  std::sort(d.begin(), d.end(), std::greater<>());
  return d;
}

// A problem: the scenario's matrix with the kinds and capacities to use.
struct Instance {
  Scenario sc;
  V task_kind;
  V kind0_capacity;
  V second_capacity;
};

Instance from_scenario(Scenario sc) {
  Instance in{sc, sc.task_kind(), sc.kind0_capacity(), sc.second_capacity()};
  return in;
}

Instance generated(int n, int m) {
  Rng rng;
  return from_scenario(Scenario::generate(n, m, rng));
}

// Three tasks, one machine; nodes 0-2 tasks, 3 start, 4 end. Going round
// 0 -> 1 -> 2 is cheap, every other leg between tasks is dear.
Instance one_machine_three_tasks() {
  const V matrix = {
      60,  70,  300, 300, 90,   //
      300, 60,  70,  300, 90,   //
      300, 300, 60,  300, 80,   //
      100, 200, 200, 60,  150,  //
      60,  60,  60,  0,   60,   //
  };
  return from_scenario(Scenario::from_matrix(3, 1, matrix));
}

// Leximin optimum by enumeration of every allocation and order: each task in
// turn goes to every position of every machine's sequence.
struct BruteForce {
  const Instance& in;
  int n, m;
  std::vector<V> seqs;
  V best;

  explicit BruteForce(const Instance& i)
      : in(i), n(i.sc.nb_tasks()), m(i.sc.nb_machines()), seqs(static_cast<std::size_t>(m)) {}

  int count_kind(int k, int kind) const {
    int c = 0;
    for (int t : seqs[static_cast<std::size_t>(k)])
      c += in.task_kind[static_cast<std::size_t>(t)] == kind ? 1 : 0;
    return c;
  }
  void visit(int t) {
    if (t == n) {
      V d(static_cast<std::size_t>(m));
      for (int k = 0; k < m; ++k) {
        int node = in.sc.start_node(k);
        int sum = 0;
        for (int x : seqs[static_cast<std::size_t>(k)]) {
          sum += in.sc.cost_matrices(k, node, x);
          node = x;
        }
        d[static_cast<std::size_t>(k)] = sum + in.sc.cost_matrices(k, node, in.sc.end_node(k));
      }
      d = sorted_down(d);
      if (best.empty() || d < best) best = d;
      return;
    }
    for (int k = 0; k < m; ++k) {
      V& s = seqs[static_cast<std::size_t>(k)];
      s.push_back(t);
      const bool ok = count_kind(k, 0) <= in.kind0_capacity[static_cast<std::size_t>(k)] &&
                      count_kind(k, 1) <= in.second_capacity[static_cast<std::size_t>(k)];
      s.pop_back();
      if (!ok) continue;
      for (std::size_t p = 0; p <= s.size(); ++p) {
        s.insert(s.begin() + static_cast<long>(p), t);
        visit(t + 1);
        s.erase(s.begin() + static_cast<long>(p));
      }
    }
  }
  V optimum() {
    visit(0);
    return best;
  }
};

// What a solver printed and drew.
struct Outcome {
  SolveResult result;
  std::vector<std::string> lines;
  std::vector<Plans> drawn;
};

template <class Solve>
Outcome capture(Solve solve) {
  Outcome run;
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  run.result = solve(out, [&](const Plans& p) { run.drawn.push_back(p); });
  std::fclose(out);
  std::istringstream in(std::string(buf, len));
  std::free(buf);
  for (std::string l; std::getline(in, l);) run.lines.push_back(l);
  return run;
}

Outcome run_cp(const Instance& in, bool verbose = false, double time_limit = 0) {
  return capture([&](std::FILE* out, DrawPlanning draw) {
    return cp_solve(verbose, time_limit, in.task_kind, in.kind0_capacity, in.second_capacity,
                    CostMatrices(in.sc), draw, out);
  });
}

Outcome run_lns(const Instance& in, const LnsLimits& limits = {}) {
  return capture([&](std::FILE* out, DrawPlanning draw) {
    return lns_solve(in.task_kind, in.kind0_capacity, in.second_capacity, CostMatrices(in.sc), draw,
                     out, limits);
  });
}

// Fields of a report line: time, largest, "", d0, d1, ..., "".
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f;
  std::size_t from = 0;
  for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
    f.push_back(line.substr(from, tab - from));
  f.push_back(line.substr(from));
  return f;
}

// Every report is a feasible planning whose printed durations are its own,
// each strictly better than the one before. Returns the last one's sorted
// durations.
V check_reports(const Instance& in, const Outcome& run) {
  const Scenario& sc = in.sc;
  const int n = sc.nb_tasks();
  const int m = sc.nb_machines();
  EXPECT_EQ(run.drawn.size(), static_cast<std::size_t>(run.result.nb_solutions));
  EXPECT_GE(run.lines.size(), run.drawn.size());
  V previous;
  for (std::size_t s = 0; s < run.drawn.size() && s < run.lines.size(); ++s) {
    const Plans& plans = run.drawn[s];
    const auto f = fields(run.lines[s]);
    EXPECT_EQ(f.size(), static_cast<std::size_t>(m) + 4) << run.lines[s];
    if (f.size() != static_cast<std::size_t>(m) + 4) return {};
    EXPECT_EQ(f[0].size() >= 4 && f[0][f[0].size() - 3] == '.', true) << f[0];
    EXPECT_EQ(f[2], "");
    EXPECT_EQ(f.back(), "");
    EXPECT_EQ(plans.size(), static_cast<std::size_t>(m));
    V seen(static_cast<std::size_t>(n), 0);
    V d(static_cast<std::size_t>(m));
    for (int k = 0; k < m; ++k) {
      const Plan& p = plans[static_cast<std::size_t>(k)];
      EXPECT_GE(p.size(), 2u);
      EXPECT_EQ(p.front(), sc.start_node(k));
      EXPECT_EQ(p.back(), sc.end_node(k));
      int kind0 = 0;
      int kind1 = 0;
      for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        EXPECT_TRUE(p[i] >= 0 && p[i] < n) << p[i];
        if (p[i] < 0 || p[i] >= n) return {};
        ++seen[static_cast<std::size_t>(p[i])];
        kind0 += in.task_kind[static_cast<std::size_t>(p[i])] == 0 ? 1 : 0;
        kind1 += in.task_kind[static_cast<std::size_t>(p[i])] == 1 ? 1 : 0;
      }
      EXPECT_LE(kind0, in.kind0_capacity[static_cast<std::size_t>(k)]);
      EXPECT_LE(kind1, in.second_capacity[static_cast<std::size_t>(k)]);
      for (std::size_t i = 1; i < p.size(); ++i)
        d[static_cast<std::size_t>(k)] += sc.cost_matrices(k, p[i - 1], p[i]);
      EXPECT_EQ(f[static_cast<std::size_t>(k) + 3], std::to_string(d[static_cast<std::size_t>(k)]));
    }
    for (int t = 0; t < n; ++t) EXPECT_EQ(seen[static_cast<std::size_t>(t)], 1) << "task " << t;
    EXPECT_EQ(f[1], std::to_string(*std::max_element(d.begin(), d.end())));
    const V now = sorted_down(d);
    if (!previous.empty()) {
      EXPECT_LT(now, previous) << run.lines[s];
    }
    previous = now;
  }
  if (!run.drawn.empty()) {
    EXPECT_EQ(run.result.plans, run.drawn.back());
  }
  return previous;
}

struct Case {
  const char* name;
  std::function<Instance()> make;
};

std::vector<Case> cases() {
  return {
      {"hand-made 3 tasks 1 machine", one_machine_three_tasks},
      {"generated 1 task 1 machine", [] { return generated(1, 1); }},
      {"generated 4 tasks 1 machine", [] { return generated(4, 1); }},
      {"generated 5 tasks 2 machines", [] { return generated(5, 2); }},
      {"generated 6 tasks 2 machines", [] { return generated(6, 2); }},
      {"generated 5 tasks 3 machines", [] { return generated(5, 3); }},
      {"generated 6 tasks 3 machines", [] { return generated(6, 3); }},
      {"generated 7 tasks 3 machines", [] { return generated(7, 3); }},
      {"generated 8 tasks 2 machines", [] { return generated(8, 2); }},
      {"the next 7 tasks 2 machines",
       [] {
         Rng rng;
         (void)Scenario::generate(7, 2, rng);
         return from_scenario(Scenario::generate(7, 2, rng));
       }},
      {"generated 2 tasks 3 machines", [] { return generated(2, 3); }},
      {"generated 0 tasks 2 machines", [] { return generated(0, 2); }},
      {"two kind-1 tasks, second capacity 1",
       [] {
         Instance in = generated(5, 2);
         in.task_kind = {0, 0, 1, 1, 2};
         return in;
       }},
      {"kind-0 capacity 2 on machine 0",
       [] {
         Instance in = generated(6, 2);
         in.task_kind = {0, 0, 0, 2, 2, 2};
         in.kind0_capacity = {2, 1};
         return in;
       }},
  };
}

TEST(CpSolve, ProvesTheBruteForceOptimumWithStrictlyImprovingFeasibleReports) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Instance in = c.make();
    const V expected = BruteForce(in).optimum();
    const Outcome run = run_cp(in);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "optimal");
    EXPECT_EQ(run.lines.size(), run.drawn.size() + 1);
    EXPECT_TRUE(run.result.proved);
    EXPECT_EQ(check_reports(in, run), expected);
  }
}

TEST(LnsSolve, ReachesTheBruteForceOptimumAndReturns) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Instance in = c.make();
    const V expected = BruteForce(in).optimum();
    const Outcome run = run_lns(in);
    ASSERT_FALSE(run.drawn.empty());
    EXPECT_EQ(check_reports(in, run), expected);
    // Nothing but reports, and at most the closing line of a proof.
    EXPECT_LE(run.lines.size(), run.drawn.size() + 1);
    if (run.lines.size() > run.drawn.size()) {
      EXPECT_EQ(run.lines.back(), "optimal");
    }
  }
}

TEST(LnsSolve, ReachesTheProvedOptimumOfNineTasksAndRepeats) {
  const Instance in = generated(9, 2);
  const V optimum = sorted_down(run_cp(in).result.durations);
  LnsLimits limits;
  limits.idle_restarts = 150;
  const Outcome a = run_lns(in, limits);
  EXPECT_EQ(check_reports(in, a), optimum);
  // Either a neighbourhood freed every task and its search proved the
  // optimum, or the search ended on its bound.
  EXPECT_TRUE(a.result.proved || a.result.restarts >= 150u);
  const Outcome b = run_lns(in, limits);
  EXPECT_EQ(a.drawn, b.drawn);
  EXPECT_EQ(a.result.restarts, b.result.restarts);
}

// On twelve tasks and three machines the longest route is soon optimal, and
// only the second and third routes can still improve, without lengthening
// the first: the search must work below the longest route to reach the
// proved optimum.
TEST(LnsSolve, LowersTheShorterRoutesOnceTheLongestIsOptimal) {
  const Instance in = generated(12, 3);
  const V optimum = sorted_down(run_cp(in).result.durations);
  LnsLimits limits;
  limits.idle_restarts = 60;
  const Outcome a = run_lns(in, limits);
  EXPECT_EQ(check_reports(in, a), optimum);
  EXPECT_FALSE(a.result.proved);
  EXPECT_GE(a.result.restarts, 60u);
  const Outcome b = run_lns(in, limits);
  EXPECT_EQ(a.drawn, b.drawn);
}

// Sixteen tasks on four machines: no neighbourhood frees them all (a route
// and at most eight more), so the search ends on its bound.
TEST(LnsSolve, EndsAfterItsRestartsWithoutImprovement) {
  const Instance in = generated(16, 4);
  LnsLimits limits;
  limits.idle_restarts = 40;
  const Outcome a = run_lns(in, limits);
  EXPECT_FALSE(a.result.proved);
  EXPECT_GE(a.result.restarts, 40u);
  EXPECT_EQ(a.lines.size(), a.drawn.size());
  check_reports(in, a);
}

TEST(CpSolve, TimeLimitStopsTheSearch) {
  const Instance in = generated(16, 3);
  const Outcome run = run_cp(in, false, 0.2);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(), "stopped");
  EXPECT_FALSE(run.result.proved);
  check_reports(in, run);
}

TEST(CpSolve, VerbosePrintsTheSearchStatistics) {
  const Outcome run = run_cp(generated(4, 2), true);
  ASSERT_GE(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[run.lines.size() - 2], "optimal");
  EXPECT_EQ(run.lines.back().rfind("nodes ", 0), 0u) << run.lines.back();
  EXPECT_NE(run.lines.back().find(" failures "), std::string::npos);
}

TEST(CpSolve, NoPlanningWithinTheCapacitiesIsInfeasible) {
  Instance in = generated(3, 2);
  in.kind0_capacity = {0, 0};
  const Outcome run = run_cp(in);
  EXPECT_EQ(run.lines, std::vector<std::string>{"infeasible"});
  EXPECT_TRUE(run.drawn.empty());
  EXPECT_TRUE(run.result.proved);
}

TEST(Solvers, RejectMismatchedSizes) {
  const Instance in = generated(3, 2);
  const CostMatrices c(in.sc);
  const DrawPlanning none;
  EXPECT_THROW(cp_solve(false, 0, {0, 0}, in.kind0_capacity, in.second_capacity, c, none),
               InvalidArgument);
  EXPECT_THROW(cp_solve(false, 0, in.task_kind, {1}, in.second_capacity, c, none), InvalidArgument);
  EXPECT_THROW(lns_solve(in.task_kind, in.kind0_capacity, {1, 1, 1}, c, none), InvalidArgument);
  const Scenario none_machines = Scenario::from_matrix(1, 0, {60});
  EXPECT_THROW(cp_solve(false, 0, {2}, {}, {}, CostMatrices(none_machines), none), InvalidArgument);
}

}  // namespace
}  // namespace uav
