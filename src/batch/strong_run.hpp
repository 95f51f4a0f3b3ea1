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

}  // namespace uav
