/*
 * Bounds the durations a scenario may give so that route totals fit an int, and builds identical
 * sortie data for a whole fleet.
 */
#include "sorties/sortie_data.hpp"

#include <algorithm>
#include <climits>
#include <string>

namespace uav {

// A negative count is taken as 0. With 8 nodes, 10 sorties and 10 turnarounds share the range:
// 2147483647 / 20 = 107374182.
long long max_sortie_seconds(long long nodes) noexcept {
  return INT_MAX / (2 * (std::max(nodes, 0LL) + 2));
}

std::string max_sortie_reason(long long nodes) {
  return "an endurance or a turnaround may last at most " +
         std::to_string(max_sortie_seconds(nodes)) + ", so that a route of up to " +
         std::to_string(std::max(nodes, 0LL) + 2) +
         " sorties with their turnarounds stays within " + std::to_string(INT_MAX);
}

FleetSorties uniform_sorties(const Scenario& sc, int endurance, int turnaround) {
  FleetSorties fleet;
  for (int k = 0; k < sc.nb_machines(); ++k) {
    MachineSorties ms;
    ms.endurance = endurance;
    ms.turnaround = turnaround;
    ms.base_to_end = sc.leg(k, sc.start_node(k), sc.end_node(k));
    fleet.machines.emplace_back(std::move(ms));
  }
  return fleet;
}

}  // namespace uav
