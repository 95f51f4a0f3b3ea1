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
  j["name"] =
      "generated scenario, " + std::to_string(n) + " tasks, " + std::to_string(m) + " machines";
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

namespace {

ordered_json table_rows(const Scenario& sc, int machine) {
  const auto nodes = static_cast<std::size_t>(sc.nb_nodes());
  const auto flat = sc.table(machine);
  ordered_json rows = ordered_json::array();
  for (std::size_t i = 0; i < nodes; ++i)
    rows.push_back(std::vector<int>(flat.begin() + static_cast<std::ptrdiff_t>(i * nodes),
                                    flat.begin() + static_cast<std::ptrdiff_t>((i + 1) * nodes)));
  return rows;
}

}  // namespace

ordered_json mission_from_mission(const Mission& mission, const Scenario& sc) {
  const int n = sc.nb_tasks();
  const int m = sc.nb_machines();
  const bool geographic = mission.lon_lat.size() == static_cast<std::size_t>(sc.nb_nodes());
  const bool local =
      !geographic && sc.positions().size() == static_cast<std::size_t>(sc.nb_nodes());
  auto position = [&](int node) -> ordered_json {
    const auto i = static_cast<std::size_t>(node);
    if (geographic) return {{"lat", mission.lon_lat[i].y}, {"lon", mission.lon_lat[i].x}};
    return {{"x", sc.positions()[i].x}, {"y", sc.positions()[i].y}};
  };
  ordered_json j;
  if (!mission.name.empty()) j["name"] = mission.name;
  if (mission.wind_speed > 0.0)
    j["wind"] = {{"speed", mission.wind_speed}, {"from", mission.wind_from}};
  ordered_json tasks = ordered_json::array();
  for (int t = 0; t < n; ++t) {
    ordered_json task{{"id", mission.task_ids[static_cast<std::size_t>(t)]}};
    if (geographic || local) task["position"] = position(t);
    if (sc.is_kind0(t)) task["restricted"] = true;
    tasks.push_back(std::move(task));
  }
  j["tasks"] = std::move(tasks);
  ordered_json machines = ordered_json::array();
  for (int k = 0; k < m; ++k) {
    const auto uk = static_cast<std::size_t>(k);
    ordered_json machine{{"id", mission.machine_ids[uk]}};
    if (geographic || local) {
      machine["start"] = position(sc.start_node(k));
      machine["end"] = position(sc.end_node(k));
    }
    if (uk < mission.altitudes.size()) machine["altitude"] = mission.altitudes[uk];
    machine["restricted_limit"] = sc.kind0_capacity()[uk];
    machines.push_back(std::move(machine));
  }
  j["machines"] = std::move(machines);
  if (sc.shared_table()) {
    j["durations"] = table_rows(sc, 0);
  } else {
    // Machines that fly alike read the same table.
    ordered_json groups = ordered_json::array();
    for (int representative : sc.table_representatives()) {
      ordered_json ids = ordered_json::array();
      for (int k = 0; k < m; ++k)
        if (sc.table(k).data() == sc.table(representative).data())
          ids.push_back(ordered_json(mission.machine_ids[static_cast<std::size_t>(k)]));
      groups.push_back({{"machines", std::move(ids)}, {"table", table_rows(sc, representative)}});
    }
    j["durations"] = std::move(groups);
  }
  if (mission.random_state) j["random_state"] = *mission.random_state;
  return j;
}

ordered_json planning_geojson(const Mission& mission, const Scenario& sc,
                              const Solution& solution) {
  const Plans& plans = solution.routes();
  const CostVector& durations = solution.durations();
  const int nb_tasks = sc.nb_tasks();
  assert(mission.lon_lat.size() == static_cast<std::size_t>(sc.nb_nodes()));
  auto coordinates = [&](int node) {
    const Point p = mission.lon_lat[static_cast<std::size_t>(node)];
    return ordered_json::array({p.x, p.y});
  };
  std::vector<int> served_by(static_cast<std::size_t>(nb_tasks), -1);
  for (std::size_t k = 0; k < plans.size(); ++k)
    for (int node : plans[k])
      if (sc.numbering().is_task(node))
        served_by[static_cast<std::size_t>(node)] = static_cast<int>(k);

  ordered_json features = ordered_json::array();
  for (int t = 0; t < nb_tasks; ++t) {
    const auto ut = static_cast<std::size_t>(t);
    ordered_json props{
        {"kind", "task"}, {"id", mission.task_ids[ut]}, {"restricted", sc.is_kind0(t)}};
    props["machine"] =
        served_by[ut] < 0
            ? ordered_json(nullptr)
            : ordered_json(mission.machine_ids[static_cast<std::size_t>(served_by[ut])]);
    features.push_back({{"type", "Feature"},
                        {"geometry", {{"type", "Point"}, {"coordinates", coordinates(t)}}},
                        {"properties", std::move(props)}});
  }
  for (std::size_t k = 0; k < plans.size(); ++k) {
    // A leg whose shorter way crosses the antimeridian ends the line there and
    // a new one starts on the other side (RFC 7946, 3.1.9).
    ordered_json parts = ordered_json::array();
    ordered_json line = ordered_json::array();
    ordered_json task_ids = ordered_json::array();
    const Point* previous = nullptr;
    for (int node : plans[k]) {
      const Point& p = mission.lon_lat[static_cast<std::size_t>(node)];
      if (previous != nullptr && std::abs(p.x - previous->x) > 180.0) {
        const double side = previous->x > 0.0 ? 180.0 : -180.0;
        const double lon = p.x + 2.0 * side;  // p seen from previous's side
        const double lat =
            previous->y + (p.y - previous->y) * (side - previous->x) / (lon - previous->x);
        line.push_back(ordered_json::array({side, lat}));
        parts.push_back(std::move(line));
        line = ordered_json::array({ordered_json::array({-side, lat})});
      }
      line.push_back(coordinates(node));
      previous = &p;
      if (node < nb_tasks)
        task_ids.push_back(ordered_json(mission.task_ids[static_cast<std::size_t>(node)]));
    }
    ordered_json geometry;
    if (parts.empty()) {
      geometry = {{"type", "LineString"}, {"coordinates", std::move(line)}};
    } else {
      parts.push_back(std::move(line));
      geometry = {{"type", "MultiLineString"}, {"coordinates", std::move(parts)}};
    }
    features.push_back(
        {{"type", "Feature"},
         {"geometry", std::move(geometry)},
         {"properties",
          {{"kind", "route"},
           {"id", mission.machine_ids[k]},
           {"duration", k < durations.size() ? ordered_json(durations[k]) : ordered_json(nullptr)},
           {"tasks", std::move(task_ids)}}}});
  }
  return {{"type", "FeatureCollection"}, {"features", std::move(features)}};
}

}  // namespace uav
