#pragma once
// uavbatch on a mission or TSPLIB file: the scenario built from it, its ids in
// the records, and the files written about it (GeoJSON, exported missions,
// resolved missions).

#include <cstdio>
#include <string>

#include "batch/json_report.hpp"
#include "mission/mission.hpp"
#include "plans/planning.hpp"
#include "run/solution.hpp"
#include "scenario/scenario.hpp"

namespace uav {

// Replaces the node numbers of a record's "routes" by the file's ids: one
// {"machine": id, "duration": d, "tasks": [ids...]} per machine, and adds what
// the durations are (and the file) to a summary record.
void use_mission_ids(Json& record, const Mission& mission);

// Two lines for the summary on standard error: the machines' ids in the order
// of the cost vector, and what the durations are.
void print_mission_summary(std::FILE* err, const Mission& mission);

// The planning as GeoJSON at path, atomically. The mission must be geographic.
void write_geojson(const Mission& mission, const Scenario& sc, const Solution& solution,
                   const std::string& path);

// The generated scenario as a mission file at path, atomically, with the
// machines' endurances (--endurance) when sorties has them.
void write_mission(const Scenario& sc, const std::string& random_state, const FleetSorties& sorties,
                   const std::string& path);

// A loaded mission, resolved, as a mission file at path, atomically (see
// mission_from_mission).
void write_loaded_mission(const Mission& mission, const Scenario& sc, const std::string& path);

}  // namespace uav
