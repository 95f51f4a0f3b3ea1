#include "batch/mission_io.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "batch/output_file.hpp"
#include "mission/mission_output.hpp"

namespace uav {

namespace {

// Leaves the drawing area's outer 5% free for the markers.
constexpr double kFill = 0.9;

}  // namespace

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

void write_geojson(const Mission& mission, const Scenario& sc, const Plans& plans,
                   const CostVector& durations, const std::string& path) {
  const std::string text = planning_geojson(mission, sc, plans, durations).dump(1) + "\n";
  write_file_atomically(path, [&text](int fd) { write_all(fd, text.data(), text.size()); });
}

void write_mission(const Scenario& sc, const std::string& random_state, const std::string& path) {
  const std::string text = mission_from_scenario(sc, random_state).dump() + "\n";
  write_file_atomically(path, [&text](int fd) { write_all(fd, text.data(), text.size()); });
}

Scenario drawing_scenario(const Scenario& sc) {
  ScenarioData d;
  d.nb_tasks = sc.nb_tasks();
  d.nb_machines = sc.nb_machines();
  d.wind_direction = sc.wind_direction();
  d.wind_speed = sc.wind_speed();
  d.task_kind = sc.task_kind();
  d.kind0_capacity = sc.kind0_capacity();
  d.second_capacity = sc.second_capacity();
  d.machine_limit = sc.machine_limit();
  double min_x = std::numeric_limits<double>::infinity(), max_x = -min_x;
  double min_y = min_x, max_y = -min_x;
  for (const Point& p : sc.positions()) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  const double extent = std::max(max_x - min_x, max_y - min_y);
  const double scale = extent > 0.0 ? kFill * static_cast<double>(sc.size_x()) / extent : 1.0;
  const double cx = (min_x + max_x) / 2.0, cy = (min_y + max_y) / 2.0;
  for (const Point& p : sc.positions())
    d.positions.push_back(Point{(p.x - cx) * scale, (p.y - cy) * scale});
  const auto n = static_cast<std::size_t>(sc.nb_nodes());
  if (sc.nb_machines() > 0) d.legs.assign(1, std::vector<int>(n * n, 0));
  return Scenario::from_data(std::move(d));
}

}  // namespace uav
