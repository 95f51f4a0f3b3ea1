// Throughput of the search: the same number of iterations from the start, on
// generated scenarios, with the fast planning problem and with the reference.
// Times are processor times of the whole process. Counters:
//   iter/s   iterations per processor second
//   cand/s   candidates per processor second (as the reference list holds them)
//   us/iter  processor microseconds per iteration

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "scenario/scenario.hpp"
#include "search/fast_planning_problem.hpp"
#include "search/lns.hpp"
#include "search/planning_problem.hpp"
#include "utils/rng.hpp"

namespace uav {
namespace {

// args: tasks, machines, iterations per run.
template <class P>
void BM_Search(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int m = static_cast<int>(state.range(1));
  const long iterations = state.range(2);
  std::FILE* sink = std::fopen("/dev/null", "w");
  long candidates = 0;
  long runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Rng rng;
    const Scenario sc = Scenario::generate(n, m, rng);
    state.ResumeTiming();
    P problem(sc, rng, Reporter{sink, {}, 0.0});
    Lns<P> lns(problem);
    lns.run([iterations](long k) { return k > iterations; });
    candidates += problem.candidates_examined();
    ++runs;
  }
  std::fclose(sink);
  const double total_iterations = static_cast<double>(iterations * runs);
  state.counters["iter/s"] = benchmark::Counter(total_iterations, benchmark::Counter::kIsRate);
  state.counters["cand/s"] =
      benchmark::Counter(static_cast<double>(candidates), benchmark::Counter::kIsRate);
  state.counters["us/iter"] = benchmark::Counter(
      total_iterations * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void side_by_side(benchmark::internal::Benchmark* b) {
  b->Args({30, 4, 300})->Args({60, 6, 300})->Args({100, 8, 100});
}

BENCHMARK(BM_Search<FastPlanningProblem>)
    ->Name("fast")
    ->Apply(side_by_side)
    ->Args({60, 12, 300})
    ->Args({200, 20, 2000})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search<PlanningProblem>)
    ->Name("reference")
    ->Apply(side_by_side)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// Time per iteration against the number of machines and of tasks.
void scaling(benchmark::internal::Benchmark* b) {
  for (int m = 2; m <= 20; m += 2) b->Args({60, m, 300});
  for (int n : {20, 50, 100, 200, 500, 1000}) b->Args({n, 6, 300});
}
BENCHMARK(BM_Search<FastPlanningProblem>)
    ->Name("scaling")
    ->Apply(scaling)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace uav

BENCHMARK_MAIN();
