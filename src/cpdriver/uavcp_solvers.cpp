/*
 * Runs the exact search or the neighbourhood search on the same kind of problem and prints its
 * progress and outcome to out. Both entry points read the processor clock first, then pass a
 * callback that the solver calls for each improvement. The closing line is written after the
 * solver returns, from the proved flag and the improvement count of its result.
 */
#include "cpdriver/uavcp_solvers.hpp"

#include "cpdriver/warm_start.hpp"
#include "plans/leximin.hpp"
#include "utils/cpu_time.hpp"

namespace uav {

namespace {

// The report of uavcp: one line, timed from start, then the drawing.
OnImprovement printer(std::FILE* out, const DrawPlanning& draw, double start) {
  // draw is captured by reference, so the callback must not outlive the caller's argument; out and
  // start are copied.
  return [out, &draw, start](const Improvement& i) {
    print_report_line(out, cpu_time() - start, i.solution.durations());
    // An empty std::function would throw when called, hence the test.
    if (draw) draw(i.solution.routes());
  };
}

void final_line(std::FILE* out, bool stopped, const RunResult& r) {
  // A stopped run says so even when it found plannings; the improvement count decides only for an
  // exhausted search.
  if (stopped)
    std::fprintf(out, "stopped\n");
  else
    std::fprintf(out, r.improvements > 0 ? "optimal\n" : "infeasible\n");
  std::fflush(out);
}

}  // namespace

RunResult cp_solve(bool verbose, double time_limit, const std::vector<int>& task_kind,
                   const std::vector<int>& kind0_capacity, const std::vector<int>& second_capacity,
                   const CostMatrices& cost_matrices, const DrawPlanning& draw, std::FILE* out) {
  Limits limits;
  // Zero or less leaves the limit unset rather than setting a budget of zero.
  if (time_limit > 0) limits.cpu_seconds = time_limit;
  return cp_solve_limited(limits, task_kind, kind0_capacity, second_capacity, cost_matrices, draw,
                          out, verbose);
}

RunResult cp_solve_limited(const Limits& limits, const std::vector<int>& task_kind,
                           const std::vector<int>& kind0_capacity,
                           const std::vector<int>& second_capacity,
                           const CostMatrices& cost_matrices, const DrawPlanning& draw,
                           std::FILE* out, bool verbose) {
  const double start = cpu_time();
  const ModelProblem problem{task_kind, kind0_capacity, second_capacity, cost_matrices};
  SolverRun run;
  run.cycle_bound = CycleBound::join_filter;
  // start was read before this call, so the printed times include the warm start's processor time.
  RunResult result = warm_started_solve(problem, run, limits, printer(out, draw, start),
                                        WarmStart{kCpSolveWarmIterations, 1});
  final_line(out, !result.proved, result);
  if (verbose) {
    std::fprintf(out, "nodes %ld failures %ld\n", result.iterations, result.candidates_examined);
    std::fflush(out);
  }
  return result;
}

RunResult lns_solve(const std::vector<int>& task_kind, const std::vector<int>& kind0_capacity,
                    const std::vector<int>& second_capacity, const CostMatrices& cost_matrices,
                    const DrawPlanning& draw, std::FILE* out, const LnsLimits& lns,
                    double seconds) {
  const double start = cpu_time();
  const ModelProblem problem{task_kind, kind0_capacity, second_capacity, cost_matrices};
  SolverRun run;
  run.solver = CpSolver::lns;
  run.lns = lns;
  Limits limits;
  if (seconds > 0) limits.cpu_seconds = seconds;
  RunResult result = solve(problem, run, limits, printer(out, draw, start));
  // Without a proof nothing is added, and the output ends with the last planning reported.
  if (result.proved) final_line(out, false, result);
  return result;
}

}  // namespace uav
