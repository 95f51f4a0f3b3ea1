#pragma once
// The files that carry a planning of a geographic mission to the aircraft and
// to maps: GPX and KML files, and a folder of flight plans (one MACHINE.plan
// and one MACHINE.waypoints per machine; per sortie, MACHINE-sortie-N.plan and
// MACHINE-sortie-N.waypoints, for a machine with an endurance).
//
// A folder of flight plans is written as one set: the folder is created if it
// is missing (its parent must exist), every file is first written in full as a
// temporary file beside its target, and only when all of them are written are
// they renamed over their targets. A failure before that leaves the folder as
// it was; other files in it are never touched. Only the renames themselves,
// one after the other, could leave part of a new set beside part of the old.

#include <string>

#include "mission/mission.hpp"
#include "plans/leximin.hpp"
#include "plans/planning.hpp"
#include "run/solution.hpp"
#include "scenario/scenario.hpp"

namespace uav {

// Throws std::runtime_error with the reason when dir cannot take the flight
// plans: it names something that is not a directory, or it is missing and its
// parent is not a writable directory, or it cannot be written. Nothing is
// created.
void check_output_directory(const std::string& dir);

// Throws InputError when a machine's id cannot name a file; std::runtime_error
// when a file of the set cannot be written in dir (e.g. a directory of that
// name).
void check_flight_plan_files(const Mission& mission, const std::string& dir);

void write_flight_plans(const Mission& mission, const Scenario& sc, const Solution& solution,
                        const std::string& dir);

// The planning as GPX 1.1 or KML at path, atomically.
void write_gpx(const Mission& mission, const Scenario& sc, const Solution& solution,
               const std::string& path);
void write_kml(const Mission& mission, const Scenario& sc, const Solution& solution,
               const std::string& path);

}  // namespace uav
