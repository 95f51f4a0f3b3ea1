#pragma once
// The model's two searches, as solve() runs them.

#include <gecode/search.hh>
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

// How many nodes apart both searches keep a copy of a node (Gecode's
// copying distance): every node on small models, where the bounds make a
// propagation far dearer than a copy, and Gecode's default (one in eight,
// the others recomputed) on large ones, where the copies held along a deep
// branch would cost too much memory: with every node copied, 20000 nodes of
// the exact search took 558 MB at 200 tasks against 134 MB, and no less
// time, but 1.4 times less time at 40 and 60 tasks for 8 to 20 % more
// memory.
inline unsigned copy_distance(const ModelData& data) noexcept {
  constexpr int kCopyEveryNodeBelow = 64;
  return data.n < kCopyEveryNodeBelow ? 1U : Gecode::Search::Config::c_d;
}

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
