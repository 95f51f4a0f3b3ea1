/*
 * Turns the program's data back into JSON: a scenario or a loaded mission into a mission file, and
 * a solution into GeoJSON features. Both mission writers walk the tasks, then the machines, then
 * cut the flat leg tables into rows under "durations", so that a reader takes the legs as given
 * instead of computing them from positions. They differ in ids and positions: one numbers
 * everything by index, the other copies what the mission holds. The GeoJSON writer reads its
 * coordinates from the mission's longitudes and latitudes and its routes from the solution.
 * ordered_json keeps the keys in the order they are inserted here, so the order of the statements
 * is the order in the output.
 */
#include "mission/mission_output.hpp"

#include <cassert>
#include <cmath>
#include <span>

#include "mission/mission_places.hpp"

namespace uav {

using nlohmann::ordered_json;

namespace {

// A machine's endurance and turnaround, as a mission file gives them.
void put_endurance(ordered_json& machine, const MachineSorties* ms) {
  // Both keys are left out together: the reader refuses a turnaround on a machine that has no
  // endurance.
  if (ms == nullptr) return;
  machine["endurance"] = ms->endurance;
  machine["turnaround"] = ms->turnaround;
}

}  // namespace

ordered_json mission_from_scenario(const Scenario& sc, const std::string& random_state,
                                   const FleetSorties* sorties) {
  const int n = sc.nb_tasks();
  const int m = sc.nb_machines();
  const auto& pos = sc.positions();
  // A scenario without positions still gets a position for each node, a default Point, so the keys
  // are present either way.
  auto position = [&](int node) {
    const Point p = pos.empty() ? Point{} : pos[static_cast<std::size_t>(node)];
    return ordered_json{{"x", p.x}, {"y", p.y}};
  };
  ordered_json j;
  j["name"] =
      "generated scenario, " + std::to_string(n) + " tasks, " + std::to_string(m) + " machines";
  // The scenario holds the wind as an angle, while the file wants the meteorological direction, so
  // it is converted here. mission_from_mission writes wind_from unconverted.
  j["wind"] = {{"speed", sc.wind_speed()},
               {"from", meteorological_from_wind_angle(sc.wind_direction())}};
  ordered_json tasks = ordered_json::array();
  for (int t = 0; t < n; ++t) {
    ordered_json task{{"id", t}, {"position", position(t)}};
    // The key is written only for restricted tasks; its absence means unrestricted.
    if (sc.is_kind0(t)) task["restricted"] = true;
    tasks.push_back(std::move(task));
  }
  j["tasks"] = std::move(tasks);
  ordered_json machines = ordered_json::array();
  for (int k = 0; k < m; ++k) {
    ordered_json machine{{"id", k},
                         {"start", position(sc.start_node(k))},
                         {"end", position(sc.end_node(k))},
                         {"restricted_limit", sc.kind0_capacity()[static_cast<std::size_t>(k)]}};
    // Every machine lands at its start between sorties: its table has the legs.
    put_endurance(machine, sorties == nullptr ? nullptr : sorties->of(k));
    machines.push_back(std::move(machine));
  }
  j["machines"] = std::move(machines);
  const auto nodes = static_cast<std::size_t>(sc.nb_nodes());
  // The table is flat, one row of nodes entries after another. With 3 nodes, row 1 is entries 3 up
  // to but not including 6.
  auto table = [&](int k) {
    const auto flat = sc.table(k);
    ordered_json rows = ordered_json::array();
    for (std::size_t i = 0; i < nodes; ++i)
      rows.push_back(std::vector<int>(flat.begin() + static_cast<std::ptrdiff_t>(i * nodes),
                                      flat.begin() + static_cast<std::ptrdiff_t>((i + 1) * nodes)));
    return rows;
  };
  // Tested first because without machines there is no machine 0 whose table could be written.
  if (m == 0) {
    j["durations"] = ordered_json::array();
  } else if (sc.shared_table()) {
    j["durations"] = table(0);
  } else {
    // JSON object keys are strings, so machine 2's table goes under "2", matching the number 2
    // written as its id above.
    ordered_json by_machine = ordered_json::object();
    for (int k = 0; k < m; ++k) by_machine[std::to_string(k)] = table(k);
    j["durations"] = std::move(by_machine);
  }
  j["random_state"] = random_state;
  return j;
}

namespace {

// Row i holds the legs out of node i and column j those into node j, the nodes being the tasks,
// then the starts, then the ends.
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

namespace {

// An own base's position as read: longitude and latitude, or the plane's
// metres.
Point place_lon_lat_or_plane(const Mission& mission, int k, bool geographic) {
  const auto uk = static_cast<std::size_t>(k);
  // at() throws when the list has no entry for machine k, whereas an entry without a value gives a
  // default Point. base_lon_lat is filled for geographic missions only, so the flag must match the
  // mission.
  const auto& base = geographic ? mission.base_lon_lat.at(uk) : mission.bases.at(uk);
  return base.value_or(Point{});
}

}  // namespace

// Writes the mission's own ids, name and wind, but takes the legs, the restricted tasks and the
// limits from the scenario. Task t and machine k must therefore mean the same in both: the
// mission's lists are indexed by the scenario's numbers.
ordered_json mission_from_mission(const Mission& mission, const Scenario& sc) {
  const int n = sc.nb_tasks();
  const int m = sc.nb_machines();
  // The lon_lat list has one entry per node only when the mission was given in degrees. Failing
  // that, plane positions are used if there is one per node. When neither holds, the position keys
  // are left out altogether.
  const bool geographic = mission.lon_lat.size() == static_cast<std::size_t>(sc.nb_nodes());
  const bool local =
      !geographic && sc.positions().size() == static_cast<std::size_t>(sc.nb_nodes());
  auto position = [&](int node) -> ordered_json {
    const auto i = static_cast<std::size_t>(node);
    // In a lon_lat Point, x is the longitude and y the latitude.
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
    // The altitudes may cover fewer machines than the fleet; those beyond the list get no key.
    if (uk < mission.altitudes.size()) machine["altitude"] = mission.altitudes[uk];
    machine["restricted_limit"] = sc.kind0_capacity()[uk];
    const MachineSorties* ms = mission.sorties.of(k);
    put_endurance(machine, ms);
    if (ms != nullptr && ms->own_base) {
      // The base's legs frozen as the table's are; its position for drawing.
      if (geographic || local) {
        // Written under the same condition as the start and end, because the reader refuses base
        // legs without a base when there are positions, and a base when there are none.
        const Point b = place_lon_lat_or_plane(mission, k, geographic);
        machine["base"] = geographic ? ordered_json{{"lat", b.y}, {"lon", b.x}}
                                     : ordered_json{{"x", b.x}, {"y", b.y}};
      }
      // "from" and "to" must hold one leg per task, in task order, or the reader refuses the file;
      // the other two are single legs.
      machine["base_legs"] = {{"from", ms->from_base},
                              {"to", ms->to_base},
                              {"from_start", ms->start_to_base},
                              {"to_end", ms->base_to_end}};
    }
    machines.push_back(std::move(machine));
  }
  j["machines"] = std::move(machines);
  if (sc.shared_table()) {
    j["durations"] = table_rows(sc, 0);
  } else {
    // Machines that fly alike read the same table.
    ordered_json groups = ordered_json::array();
    // One group per distinct table. Membership is decided by the address of the table's data, not
    // by comparing its numbers: if machines 0 and 2 read one table and machine 1 another, the
    // groups are 0 with 2, and 1 alone.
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

namespace {

// A line through points (longitude, latitude) in the order flown: a
// LineString, or a MultiLineString cut where the shorter way of a leg crosses
// the antimeridian, a new line starting on the other side (RFC 7946, 3.1.9).
ordered_json line_geometry(const std::vector<Point>& points) {
  // Finished lines collect in parts and the one being drawn is in line. Parts stays empty until a
  // first cut, which is what decides the geometry type at the end.
  ordered_json parts = ordered_json::array();
  ordered_json line = ordered_json::array();
  const Point* previous = nullptr;
  for (const Point& p : points) {
    // More than 180 degrees between two longitudes means that the shorter way round crosses the
    // antimeridian.
    if (previous != nullptr && std::abs(p.x - previous->x) > 180.0) {
      const double side = previous->x > 0.0 ? 180.0 : -180.0;
      const double lon = p.x + 2.0 * side;  // p seen from previous's side
      // Latitude where the leg meets the antimeridian, interpolated linearly in degrees. From
      // (170, 10) to (-170, 20), side is 180 and lon is 190, so lat is 10 + 10 * 10 / 20 = 15: the
      // line ends at (180, 15) and the next begins at (-180, 15).
      const double lat =
          previous->y + (p.y - previous->y) * (side - previous->x) / (lon - previous->x);
      line.push_back(ordered_json::array({side, lat}));
      parts.push_back(std::move(line));
      // The nested array makes a list holding one point, to which p is then appended. Assigning it
      // also gives line a fresh value after the move.
      line = ordered_json::array({ordered_json::array({-side, lat})});
    }
    line.push_back(ordered_json::array({p.x, p.y}));
    previous = &p;
  }
  if (parts.empty()) return {{"type", "LineString"}, {"coordinates", std::move(line)}};
  parts.push_back(std::move(line));
  return {{"type", "MultiLineString"}, {"coordinates", std::move(parts)}};
}

ordered_json feature(ordered_json geometry, ordered_json properties) {
  return {{"type", "Feature"},
          {"geometry", std::move(geometry)},
          {"properties", std::move(properties)}};
}

}  // namespace

// Features come out in a fixed order: the tasks, then each machine's sorties or single route, then
// the bases.
ordered_json planning_geojson(const Mission& mission, const Scenario& sc,
                              const Solution& solution) {
  const Plans& plans = solution.routes();
  const CostVector& durations = solution.durations();
  const int nb_tasks = sc.nb_tasks();
  // The positions are indexed without a bounds check, so the caller must pass a geographic
  // mission; the assert checks this only in builds that keep asserts.
  assert(mission.lon_lat.size() == static_cast<std::size_t>(sc.nb_nodes()));
  const auto lon_lat = [&](int node) { return mission.lon_lat[static_cast<std::size_t>(node)]; };
  const auto task_ids = [&](std::span<const int> tasks) {
    ordered_json ids = ordered_json::array();
    for (int t : tasks) ids.push_back(ordered_json(mission.task_ids[static_cast<std::size_t>(t)]));
    return ids;
  };
  // Inverts the routes into a machine per task, -1 standing for unserved. Routes also hold start
  // and end nodes, which is_task filters out before the node is used as an index.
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
    // An unserved task keeps the key with a null value. Both branches are wrapped so that the
    // conditional has a single type.
    props["machine"] =
        served_by[ut] < 0
            ? ordered_json(nullptr)
            : ordered_json(mission.machine_ids[static_cast<std::size_t>(served_by[ut])]);
    const Point p = lon_lat(t);
    features.push_back(feature({{"type", "Point"}, {"coordinates", {p.x, p.y}}}, std::move(props)));
  }
  const auto& flown = solution.sorties();
  for (std::size_t k = 0; k < plans.size(); ++k) {
    const int machine = static_cast<int>(k);
    // The list of sorties may be shorter than the list of routes, so the index is checked before
    // the entry. A machine without sorties falls through to the single route below.
    if (k < flown.size() && flown[k]) {
      // A machine with an endurance: one line per sortie, from where it
      // leaves to where it lands.
      const std::vector<FlownSortie>& sorties = *flown[k];
      for (std::size_t i = 0; i < sorties.size(); ++i) {
        // Places go through place_lon_lat because an own base is not a node and has no entry in
        // lon_lat.
        std::vector<Point> points{place_lon_lat(mission, sc, machine, sortie_departure(i))};
        for (int t : sorties[i].tasks) points.push_back(lon_lat(t));
        points.push_back(place_lon_lat(mission, sc, machine, sortie_landing(i, sorties.size())));
        // Sorties are numbered from 1, next to their total: the first of three reads 1 of 3.
        features.push_back(feature(line_geometry(points), {{"kind", "sortie"},
                                                           {"machine", mission.machine_ids[k]},
                                                           {"sortie", i + 1},
                                                           {"sorties", sorties.size()},
                                                           {"duration", sorties[i].duration},
                                                           {"tasks", task_ids(sorties[i].tasks)}}));
      }
      continue;
    }
    std::vector<Point> points;
    for (int node : plans[k]) points.push_back(lon_lat(node));
    // The line follows every node of the route, while "tasks" lists task ids only. The duration is
    // null when the solution holds none for this machine.
    features.push_back(feature(
        line_geometry(points),
        {{"kind", "route"},
         {"id", mission.machine_ids[k]},
         {"duration", k < durations.size() ? ordered_json(durations[k]) : ordered_json(nullptr)},
         {"tasks", task_ids(solution.tasks(machine))}}));
  }
  // Where each machine with an endurance lands between its sorties.
  for (std::size_t k = 0; k < plans.size(); ++k) {
    if (k >= flown.size() || !flown[k]) continue;
    // Gives the machine's own base if it has one, otherwise its start; "own" tells the two apart.
    // The point is written even when the machine flew a single sortie.
    const Point p = place_lon_lat(mission, sc, static_cast<int>(k), SortiePlace::base);
    features.push_back(feature({{"type", "Point"}, {"coordinates", {p.x, p.y}}},
                               {{"kind", "base"},
                                {"machine", mission.machine_ids[k]},
                                {"own", has_own_base(mission, static_cast<int>(k))}}));
  }
  return {{"type", "FeatureCollection"}, {"features", std::move(features)}};
}

}  // namespace uav
