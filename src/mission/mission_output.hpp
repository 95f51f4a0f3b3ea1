#pragma once
// What is written about missions: a generated scenario as a mission file, and
// a planning of a geographic mission as GeoJSON.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mission/mission.hpp"
#include "run/solution.hpp"
#include "scenario/scenario.hpp"

namespace uav {

// The scenario as a mission file: ids 0.. for tasks and machines (so that the
// routes read back name the same nodes), the leg table as explicit durations
// (one table, or one per machine), the restricted tasks and limits, the
// positions and the wind for drawing, and random_state, where the generator
// stood after the scenario was drawn; and each machine's endurance and
// turnaround when sorties gives them (it lands at its start between sorties).
nlohmann::ordered_json mission_from_scenario(const Scenario& sc, const std::string& random_state,
                                             const FleetSorties* sorties = nullptr);

// A loaded mission resolved into a mission file that plans alike: its ids,
// name, wind, restricted tasks, limits and altitudes, the positions as read
// (for drawing and for the files placed on the globe), and the legs of sc
// frozen as explicit durations: one table when every machine flies the same,
// else one table per group of machines that fly alike
// ([{"machines": [ids], "table": rows}, ...]). A machine with an endurance
// keeps it and its turnaround; an own base keeps its position and has its
// legs frozen in "base_legs". random_state only when the mission had one.
nlohmann::ordered_json mission_from_mission(const Mission& mission, const Scenario& sc);

// The planning as an RFC 7946 FeatureCollection (longitude first): one Point
// per task (its id, whether it is restricted, the machine serving it), then one
// LineString per machine (its id, its route's duration and task ids) from its
// start through its tasks to its end (a MultiLineString cut at the
// antimeridian when a leg crosses it). Only for missions with geographic
// positions (mission.lon_lat one per node).
nlohmann::ordered_json planning_geojson(const Mission& mission, const Scenario& sc,
                                        const Solution& solution);

}  // namespace uav
