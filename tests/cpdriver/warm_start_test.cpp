#include "cpdriver/warm_start.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "plans/leximin.hpp"
#include "scenario/scenario.hpp"
#include "strong/strong_search.hpp"
#include "utils/rng.hpp"

namespace uav {
namespace {

struct Reports {
  std::vector<Solution> solutions;
  std::vector<long> iterations;
  OnImprovement sink() {
    return [this](const Improvement& i) {
      solutions.push_back(i.solution);
      iterations.push_back(i.iteration);
    };
  }
};

// The strong search's best solution, for the same iterations and seed, is
// the model's first report; the model then proves the optimum below it, and
// the result carries the strong search's lower bound.
TEST(WarmStart, TheStrongSearchsBestIsTheModelsFirstReport) {
  for (const CpSolver solver : {CpSolver::exact, CpSolver::lns}) {
    SCOPED_TRACE(solver == CpSolver::exact ? "exact" : "lns");
    Rng rng;
    const Scenario sc = Scenario::generate(9, 2, rng);
    Limits strong_limits;
    strong_limits.iterations = 300;
    strong::Config config;
    config.seed = 7;
    const RunResult alone = strong::run(sc, config, strong_limits, {});

    Reports reports;
    SolverRun run;
    run.solver = solver;
    const RunResult r =
        warm_started_solve(ModelProblem::of(sc), run, {}, reports.sink(), WarmStart{300, 7});
    ASSERT_FALSE(reports.solutions.empty());
    EXPECT_EQ(reports.solutions.front(), alone.best);
    for (std::size_t i = 1; i < reports.solutions.size(); ++i)
      EXPECT_TRUE(
          leximin_less(reports.solutions[i].durations(), reports.solutions[i - 1].durations()));
    EXPECT_EQ(reports.iterations.front(), 1);
    EXPECT_EQ(r.best, reports.solutions.back());
    EXPECT_EQ(r.improvements, static_cast<long>(reports.solutions.size()));
    EXPECT_EQ(r.lower_bound, alone.lower_bound);
    if (solver == CpSolver::exact) {
      EXPECT_TRUE(r.proved);
      EXPECT_EQ(r.reason, StopReason::exhausted);
    }
  }
}

// Three restricted tasks for two machines that may take one each: the strong
// search finds no place for the third (it throws), so the model starts from
// nothing and proves that there is no planning.
TEST(WarmStart, WithoutAStrongPlanningTheModelStartsFromNothing) {
  ScenarioData data;
  data.nb_tasks = 3;
  data.nb_machines = 2;
  data.legs = {std::vector<int>(49, 10)};
  data.task_kind = {0, 0, 0};
  data.kind0_capacity = {1, 1};
  const Scenario sc = Scenario::from_data(std::move(data));
  Reports reports;
  const RunResult r =
      warm_started_solve(ModelProblem::of(sc), SolverRun{}, {}, reports.sink(), WarmStart{50, 1});
  EXPECT_TRUE(reports.solutions.empty());
  EXPECT_FALSE(r.found);
  EXPECT_TRUE(r.proved);
  EXPECT_EQ(r.reason, StopReason::exhausted);
  EXPECT_FALSE(r.lower_bound.has_value());
}

// Task kinds that are not the scenario's own: the strong search, which reads
// the scenario's, does not run; the model alone finds the optimum.
TEST(WarmStart, OtherKindsThanTheScenariosSkipTheStrongSearch) {
  Rng rng;
  const Scenario sc = Scenario::generate(6, 2, rng);
  const std::vector<int> kinds(6, 2);
  const ModelProblem problem{kinds, sc.kind0_capacity(), sc.second_capacity(), CostMatrices(sc)};
  Reports warm;
  const RunResult r = warm_started_solve(problem, SolverRun{}, {}, warm.sink(), WarmStart{50, 1});
  Reports cold;
  const RunResult plain = solve(problem, SolverRun{}, {}, cold.sink());
  EXPECT_EQ(warm.solutions, cold.solutions);
  EXPECT_EQ(r.best, plain.best);
  EXPECT_FALSE(r.lower_bound.has_value());
}

}  // namespace
}  // namespace uav
