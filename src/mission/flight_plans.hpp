#pragma once
// A planning of a geographic mission as the programs that fly or show it read
// it: a mission plan per machine for ground-control stations (the JSON plan
// document and the plain-text waypoint list "QGC WPL 110"), GPX 1.1 routes for
// GPS devices and GIS, and KML for globe viewers. Every coordinate is the
// mission's own, as read (no projection round trip), written in the shortest
// form that reads back to the same double.
//
// Each function needs a geographic mission (mission.lon_lat one per node) and
// a route per machine of the scenario built from it (start, tasks, end).

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mission/mission.hpp"
#include "run/solution.hpp"
#include "scenario/scenario.hpp"

namespace uav {

// MAVLink commands and frames used by the flight plans.
inline constexpr int kCmdNavWaypoint = 16;
inline constexpr int kCmdNavReturnToLaunch = 20;
inline constexpr int kCmdNavLand = 21;
inline constexpr int kCmdNavTakeoff = 22;
inline constexpr int kFrameGlobal = 0;                  // home position in the text list
inline constexpr int kFrameMission = 2;                 // commands without a position
inline constexpr int kFrameGlobalRelativeAltitude = 3;  // altitude above home

// The file name of a machine's flight plans without extension: its id as
// text (a string as is, a number as written). Throws InputError when the id
// cannot name a file (empty, ".", "..", a '/' or a control character in it).
std::string flight_plan_stem(const Mission& mission, int machine);

// Machine k's route as a plan document: take-off above its start, a waypoint
// per task in route order holding for the task's service time, then a
// return to launch when the route ends where it started, else a landing at
// its end. Altitudes are the machine's, relative to the take-off point.
nlohmann::ordered_json flight_plan(const Mission& mission, const Scenario& sc, int machine,
                                   const std::vector<int>& route);

// The same mission items as a tab-separated waypoint list ("QGC WPL 110"):
// line 0 is the home position, then the items of flight_plan.
std::string waypoint_list(const Mission& mission, const Scenario& sc, int machine,
                          const std::vector<int>& route);

// Sortie i (from 0) of a machine's sorties as a plan document and as a
// waypoint list: take-off above where it leaves (its start for the first,
// else its base), a waypoint per task of the sortie, then a return to launch
// when it lands where it took off, else a landing where it lands (its base,
// or its end for the last).
nlohmann::ordered_json sortie_flight_plan(const Mission& mission, const Scenario& sc, int machine,
                                          const std::vector<FlownSortie>& sorties, std::size_t i);
std::string sortie_waypoint_list(const Mission& mission, const Scenario& sc, int machine,
                                 const std::vector<FlownSortie>& sorties, std::size_t i);

// The file name of sortie i (from 0) of a machine without extension:
// "STEM-sortie-N" (N from 1).
std::string sortie_plan_stem(const Mission& mission, int machine, std::size_t i);

// GPX 1.1: one <rte> per machine named by its id, whose <rtept> are its start,
// its tasks (each named by the task's id) and its end. A machine with an
// endurance has one <rte> per sortie instead ("ID sortie N", its duration in
// <desc>), from where the sortie leaves ("ID start", "ID base") to where it
// lands ("ID base", "ID end").
std::string planning_gpx(const Mission& mission, const Scenario& sc, const Solution& solution);

// KML 2.2: one placemark with a LineString per machine (start, tasks, end),
// or per sortie of a machine with an endurance ("ID sortie N"), then one
// placemark with a Point per task, then one per base of a machine with an
// endurance ("ID base").
std::string planning_kml(const Mission& mission, const Scenario& sc, const Solution& solution);

// "1:02:05": whole seconds as hours, minutes and seconds.
std::string hours_minutes_seconds(long long seconds);

}  // namespace uav
