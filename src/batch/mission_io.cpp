/*
 * Puts results into the mission file's own terms: run records get the file's ids in place of node
 * numbers, and plannings or scenarios go out as GeoJSON or mission files. The record rewrite works
 * in place and relies on routes, sorties, durations and machine ids sharing one machine order.
 * Each file writer builds its whole text in memory before it calls write_file_atomically, so an
 * exception while building leaves path untouched.
 */
#include "batch/mission_io.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "batch/output_file.hpp"
#include "mission/mission_output.hpp"

namespace uav {

void use_mission_ids(Json& record, const Mission& mission) {
  // durations and sorties refer into record itself, and an ordered_json object keeps its members
  // in a vector, so both must be read before the record is changed below.
  const Json& durations = record["durations"];
  const Json* sorties = record.contains("sorties") ? &record["sorties"] : nullptr;
  const auto task_id = [&mission](const Json& node) {
    return Json(mission.task_ids[static_cast<std::size_t>(node.get<int>())]);
  };
  Json routes = Json::array();
  std::size_t k = 0;
  for (const Json& route : record["routes"]) {
    Json tasks = Json::array();
    for (const Json& node : route) {
      const int v = node.get<int>();
      // Numbers past the last task id are starts and ends and are dropped: with 40 tasks,
      // [40,3,17,44] keeps only the ids of tasks 3 and 17.
      if (static_cast<std::size_t>(v) < mission.task_ids.size())
        tasks.push_back(Json(mission.task_ids[static_cast<std::size_t>(v)]));
    }
    Json r;
    r["machine"] = Json(mission.machine_ids[k]);
    // A record with fewer durations than routes gets null for the rest instead of an out-of-range
    // read.
    r["duration"] = k < durations.size() ? durations[k] : Json(nullptr);
    r["tasks"] = std::move(tasks);
    // A machine with an endurance: its sorties, by the tasks' ids.
    if (sorties && k < sorties->size() && !(*sorties)[k].is_null()) {
      Json list = Json::array();
      for (const Json& sortie : (*sorties)[k]) {
        Json ids = Json::array();
        for (const Json& node : sortie["tasks"]) ids.push_back(task_id(node));
        list.push_back(Json{{"tasks", std::move(ids)}, {"duration", sortie["duration"]}});
      }
      r["sorties"] = std::move(list);
    }
    routes.push_back(std::move(r));
    ++k;
  }
  record["routes"] = std::move(routes);
  // The sorties now sit inside each route. The pointer is only tested here, not followed, since
  // the erase invalidates it.
  if (sorties) record.erase("sorties");
  if (record["type"] == "summary") {
    record["mission"] = mission.file;
    record["format"] = mission.format;
    record["durations_unit"] = mission.durations_unit;
    if (mission.format == "tsplib") record["precision"] = mission.precision;
  }
}

void print_mission_summary(std::FILE* err, const Mission& mission) {
  std::fprintf(err, "machines:");
  // dump() keeps the JSON form, so the string id "1" and the number 1 print differently.
  for (const auto& id : mission.machine_ids) std::fprintf(err, " %s", id.dump().c_str());
  std::fprintf(err, "\ndurations: %s\n", mission.durations_unit.c_str());
  std::fflush(err);
}

void write_geojson(const Mission& mission, const Scenario& sc, const Solution& solution,
                   const std::string& path) {
  const std::string text = planning_geojson(mission, sc, solution).dump(1) + "\n";
  write_file_atomically(path, [&text](int fd) { write_all(fd, text.data(), text.size()); });
}

void write_mission(const Scenario& sc, const std::string& random_state, const FleetSorties& sorties,
                   const std::string& path) {
  const std::string text = mission_from_scenario(sc, random_state, &sorties).dump() + "\n";
  write_file_atomically(path, [&text](int fd) { write_all(fd, text.data(), text.size()); });
}

void write_loaded_mission(const Mission& mission, const Scenario& sc, const std::string& path) {
  const std::string text = mission_from_mission(mission, sc).dump() + "\n";
  write_file_atomically(path, [&text](int fd) { write_all(fd, text.data(), text.size()); });
}

}  // namespace uav
