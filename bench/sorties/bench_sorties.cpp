// The best split of one route's task order into sorties: N tasks in a random
// asymmetric table (legs of 1 to 100 s), an endurance that holds about W
// tasks per sortie, a turnaround of 60 s. Time per split, and splits per
// second: what a search pays to evaluate one route with sorties.
//
//   bench_sorties [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <numeric>
#include <random>
#include <vector>

#include "scenario/scenario.hpp"
#include "sorties/sortie_split.hpp"

namespace {

uav::Scenario random_table(int tasks, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> leg(1, 100);
  const int n = tasks + 2;
  std::vector<int> table(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      table[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
            static_cast<std::size_t>(j)] = i == j ? 0 : leg(gen);
  return uav::Scenario::from_matrix(tasks, 1, std::move(table));
}

void BM_SplitIntoSorties(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int per_sortie = static_cast<int>(state.range(1));
  const uav::Scenario sc = random_table(n, 1);
  uav::MachineSorties ms;
  // About 50 s per leg: a sortie of w tasks has w + 1 legs.
  ms.endurance = 50 * (per_sortie + 1);
  ms.turnaround = 60;
  ms.base_to_end = sc.leg(0, sc.start_node(0), sc.end_node(0));
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  uav::SortieSplitter splitter;
  for (auto _ : state) {
    const std::optional<long long> d = splitter.duration(sc, 0, ms, order);
    if (!d) state.SkipWithError("no split");
    benchmark::DoNotOptimize(d);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_SplitIntoSorties)
    ->Args({10, 4})
    ->Args({50, 4})
    ->Args({50, 20})
    ->Args({200, 4})
    ->Args({200, 20})
    ->Args({1000, 20});
BENCHMARK_MAIN();
