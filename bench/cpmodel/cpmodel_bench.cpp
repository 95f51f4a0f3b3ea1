// How long cp_solve takes to prove the optimum, and how close lns_solve gets
// within its bounds, on the scenarios that the programs generate.
//
//   cpmodel_bench cp M [N_FROM [LIMIT_SECONDS [N_TO]]] [--cold] [--no-memo]
//                 [--no-remainders] [--no-join|--join-fail] [--warm R]
//       proves (N, M) for N = N_FROM, N_FROM + 1, ... until a proof takes more
//       than the limit (60 processor seconds by default) or N passes N_TO.
//       By default the search is uavcp's (cp_solve): the strong search's
//       planning first, then the branch-and-bound with the joined bound
//       filtering. --cold without the strong search's planning; --no-memo
//       without the route memo's cut; --no-remainders without the cut of
//       exhausted remainders; --no-join with the plain assignment
//       bound, --join-fail with the joined bound failing only (CycleBound in
//       solve.hpp); --warm R first runs the large neighbourhood search
//       (ending after R idle restarts) and starts the proof from its best
//       planning (its time is counted);
//   cpmodel_bench lns N M [SEED]
//       one lns_solve run (with its default bounds and seed, or this seed).
// Each scenario is the one uavcp builds: a fresh generator, then
// Scenario::generate(N, M). The solvers' own lines are not shown; one
// summary line per run goes to standard output (for lns_solve with the
// processor time of its last improvement).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpdriver/uavcp_solvers.hpp"
#include "cpdriver/warm_start.hpp"
#include "cpmodel/solve.hpp"
#include "scenario/scenario.hpp"
#include "utils/cpu_time.hpp"
#include "utils/rng.hpp"

namespace {

std::string vector_text(const uav::CostVector& d) {
  std::string s;
  for (const std::int64_t x : d) s += (s.empty() ? "" : " ") + std::to_string(x);
  return "[" + s + "]";
}

uav::RunResult run(bool lns, int n, int m, double limit, const uav::LnsLimits& limits,
                   std::FILE* sink, double& seconds) {
  // The exact search runs through solve() in main.
  uav::Rng rng;
  const uav::Scenario sc = uav::Scenario::generate(n, m, rng);
  const double start = uav::cpu_time();
  uav::RunResult r = lns ? uav::lns_solve(sc.task_kind(), sc.kind0_capacity(), sc.second_capacity(),
                                          uav::CostMatrices(sc), {}, sink, limits)
                         : uav::cp_solve(false, limit, sc.task_kind(), sc.kind0_capacity(),
                                         sc.second_capacity(), uav::CostMatrices(sc), {}, sink);
  seconds = uav::cpu_time() - start;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s cp M [N_FROM [LIMIT [N_TO]]] [--cold] [--no-memo] [--no-remainders] "
                 "[--no-join|--join-fail] [--warm R] | lns N M [SEED]\n",
                 argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "lns" && argc >= 4) {
    const int n = std::atoi(argv[2]);
    const int m = std::atoi(argv[3]);
    double seconds = 0;
    // The solver's report lines, to read when the best one came.
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* lines = open_memstream(&buf, &len);
    uav::LnsLimits limits;
    if (argc >= 5) limits.seed = static_cast<unsigned>(std::atol(argv[4]));
    const uav::RunResult r = run(true, n, m, 0, limits, lines, seconds);
    std::fclose(lines);
    const std::string text(buf, len);
    std::free(buf);
    const std::size_t last = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
    const double best_at = std::atof(text.c_str() + (last == std::string::npos ? 0 : last + 1));
    std::printf(
        "lns\t%d\t%d\t%.2f s\t%ld improvements\t%s\tbest %s at %.2f s\t%ld restarts %ld nodes\n", n,
        m, seconds, r.improvements, r.proved ? "proved" : "bound",
        vector_text(r.best.durations()).c_str(), best_at, r.restarts, r.iterations);
    return 0;
  }
  std::vector<std::string> positional;
  bool memo = true;
  bool remainders = true;
  uav::CycleBound cycles = uav::CycleBound::join_filter;
  long strong_warm = uav::kCpSolveWarmIterations;
  unsigned long warm = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-memo")
      memo = false;
    else if (a == "--no-remainders")
      remainders = false;
    else if (a == "--no-join")
      cycles = uav::CycleBound::plain;
    else if (a == "--join-fail")
      cycles = uav::CycleBound::join_fail;
    else if (a == "--cold")
      strong_warm = 0;
    else if (a == "--warm" && i + 1 < argc)
      warm = static_cast<unsigned long>(std::atol(argv[++i]));
    else
      positional.push_back(a);
  }
  const int m = std::atoi(positional.at(0).c_str());
  int n = positional.size() >= 2 ? std::atoi(positional[1].c_str()) : 6;
  const double limit = positional.size() >= 3 ? std::atof(positional[2].c_str()) : 60.0;
  const int last_n = positional.size() >= 4 ? std::atoi(positional[3].c_str()) : -1;
  for (; last_n < 0 || n <= last_n; ++n) {
    uav::Rng rng;
    const uav::Scenario sc = uav::Scenario::generate(n, m, rng);
    const double start = uav::cpu_time();
    uav::SolverRun run;
    run.route_memo = memo;
    run.remainder_memo = remainders;
    run.cycle_bound = cycles;
    uav::Limits limits;
    limits.cpu_seconds = limit;
    double warm_seconds = 0;
    uav::RunResult r;
    if (warm > 0) {
      uav::SolverRun lns;
      lns.solver = uav::CpSolver::lns;
      lns.lns.idle_restarts = warm;
      run.initial = uav::solve(sc, lns, limits, {}).best;
      warm_seconds = uav::cpu_time() - start;
      limits.cpu_seconds = std::max(0.01, limit - warm_seconds);
      r = uav::solve(sc, run, limits, {});
    } else {
      r = uav::warm_started_solve(uav::ModelProblem::of(sc), run, limits, {},
                                  uav::WarmStart{strong_warm, 1});
    }
    const double seconds = uav::cpu_time() - start;
    std::printf("cp\t%d\t%d\t%.2f s\t%ld improvements\t%s\tbest %s\t%ld nodes", n, m, seconds,
                r.improvements, r.proved ? "proved" : "not proved",
                vector_text(r.best.durations()).c_str(), r.iterations);
    if (warm > 0) std::printf("\twarm start %.2f s", warm_seconds);
    std::printf("\n");
    std::fflush(stdout);
    if (!r.proved) break;
  }
  return 0;
}
