#include "batch/mission_io.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "batch/output_file.hpp"
#include "mission/mission_output.hpp"

namespace uav {

void use_mission_ids(Json& record, const Mission& mission) {
  const Json& durations = record["durations"];
  Json routes = Json::array();
  std::size_t k = 0;
  for (const Json& route : record["routes"]) {
    Json tasks = Json::array();
    for (const Json& node : route) {
      const int v = node.get<int>();
      if (static_cast<std::size_t>(v) < mission.task_ids.size())
        tasks.push_back(Json(mission.task_ids[static_cast<std::size_t>(v)]));
    }
    Json r;
    r["machine"] = Json(mission.machine_ids[k]);
    r["duration"] = k < durations.size() ? durations[k] : Json(nullptr);
    r["tasks"] = std::move(tasks);
    routes.push_back(std::move(r));
    ++k;
  }
  record["routes"] = std::move(routes);
  if (record["type"] == "summary") {
    record["mission"] = mission.file;
    record["format"] = mission.format;
    record["durations_unit"] = mission.durations_unit;
    if (mission.format == "tsplib") record["precision"] = mission.precision;
  }
}

void print_mission_summary(std::FILE* err, const Mission& mission) {
  std::fprintf(err, "machines:");
  for (const auto& id : mission.machine_ids) std::fprintf(err, " %s", id.dump().c_str());
  std::fprintf(err, "\ndurations: %s\n", mission.durations_unit.c_str());
  std::fflush(err);
}

void write_geojson(const Mission& mission, const Scenario& sc, const Solution& solution,
                   const std::string& path) {
  const std::string text = planning_geojson(mission, sc, solution).dump(1) + "\n";
  write_file_atomically(path, [&text](int fd) { write_all(fd, text.data(), text.size()); });
}

void write_mission(const Scenario& sc, const std::string& random_state, const std::string& path) {
  const std::string text = mission_from_scenario(sc, random_state).dump() + "\n";
  write_file_atomically(path, [&text](int fd) { write_all(fd, text.data(), text.size()); });
}

void write_loaded_mission(const Mission& mission, const Scenario& sc, const std::string& path) {
  const std::string text = mission_from_mission(mission, sc).dump() + "\n";
  write_file_atomically(path, [&text](int fd) { write_all(fd, text.data(), text.size()); });
}

}  // namespace uav
