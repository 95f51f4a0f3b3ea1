#pragma once
// The model's two searches, as solve() runs them.

#include <memory>

#include "cpmodel/model.hpp"
#include "cpmodel/solve.hpp"
#include "run/run.hpp"

namespace uav {

// Takes every improving planning of a search: makes it the result's best,
// counts it and hands it on, timed from start.
struct Improved {
  const Scenario& sc;
  double start;
  RunResult& result;
  const OnImprovement& sink;
  const FleetSorties* fleet = nullptr;  // the machines' endurances, if any
  void operator()(Plans plans) const;
};

// Branch-and-bound on the whole model, bounded by limits, reporting through
// improved. first (maybe empty) is a planning already reported: the search
// looks only below it.
void exact_search(const std::shared_ptr<const ModelData>& data, const Solution& first, double start,
                  const Limits& limits, const SolverRun& run, const Improved& improved);

// The large neighbourhood search, bounded by limits and run.lns, reporting
// through improved. It starts from first (maybe empty: then from its
// insertion planning), which is already reported.
void local_search(const std::shared_ptr<const ModelData>& data, const Solution& first, double start,
                  const Limits& limits, const LnsLimits& lns, const Improved& improved);

}  // namespace uav
