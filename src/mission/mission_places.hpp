#pragma once
// Where a machine of a mission is at the places of its sorties (start, base,
// end), as longitude and latitude for the files placed on the globe and on
// the plane of the scenario's positions for pictures. The base is the
// machine's own when it has one, else its start.

#include <cassert>
#include <optional>
#include <vector>

#include "mission/mission.hpp"
#include "scenario/scenario.hpp"
#include "sorties/sortie_places.hpp"

namespace uav {

// Whether machine k lands at a base of its own (not its start) between sorties.
inline bool has_own_base(const Mission& mission, int k) {
  const MachineSorties* ms = mission.sorties.of(k);
  return ms != nullptr && ms->own_base;
}

// The node of a place that is a node of the scenario (the start, the end, or
// a base that is the start); none for an own base.
inline std::optional<int> place_node(const Mission& mission, const Scenario& sc, int k,
                                     SortiePlace place) {
  if (place == SortiePlace::end) return sc.end_node(k);
  if (place == SortiePlace::base && has_own_base(mission, k)) return std::nullopt;
  return sc.start_node(k);
}

// Longitude (x) and latitude (y) of a place of machine k of a geographic
// mission.
inline Point place_lon_lat(const Mission& mission, const Scenario& sc, int k, SortiePlace place) {
  if (const std::optional<int> node = place_node(mission, sc, k, place))
    return mission.lon_lat[static_cast<std::size_t>(*node)];
  const auto& base = mission.base_lon_lat[static_cast<std::size_t>(k)];
  assert(base.has_value());
  return *base;
}

// The same on the plane of sc.positions() (for pictures).
inline Point place_on_plane(const Mission& mission, const Scenario& sc, int k, SortiePlace place) {
  if (const std::optional<int> node = place_node(mission, sc, k, place))
    return sc.positions()[static_cast<std::size_t>(*node)];
  const auto& base = mission.bases[static_cast<std::size_t>(k)];
  assert(base.has_value());
  return *base;
}

}  // namespace uav
