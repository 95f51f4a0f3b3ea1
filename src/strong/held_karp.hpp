#pragma once
// The Held-Karp part of the lower bound on the longest route (see
// lower_bound.hpp).

#include <cstdint>
#include <vector>

#include "scenario/scenario.hpp"
#include "strong/lower_bound.hpp"

namespace uav::strong {

// The Lagrangian bound on the total over the machines' shares (units and
// speed ratios as in tour_graph.hpp; ratio per machine, potential per task
// or empty). Machine k's
// share is kRatioUnit / ratio_k: of the total in units it flies at most
// kScale L kRatioUnit / ratio_k when its route lasts at most L. A planning
// either uses every machine, and then its total is at least the bound of
// the circuits without empty routes, or leaves one empty, and then the
// others' shares (all but the least one at most) carry the bound of all
// circuits less the empty routes' legs.
// The ascent works as `options` say (lower_bound.hpp); 0 without tasks or
// machines.
std::int64_t held_karp(const Scenario& sc, std::vector<long long> ratio,
                       std::vector<long long> potential, const LowerBoundOptions& options);

}  // namespace uav::strong
