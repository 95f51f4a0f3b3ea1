#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cpdriver/uavcp_solvers.hpp"
#include "cpmodel/solve.hpp"
#include "scenario/scenario.hpp"
#include "scenario/scenario_data.hpp"
#include "strong/strong_search.hpp"
#include "utils/failure.hpp"
#include "utils/rng.hpp"

namespace uav {
namespace {

using V = std::vector<int>;

V sorted_down(V d) {
  std::sort(d.begin(), d.end(), std::greater<>());
  return d;
}

// Durations of a solution, which fit the model's ints here.
V narrow(const CostVector& d) {
  return V(d.begin(), d.end());
}

V sorted_down(const CostVector& d) {
  return sorted_down(narrow(d));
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

// One random table per machine (as if the machines flew at different
// speeds); legs in [1, 200], generated kinds and capacities.
Instance per_machine(int n, int m, int seed_skip) {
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
  return from_scenario(Scenario::from_data(std::move(d)));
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
  RunResult result;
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

// Bounded by restarts (and proofs) only: a bound on processor time would make
// what a test sees depend on the machine's speed and load.
Outcome run_lns(const Instance& in, const LnsLimits& limits = {}) {
  return capture([&](std::FILE* out, DrawPlanning draw) {
    return lns_solve(in.task_kind, in.kind0_capacity, in.second_capacity, CostMatrices(in.sc), draw,
                     out, limits, 0.0);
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
  EXPECT_EQ(run.drawn.size(), static_cast<std::size_t>(run.result.improvements));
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
    EXPECT_EQ(run.result.best.routes(), run.drawn.back());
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
      {"a table per machine, 5 tasks 2 machines", [] { return per_machine(5, 2, 0); }},
      {"a table per machine, 6 tasks 2 machines", [] { return per_machine(6, 2, 1); }},
      {"a table per machine, 6 tasks 3 machines", [] { return per_machine(6, 3, 2); }},
      {"a table per machine, 7 tasks 3 machines", [] { return per_machine(7, 3, 3); }},
      {"generated 9 tasks 1 machine", [] { return generated(9, 1); }},
      {"a table per machine, 8 tasks 2 machines", [] { return per_machine(8, 2, 5); }},
      {"a table per machine, kind-1 tasks",
       [] {
         Instance in = per_machine(6, 2, 4);
         in.task_kind = {1, 1, 1, 2, 0, 2};
         in.second_capacity = {2, 1};
         return in;
       }},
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
  const V optimum = sorted_down(run_cp(in).result.best.durations());
  LnsLimits limits;
  limits.idle_restarts = 150;
  const Outcome a = run_lns(in, limits);
  EXPECT_EQ(check_reports(in, a), optimum);
  // Either a neighbourhood freed every task and its search proved the
  // optimum, or the search ended on its bound.
  EXPECT_TRUE(a.result.proved || a.result.restarts >= 150);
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
  const V optimum = sorted_down(run_cp(in).result.best.durations());
  LnsLimits limits;
  limits.idle_restarts = 60;
  const Outcome a = run_lns(in, limits);
  EXPECT_EQ(check_reports(in, a), optimum);
  EXPECT_FALSE(a.result.proved);
  EXPECT_GE(a.result.restarts, 60);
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
  EXPECT_GE(a.result.restarts, 40);
  EXPECT_EQ(a.lines.size(), a.drawn.size());
  check_reports(in, a);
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

// The solver API of callers with their own limits (uavbatch).

struct SolverOutcome {
  RunResult result;
  std::vector<Plans> plans;
  std::vector<V> durations;
};

SolverOutcome run_solve(const Scenario& sc, const SolverRun& run, const Limits& limits = {}) {
  SolverOutcome r;
  r.result = solve(sc, run, limits, [&r](const Improvement& i) {
    EXPECT_GE(i.time, 0.0);
    EXPECT_EQ(i.iteration, static_cast<long>(r.plans.size()) + 1);
    r.plans.push_back(i.solution.routes());
    r.durations.push_back(narrow(i.solution.durations()));
  });
  return r;
}

// The route durations of plans, from the scenario.
V durations_of(const Scenario& sc, const Plans& plans) {
  V d;
  for (int k = 0; k < sc.nb_machines(); ++k) {
    int sum = 0;
    const Plan& p = plans[static_cast<std::size_t>(k)];
    for (std::size_t i = 1; i < p.size(); ++i) sum += sc.cost_matrices(k, p[i - 1], p[i]);
    d.push_back(sum);
  }
  return d;
}

TEST(Solve, EachSolverReachesTheOptimumWithStrictlyImprovingPlannings) {
  for (const CpSolver solver : {CpSolver::exact, CpSolver::lns}) {
    for (const auto& [n, m] : {std::pair{6, 2}, std::pair{7, 3}}) {
      SCOPED_TRACE(std::to_string(n) + " tasks " + std::to_string(m) + " machines, solver " +
                   std::to_string(static_cast<int>(solver)));
      const Instance in = generated(n, m);
      SolverRun run;
      run.solver = solver;
      const SolverOutcome r = run_solve(in.sc, run);
      ASSERT_FALSE(r.plans.empty());
      for (std::size_t i = 0; i < r.plans.size(); ++i) {
        EXPECT_EQ(durations_of(in.sc, r.plans[i]), r.durations[i]);
        if (i > 0) {
          EXPECT_LT(sorted_down(r.durations[i]), sorted_down(r.durations[i - 1]));
        }
      }
      EXPECT_EQ(sorted_down(r.durations.back()), BruteForce(in).optimum());
      EXPECT_EQ(narrow(r.result.best.durations()), r.durations.back());
      if (solver == CpSolver::exact) {
        EXPECT_TRUE(r.result.proved);
        EXPECT_EQ(r.result.reason, StopReason::exhausted);
      }
    }
  }
}

// Started from the optimum, the exact search reports it and proves it with
// nothing better; from a poor planning it still finds the optimum.
TEST(Solve, AnInitialPlanningIsReportedFirstAndBoundsTheSearch) {
  const Instance in = generated(7, 2);
  const V optimum = BruteForce(in).optimum();
  SolverRun plain;
  const SolverOutcome best = run_solve(in.sc, plain);
  SolverRun seeded;
  seeded.initial = best.result.best;
  const SolverOutcome again = run_solve(in.sc, seeded);
  ASSERT_EQ(again.plans.size(), 1u);
  EXPECT_EQ(again.plans[0], best.result.best.routes());
  EXPECT_TRUE(again.result.proved);
  EXPECT_LT(again.result.iterations, best.result.iterations);

  // Task 1 on machine 1, every other task on machine 0 in index order (tasks
  // 0 and 1 are the kind-0 ones).
  Plans poor = {{in.sc.start_node(0)}, {in.sc.start_node(1), 1, in.sc.end_node(1)}};
  for (int t : {0, 2, 3, 4, 5, 6}) poor[0].push_back(t);
  poor[0].push_back(in.sc.end_node(0));
  for (const CpSolver solver : {CpSolver::exact, CpSolver::lns}) {
    SolverRun run;
    run.solver = solver;
    run.initial = Solution(in.sc, poor);
    const SolverOutcome r = run_solve(in.sc, run);
    ASSERT_GE(r.plans.size(), 2u);
    EXPECT_EQ(r.plans[0], poor);
    EXPECT_EQ(sorted_down(r.durations.back()), optimum);
  }
}

// The exact search limits the total of the durations to the largest total
// strictly below the incumbent in the leximin order. Here the incumbent
// lasts (100, 100) and the optimum (100, 99): its total, 199, is exactly
// that limit (two routes of 99 would total 198), so a limit one too tight
// loses it. Tasks 0 and 1, start nodes 2 and 3, end nodes 4 and 5; legs
// between the tasks and empty routes are dear.
TEST(Solve, TheLimitOfTheTotalKeepsAnOptimumThatReachesIt) {
  const V matrix = {
      0,   500, 500, 500, 50,  50,   //
      500, 0,   500, 500, 50,  49,   //
      50,  50,  0,   500, 500, 500,  //
      50,  50,  500, 0,   500, 500,  //
      0,   0,   0,   0,   0,   0,    //
      0,   0,   0,   0,   0,   0,    //
  };
  const Instance in = from_scenario(Scenario::from_matrix(2, 2, matrix));
  ASSERT_EQ(BruteForce(in).optimum(), (V{100, 99}));
  SolverRun run;
  run.initial = Solution(in.sc, Plans{{2, 1, 4}, {3, 0, 5}});
  const SolverOutcome r = run_solve(in.sc, run);
  ASSERT_EQ(r.durations.size(), 2u);
  EXPECT_EQ(sorted_down(r.durations[0]), (V{100, 100}));
  EXPECT_EQ(sorted_down(r.durations.back()), (V{100, 99}));
  EXPECT_TRUE(r.result.proved);
}

TEST(Solve, RejectsAnInitialPlanningThatIsNoPlanning) {
  const Instance in = generated(3, 2);
  const int s0 = in.sc.start_node(0);
  const int s1 = in.sc.start_node(1);
  const int e0 = in.sc.end_node(0);
  const int e1 = in.sc.end_node(1);
  const std::vector<std::pair<const char*, Plans>> cases = {
      {"one plan only", {{s0, 0, 1, 2, e0}}},
      {"a task twice", {{s0, 0, 1, 2, e0}, {s1, 2, e1}}},
      {"a task missing", {{s0, 1, 2, e0}, {s1, e1}}},
      {"wrong start node", {{s1, 0, 1, 2, e0}, {s0, e1}}},
      {"not a task", {{s0, 0, 1, 2, e0}, {s1, e0, e1}}},
      {"two kind-0 tasks on one machine", {{s0, 0, 1, 2, e0}, {s1, e1}}},
  };
  for (const auto& [name, plans] : cases) {
    SolverRun run;
    // A number of routes other than the machines' is no solution at all.
    EXPECT_THROW(
        {
          run.initial = Solution(in.sc, plans);
          solve(in.sc, run, {}, {});
        },
        InvalidArgument)
        << name;
  }
}

// Limits that do not depend on the machine's speed: search nodes,
// improvements, a stop request. (16, 3) takes far more than 200 nodes to
// prove.
TEST(Solve, LimitsStopTheSearchWithoutAProof) {
  const Instance in = generated(16, 3);
  struct Case {
    const char* name;
    CpSolver solver;
    Limits limits;
    StopReason expected;
  };
  int polls = 0;
  std::vector<Case> cases = {
      {"nodes", CpSolver::exact, {}, StopReason::iterations},
      {"improvements", CpSolver::exact, {}, StopReason::improvements},
      {"stop request", CpSolver::exact, {}, StopReason::interrupted},
      {"lns nodes", CpSolver::lns, {}, StopReason::iterations},
      {"lns improvements", CpSolver::lns, {}, StopReason::improvements},
  };
  cases[0].limits.iterations = 200;
  cases[1].limits.improvements = 2;
  cases[2].limits.stop_requested = [&polls] { return ++polls > 100; };
  cases[3].limits.iterations = 500;
  cases[4].limits.improvements = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SolverRun run;
    run.solver = c.solver;
    const SolverOutcome r = run_solve(in.sc, run, c.limits);
    EXPECT_FALSE(r.result.proved);
    EXPECT_EQ(r.result.reason, c.expected) << stop_reason_name(r.result.reason);
    if (c.limits.improvements) {
      EXPECT_EQ(static_cast<long>(r.plans.size()), *c.limits.improvements);
    }
    if (c.limits.iterations) {
      EXPECT_LE(r.result.iterations, *c.limits.iterations + 1);
    }
    for (std::size_t i = 0; i < r.plans.size(); ++i)
      EXPECT_EQ(durations_of(in.sc, r.plans[i]), r.durations[i]);
  }
}

// uavcp's exact solver starts from the strong search's planning: its first
// report is that planning, every later one is strictly better, and it proves
// the optimum of the branch-and-bound alone. (Kinds and capacities that are
// not the scenario's, where it cannot start so, are among the cases of
// ProvesTheBruteForceOptimum... above.)
TEST(CpSolve, StartsFromTheStrongSearchsPlanning) {
  for (const auto& [n, m] : {std::pair{9, 1}, std::pair{11, 2}, std::pair{11, 3}}) {
    SCOPED_TRACE(std::to_string(n) + " tasks " + std::to_string(m) + " machines");
    const Instance in = generated(n, m);
    Limits limits;
    limits.iterations = kCpSolveWarmIterations;
    const RunResult warm = strong::run(in.sc, strong::Config{}, limits, {});
    const SolverOutcome alone = run_solve(in.sc, SolverRun{});
    const Outcome run = run_cp(in);
    ASSERT_FALSE(run.drawn.empty());
    EXPECT_EQ(run.drawn.front(), warm.best.routes());
    EXPECT_EQ(run.lines.back(), "optimal");
    EXPECT_EQ(check_reports(in, run), sorted_down(alone.result.best.durations()));
  }
}

// uavcp's exact solver ends with "stopped" when its limit ends the search
// before the proof: the limit is half the nodes that the proof takes, so
// that the case holds whatever the bounds come to cut.
TEST(CpSolve, StoppedSearchEndsWithStopped) {
  const Instance in = generated(16, 3);
  const auto solve = [&in](std::optional<long> nodes) {
    return capture([&](std::FILE* out, DrawPlanning draw) {
      Limits limits;
      limits.iterations = nodes;
      return cp_solve_limited(limits, in.task_kind, in.kind0_capacity, in.second_capacity,
                              CostMatrices(in.sc), draw, out);
    });
  };
  const Outcome proof = solve(std::nullopt);
  ASSERT_TRUE(proof.result.proved);
  ASSERT_FALSE(proof.lines.empty());
  EXPECT_EQ(proof.lines.back(), "optimal");
  ASSERT_GE(proof.result.iterations, 2);
  const Outcome run = solve(proof.result.iterations / 2);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(), "stopped");
  EXPECT_FALSE(run.result.proved);
  EXPECT_LE(run.result.iterations, proof.result.iterations / 2);
  check_reports(in, run);
}

// The exact search's two dominance cuts lose no optimum. With and without
// each, it proves the same leximin optimum, which is the brute-force one on
// the small scenarios. Each does cut: fewer nodes in all. The route memo's
// scenarios have routes long enough for it to cut; the exhausted remainders'
// have two to four machines, with one table or one per machine.
TEST(Solve, TheDominanceCutsKeepTheOptimum) {
  struct Case {
    std::function<Instance()> make;
    bool brute_force;
  };
  struct Cut {
    const char* name;
    bool SolverRun::*on;
    std::vector<Case> cases;
  };
  const std::vector<Cut> cuts = {
      {"route memo",
       &SolverRun::route_memo,
       {
           {[] { return generated(12, 1); }, false},
           {[] { return generated(13, 2); }, false},
           {[] { return generated(12, 3); }, false},
           {[] { return per_machine(11, 2, 6); }, false},
       }},
      {"exhausted remainders",
       &SolverRun::remainder_memo,
       {
           {[] { return generated(7, 2); }, true},
           {[] { return generated(7, 3); }, true},
           {[] { return generated(8, 3); }, true},
           {[] { return generated(7, 4); }, true},
           {[] { return generated(8, 4); }, true},
           {[] { return per_machine(7, 3, 4); }, true},
           {[] { return per_machine(7, 2, 9); }, true},
           {[] { return generated(12, 3); }, false},
           {[] { return generated(11, 4); }, false},
           {[] { return generated(13, 4); }, false},
           {[] { return per_machine(10, 3, 2); }, false},
       }},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    unsigned long with_cut = 0;
    unsigned long without = 0;
    for (const Case& c : cut.cases) {
      const Instance in = c.make();
      SCOPED_TRACE(std::to_string(in.sc.nb_tasks()) + " tasks " +
                   std::to_string(in.sc.nb_machines()) + " machines");
      SolverRun run;
      const SolverOutcome on = run_solve(in.sc, run);
      run.*cut.on = false;
      const SolverOutcome off = run_solve(in.sc, run);
      EXPECT_TRUE(on.result.proved);
      EXPECT_TRUE(off.result.proved);
      ASSERT_FALSE(on.durations.empty());
      EXPECT_EQ(sorted_down(on.result.best.durations()), sorted_down(off.result.best.durations()));
      if (c.brute_force) {
        EXPECT_EQ(sorted_down(on.result.best.durations()), BruteForce(in).optimum());
      }
      with_cut += on.result.iterations;
      without += off.result.iterations;
    }
    EXPECT_LT(with_cut, without);
  }
}

// Mission tables hold 0 for the legs into other machines' end nodes, which
// no machine flies. The model reads the leg into an end node from its own
// machine's table only: with those legs at 0 or dear, the same scenario is
// searched alike (the same plannings, nodes and optimum). A bound that took
// them at the cheapest machine still possible for the row would count every
// route's way home as free at 0, and search more nodes there.
TEST(Solve, LegsIntoAnotherMachinesEndAreNeverRead) {
  const auto with_foreign_ends = [](const Scenario& sc, int leg) {
    const int n = sc.nb_tasks();
    const int m = sc.nb_machines();
    const int nodes = sc.nb_nodes();
    ScenarioData d;
    d.nb_tasks = n;
    d.nb_machines = m;
    for (int k = 0; k < m; ++k) {
      V table(static_cast<std::size_t>(nodes * nodes));
      for (int i = 0; i < nodes; ++i)
        for (int j = 0; j < nodes; ++j) {
          const bool foreign_end = j >= n + m && j - (n + m) != k;
          table[static_cast<std::size_t>(i * nodes + j)] = foreign_end ? leg : sc.leg(k, i, j);
        }
      d.legs.push_back(std::move(table));
    }
    return Scenario::from_data(std::move(d));
  };
  for (const auto& [n, m, skip] : {std::tuple{9, 2, 3}, std::tuple{8, 3, 5}, std::tuple{9, 3, 1}}) {
    SCOPED_TRACE(std::to_string(n) + " tasks " + std::to_string(m) + " machines");
    const Scenario sc = per_machine(n, m, skip).sc;
    const SolverRun run;
    const SolverOutcome free_way = run_solve(with_foreign_ends(sc, 0), run);
    const SolverOutcome dear_way = run_solve(with_foreign_ends(sc, 5000), run);
    EXPECT_TRUE(free_way.result.proved);
    EXPECT_TRUE(dear_way.result.proved);
    EXPECT_EQ(free_way.plans, dear_way.plans);
    EXPECT_EQ(free_way.durations, dear_way.durations);
    EXPECT_EQ(free_way.result.iterations, dear_way.result.iterations);
  }
}

// Joining the assignment's cycles loses no optimum (brute force on small
// scenarios, with one table or one per machine), and its failing-only form
// reports the very plannings of the plain bound, in the same order, on no
// more nodes; on scenarios too large to enumerate, every form proves the same
// optimum and joining saves nodes.
TEST(Solve, JoiningTheAssignmentCyclesKeepsTheOptimumAndTheReports) {
  struct Case {
    std::function<Instance()> make;
    bool brute_force;
  };
  const std::vector<Case> cases = {{one_machine_three_tasks, true},
                                   {[] { return generated(8, 1); }, true},
                                   {[] { return generated(7, 2); }, true},
                                   {[] { return generated(7, 3); }, true},
                                   {[] { return per_machine(7, 2, 4); }, true},
                                   {[] { return generated(12, 2); }, false},
                                   {[] { return generated(10, 3); }, false},
                                   {[] { return generated(10, 4); }, false}};
  unsigned long plain_nodes = 0;
  unsigned long fail_nodes = 0;
  unsigned long filter_nodes = 0;
  for (const Case& c : cases) {
    const Instance in = c.make();
    SCOPED_TRACE(std::to_string(in.sc.nb_tasks()) + " tasks " +
                 std::to_string(in.sc.nb_machines()) + " machines");
    SolverRun run;
    run.cycle_bound = CycleBound::plain;
    const SolverOutcome plain = run_solve(in.sc, run);
    run.cycle_bound = CycleBound::join_fail;
    const SolverOutcome fail = run_solve(in.sc, run);
    run.cycle_bound = CycleBound::join_filter;
    const SolverOutcome filter = run_solve(in.sc, run);
    for (const SolverOutcome* r : {&plain, &fail, &filter}) {
      EXPECT_TRUE(r->result.proved);
      ASSERT_FALSE(r->durations.empty());
      EXPECT_EQ(sorted_down(r->durations.back()), sorted_down(plain.durations.back()));
    }
    if (c.brute_force) {
      EXPECT_EQ(sorted_down(plain.durations.back()), BruteForce(in).optimum());
    }
    EXPECT_EQ(fail.durations, plain.durations);
    EXPECT_LE(fail.result.iterations, plain.result.iterations);
    plain_nodes += plain.result.iterations;
    fail_nodes += fail.result.iterations;
    filter_nodes += filter.result.iterations;
  }
  EXPECT_LT(fail_nodes, plain_nodes);
  EXPECT_LT(filter_nodes, fail_nodes);
}

}  // namespace
}  // namespace uav
