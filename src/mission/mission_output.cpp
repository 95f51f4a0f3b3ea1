#include "mission/mission_output.hpp"

#include <cassert>
#include <cmath>

namespace uav {

using nlohmann::ordered_json;

ordered_json mission_from_scenario(const Scenario& sc, const std::string& random_state) {
  const int n = sc.nb_tasks();
  const int m = sc.nb_machines();
  const auto& pos = sc.positions();
  auto position = [&](int node) {
    const Point p = pos.empty() ? Point{} : pos[static_cast<std::size_t>(node)];
    return ordered_json{{"x", p.x}, {"y", p.y}};
  };
  ordered_json j;
  j["name"] = "generated scenario, " + std::to_string(n) + " tasks, " + std::to_string(m) +
              " machines";
  j["wind"] = {{"speed", sc.wind_speed()},
               {"from", meteorological_from_wind_angle(sc.wind_direction())}};
  ordered_json tasks = ordered_json::array();
  for (int t = 0; t < n; ++t) {
    ordered_json task{{"id", t}, {"position", position(t)}};
    if (sc.is_kind0(t)) task["restricted"] = true;
    tasks.push_back(std::move(task));
  }
  j["tasks"] = std::move(tasks);
  ordered_json machines = ordered_json::array();
  for (int k = 0; k < m; ++k) {
    machines.push_back({{"id", k},
                        {"start", position(sc.start_node(k))},
                        {"end", position(sc.end_node(k))},
                        {"restricted_limit", sc.kind0_capacity()[static_cast<std::size_t>(k)]}});
  }
  j["machines"] = std::move(machines);
  const auto nodes = static_cast<std::size_t>(sc.nb_nodes());
  auto table = [&](int k) {
    const auto flat = sc.table(k);
    ordered_json rows = ordered_json::array();
    for (std::size_t i = 0; i < nodes; ++i)
      rows.push_back(std::vector<int>(flat.begin() + static_cast<std::ptrdiff_t>(i * nodes),
                                      flat.begin() + static_cast<std::ptrdiff_t>((i + 1) * nodes)));
    return rows;
  };
  if (m == 0) {
    j["durations"] = ordered_json::array();
  } else if (sc.shared_table()) {
    j["durations"] = table(0);
  } else {
    ordered_json by_machine = ordered_json::object();
    for (int k = 0; k < m; ++k) by_machine[std::to_string(k)] = table(k);
    j["durations"] = std::move(by_machine);
  }
  j["random_state"] = random_state;
  return j;
}

ordered_json planning_geojson(const Mission& mission, const Scenario& sc,
                              const std::vector<std::vector<int>>& plans,
                              const std::vector<int>& durations) {
  const int nb_tasks = sc.nb_tasks();
  assert(mission.lon_lat.size() == static_cast<std::size_t>(sc.nb_nodes()));
  auto coordinates = [&](int node) {
    const Point p = mission.lon_lat[static_cast<std::size_t>(node)];
    return ordered_json::array({p.x, p.y});
  };
  std::vector<int> served_by(static_cast<std::size_t>(nb_tasks), -1);
  for (std::size_t k = 0; k < plans.size(); ++k)
    for (int node : plans[k])
      if (node < nb_tasks) served_by[static_cast<std::size_t>(node)] = static_cast<int>(k);

  ordered_json features = ordered_json::array();
  for (int t = 0; t < nb_tasks; ++t) {
    const auto ut = static_cast<std::size_t>(t);
    ordered_json props{{"kind", "task"},
                       {"id", mission.task_ids[ut]},
                       {"restricted", sc.is_kind0(t)}};
    props["machine"] = served_by[ut] < 0
                           ? ordered_json(nullptr)
                           : ordered_json(mission.machine_ids[static_cast<std::size_t>(served_by[ut])]);
    features.push_back({{"type", "Feature"},
                        {"geometry", {{"type", "Point"}, {"coordinates", coordinates(t)}}},
                        {"properties", std::move(props)}});
  }
  for (std::size_t k = 0; k < plans.size(); ++k) {
    ordered_json line = ordered_json::array();
    ordered_json task_ids = ordered_json::array();
    for (int node : plans[k]) {
      line.push_back(coordinates(node));
      if (node < nb_tasks)
        task_ids.push_back(ordered_json(mission.task_ids[static_cast<std::size_t>(node)]));
    }
    features.push_back(
        {{"type", "Feature"},
         {"geometry", {{"type", "LineString"}, {"coordinates", std::move(line)}}},
         {"properties",
          {{"kind", "route"},
           {"id", mission.machine_ids[k]},
           {"duration", k < durations.size() ? ordered_json(durations[k]) : ordered_json(nullptr)},
           {"tasks", std::move(task_ids)}}}});
  }
  return {{"type", "FeatureCollection"}, {"features", std::move(features)}};
}

}  // namespace uav
