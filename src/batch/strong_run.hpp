#pragma once
// uavbatch --strategy strong: the strong search (src/strong) reported the
// way the classic search is: the same line per improvement, the same sink
// (JSON Lines), the same summary, plus the lower bound.

#include <cstdio>

#include "batch/batch_run.hpp"
#include "batch/options.hpp"
#include "scenario/scenario.hpp"

namespace uav {

BatchResult run_strong_batch(const Scenario& sc, const BatchOptions& options, std::FILE* out,
                             const std::function<void(const Improvement&)>& sink = {});

// --warm-start: the strong search without any report, for options.warm_start
// iterations (one thread, --seed) within the run's processor-time limit and
// until a stop signal. Its best planning, the processor time it took and its
// lower bound on the longest route.
struct WarmStart {
  Plans plans;
  double cpu_seconds = 0.0;
  int lower_bound = 0;
  double lower_bound_seconds = 0.0;
};
WarmStart warm_start(const Scenario& sc, const BatchOptions& options);

}  // namespace uav
