/*
 * Writes a planning as plan documents, waypoint lists, GPX and KML. For the first two,
 * route_flight or sortie_flight reduces a route or a sortie to a Flight, mission_items expands
 * that into take-off, waypoints and landing, and plan_document or waypoint_text writes the items,
 * so both formats describe the same flight. planning_gpx and planning_kml go through the
 * solution's machines directly, drawing the sorties where a machine has them and its whole route
 * otherwise. Points hold longitude in x and latitude in y, and each writer puts the two in the
 * order its format expects.
 */
#include "mission/flight_plans.hpp"

#include <cassert>
#include <charconv>
#include <cstdio>
#include <limits>

#include "mission/mission_places.hpp"
#include "utils/xml_text.hpp"

namespace uav {

namespace {

using nlohmann::ordered_json;

// The shortest text that reads back as the same double.
std::string number(double x) {
  // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so 32
  // are enough.
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, x);
  assert(error == std::errc());
  // to_chars writes no terminating zero, so the string is bounded by the end pointer.
  return std::string(buffer, end);
}

// dump would put quotes around a string id, so strings are taken out directly; the number 7
// becomes the text 7.
std::string id_text(const nlohmann::json& id) {
  return id.is_string() ? id.get<std::string>() : id.dump();
}

Point lon_lat(const Mission& mission, int node) {
  // The cast turns a negative node into a huge index, so one comparison covers both ends of the
  // range. In builds with NDEBUG the assert is gone and the caller alone answers for the index.
  assert(static_cast<std::size_t>(node) < mission.lon_lat.size());
  return mission.lon_lat[static_cast<std::size_t>(node)];
}

// One mission item of a machine's flight plan, in the order flown.
struct Item {
  int command = kCmdNavWaypoint;
  int frame = kFrameGlobalRelativeAltitude;
  double param1 = 0.0;  // hold time of a waypoint, in seconds
  Point position;       // x = longitude, y = latitude
  // Stays 0 for a landing or a return to launch; take-off and waypoints carry the machine's
  // altitude.
  double altitude = 0.0;
};

// One flight as flown: take-off above home, a waypoint per task (task
// numbers) in order, then a return to launch when it lands where it took off,
// else a landing at land.
struct Flight {
  Point home;
  std::vector<int> tasks;
  Point land;
};

// The end points come from the scenario rather than from the route, whose start and end nodes are
// filtered out by the is_task test. An empty route still gives a flight with take-off and landing.
Flight route_flight(const Mission& mission, const Scenario& sc, int machine,
                    const std::vector<int>& route) {
  Flight f{lon_lat(mission, sc.start_node(machine)), {}, lon_lat(mission, sc.end_node(machine))};
  for (int node : route)
    if (sc.numbering().is_task(node)) f.tasks.push_back(node);
  return f;
}

// The checked access with at throws std::out_of_range when i names no sortie. The number of
// sorties is passed on because the landing place depends on whether this sortie is the last.
Flight sortie_flight(const Mission& mission, const Scenario& sc, int machine,
                     const std::vector<FlownSortie>& sorties, std::size_t i) {
  return {place_lon_lat(mission, sc, machine, sortie_departure(i)), sorties.at(i).tasks,
          place_lon_lat(mission, sc, machine, sortie_landing(i, sorties.size()))};
}

// A flight with n tasks gives n + 2 items: the take-off first, one waypoint per task, and one
// closing item. Both output formats number the items in this order.
std::vector<Item> mission_items(const Mission& mission, int machine, const Flight& flight) {
  const auto k = static_cast<std::size_t>(machine);
  // Altitudes are either absent for the whole mission or indexed by machine; once the list is not
  // empty it must have an entry for this machine.
  const double altitude = mission.altitudes.empty() ? kDefaultAltitude : mission.altitudes[k];
  std::vector<Item> items;
  items.push_back({kCmdNavTakeoff, kFrameGlobalRelativeAltitude, 0.0, flight.home, altitude});
  for (int node : flight.tasks) {
    const auto t = static_cast<std::size_t>(node);
    // Service times may be missing or shorter than the task list; a task without one is passed
    // with no hold.
    const double hold =
        t < mission.service_times.size() ? static_cast<double>(mission.service_times[t]) : 0.0;
    items.push_back(
        {kCmdNavWaypoint, kFrameGlobalRelativeAltitude, hold, lon_lat(mission, node), altitude});
  }
  // Coordinates are compared here, not node numbers, so separate start and end nodes at the same
  // point also count as a return to launch.
  if (flight.land == flight.home)
    items.push_back({kCmdNavReturnToLaunch, kFrameMission, 0.0, Point{}, 0.0});
  else
    items.push_back({kCmdNavLand, kFrameGlobalRelativeAltitude, 0.0, flight.land, 0.0});
  return items;
}

// "north sortie 2": the name of a machine's sortie i (from 0).
std::string sortie_name(const std::string& machine, std::size_t i) {
  return machine + " sortie " + std::to_string(i + 1);
}

// "sortie 2 of 3, duration 0:09:40 (580 s)".
std::string sortie_description(std::size_t i, const std::vector<FlownSortie>& sorties) {
  // The duration appears both as clock time and as raw seconds. The text holds only digits, fixed
  // words and plain punctuation, so the GPX and KML writers can insert it without escaping.
  return "sortie " + std::to_string(i + 1) + " of " + std::to_string(sorties.size()) +
         ", duration " + hours_minutes_seconds(sorties[i].duration) + " (" +
         std::to_string(sorties[i].duration) + " s)";
}

}  // namespace

std::string flight_plan_stem(const Mission& mission, int machine) {
  const nlohmann::json& id = mission.machine_ids[static_cast<std::size_t>(machine)];
  std::string stem = id_text(id);
  // The JSON path of the offending id, for example $.machines[2].id for machine 2, so that the
  // error points at the place in the mission file.
  const std::string place = "$.machines[" + std::to_string(machine) + "].id";
  if (stem.empty() || stem == "." || stem == "..")
    throw InputError(mission.file, place,
                     "the id " + id.dump() + " cannot name a flight plan file");
  // Going through unsigned char matters where char is signed: the bytes of a UTF-8 letter would
  // otherwise be negative, compare below 0x20 and be refused as control characters.
  for (char c : stem)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      throw InputError(
          mission.file, place,
          "the id " + id.dump() + " cannot name a flight plan file (no '/' or control characters)");
  return stem;
}

// Built on flight_plan_stem, so an id that cannot name a file is refused here with the same error.
// The index i is not compared with the number of sorties.
std::string sortie_plan_stem(const Mission& mission, int machine, std::size_t i) {
  return flight_plan_stem(mission, machine) + "-sortie-" + std::to_string(i + 1);
}

namespace {

// Builds the document from the inside out: first the item list, then the mission object that takes
// it over, then the outer plan. ordered_json keeps the keys in the order they are assigned here.
ordered_json plan_document(const Mission& mission, int machine, const Flight& flight) {
  const auto k = static_cast<std::size_t>(machine);
  const Point home = flight.home;
  // The legs were timed at the machine's airspeed: the plan asks for it.
  // Missions with explicit durations have none; the usual defaults then.
  const double airspeed = k < mission.airspeeds.size() ? mission.airspeeds[k] : 0.0;
  ordered_json items = ordered_json::array();
  // Item ids count from 1 and follow the flying order, so the take-off has id 1 and the first
  // waypoint id 2.
  int jump_id = 1;
  for (const Item& item : mission_items(mission, machine, flight)) {
    ordered_json j;
    j["autoContinue"] = true;
    j["command"] = item.command;
    j["doJumpId"] = jump_id++;
    j["frame"] = item.frame;
    // A return to launch has no position of its own: its seven parameters are zero and it gets
    // none of the altitude fields the other items need.
    if (item.command == kCmdNavReturnToLaunch) {
      j["params"] = {0, 0, 0, 0, 0, 0, 0};
    } else {
      // Yaw null: the vehicle keeps its own heading rule (no fixed heading).
      j["params"] = ordered_json::array(
          {item.param1, 0, 0, nullptr, item.position.y, item.position.x, item.altitude});
      j["AMSLAltAboveTerrain"] = nullptr;
      j["Altitude"] = item.altitude;
      j["AltitudeMode"] = 1;
    }
    j["type"] = "SimpleItem";
    items.push_back(std::move(j));
  }
  ordered_json plan;
  plan["fileType"] = "Plan";
  plan["geoFence"] = {
      {"circles", ordered_json::array()}, {"polygons", ordered_json::array()}, {"version", 2}};
  plan["groundStation"] = "uavbatch";
  ordered_json m;
  // An airspeed of 0 means that none is known; cruise then falls back to 15 and hover to 5. A
  // known airspeed is used for both.
  m["cruiseSpeed"] = airspeed > 0.0 ? airspeed : 15.0;
  m["firmwareType"] = 0;  // generic autopilot: PX4 and ArduPilot both load it
  m["hoverSpeed"] = airspeed > 0.0 ? airspeed : 5.0;
  m["items"] = std::move(items);
  // Latitude comes first here, as in the item parameters, so y is written before x.
  m["plannedHomePosition"] = {home.y, home.x, 0};
  m["vehicleType"] = 2;  // multirotor (quadrotor)
  m["version"] = 2;
  plan["mission"] = std::move(m);
  plan["rallyPoints"] = {{"points", ordered_json::array()}, {"version", 2}};
  plan["version"] = 1;
  return plan;
}

std::string waypoint_text(const Mission& mission, int machine, const Flight& flight) {
  const Point home = flight.home;
  std::string text = "QGC WPL 110\n";
  // Writes the twelve tab-separated columns: index, current flag, frame, command, four parameters
  // of which only the first varies, latitude, longitude, altitude, and a closing 1 for automatic
  // continuation.
  auto line = [&text](int index, int current, int frame, int command, double p1, Point position,
                      double altitude) {
    text += std::to_string(index) + '\t' + std::to_string(current) + '\t' + std::to_string(frame) +
            '\t' + std::to_string(command) + '\t' + number(p1) + "\t0\t0\t0\t" +
            number(position.y) + '\t' + number(position.x) + '\t' + number(altitude) + "\t1\n";
  };
  // The home line is the only one with the current flag set, and it takes index 0, which is why
  // the flight's own items are numbered from 1.
  line(0, 1, kFrameGlobal, kCmdNavWaypoint, 0.0, home, 0.0);
  int index = 1;
  for (const Item& item : mission_items(mission, machine, flight))
    line(index++, 0, item.frame, item.command, item.param1, item.position, item.altitude);
  return text;
}

}  // namespace

ordered_json flight_plan(const Mission& mission, const Scenario& sc, int machine,
                         const std::vector<int>& route) {
  return plan_document(mission, machine, route_flight(mission, sc, machine, route));
}

std::string waypoint_list(const Mission& mission, const Scenario& sc, int machine,
                          const std::vector<int>& route) {
  return waypoint_text(mission, machine, route_flight(mission, sc, machine, route));
}

ordered_json sortie_flight_plan(const Mission& mission, const Scenario& sc, int machine,
                                const std::vector<FlownSortie>& sorties, std::size_t i) {
  return plan_document(mission, machine, sortie_flight(mission, sc, machine, sorties, i));
}

std::string sortie_waypoint_list(const Mission& mission, const Scenario& sc, int machine,
                                 const std::vector<FlownSortie>& sorties, std::size_t i) {
  return waypoint_text(mission, machine, sortie_flight(mission, sc, machine, sorties, i));
}

std::string planning_gpx(const Mission& mission, const Scenario& sc, const Solution& solution) {
  const Plans& plans = solution.routes();
  const CostVector& durations = solution.durations();
  const auto& flown = solution.sorties();
  // The name is escaped here, but tag and type go in as they are and must therefore hold no markup
  // characters.
  auto point = [&](const char* tag, Point p, const std::string& name, const char* type) {
    return std::string("  <") + tag + " lat=\"" + number(p.y) + "\" lon=\"" + number(p.x) +
           "\"><name>" + xml_escaped(name) + "</name><type>" + type + "</type></" + tag + ">\n";
  };
  // The node number doubles as the index into the task ids, so this may be called for task nodes
  // only, never for a start or an end.
  auto task_point = [&](int node) {
    return point("rtept", lon_lat(mission, node),
                 id_text(mission.task_ids[static_cast<std::size_t>(node)]),
                 sc.is_kind0(node) ? "restricted task" : "task");
  };
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"uavbatch\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  if (!mission.name.empty())
    text += " <metadata><name>" + xml_escaped(mission.name) + "</name></metadata>\n";
  for (std::size_t k = 0; k < plans.size(); ++k) {
    const int machine = static_cast<int>(k);
    const std::string id = id_text(mission.machine_ids[k]);
    // The list of sorties may be shorter than the list of plans, and an entry may be empty; in
    // both cases the machine is drawn from its plain route below.
    if (k < flown.size() && flown[k]) {
      // One route per sortie, from where it leaves to where it lands.
      const std::vector<FlownSortie>& sorties = *flown[k];
      for (std::size_t i = 0; i < sorties.size(); ++i) {
        const SortiePlace from = sortie_departure(i);
        const SortiePlace to = sortie_landing(i, sorties.size());
        text += " <rte>\n  <name>" + xml_escaped(sortie_name(id, i)) + "</name>\n";
        text += "  <desc>" + sortie_description(i, sorties) + "</desc>\n";
        text += point("rtept", place_lon_lat(mission, sc, machine, from),
                      id + " " + sortie_place_name(from), sortie_place_name(from));
        for (int t : sorties[i].tasks) text += task_point(t);
        text += point("rtept", place_lon_lat(mission, sc, machine, to),
                      id + " " + sortie_place_name(to), sortie_place_name(to));
        text += " </rte>\n";
      }
      // Without this the machine would appear a second time, as one route over all its tasks.
      continue;
    }
    text += " <rte>\n  <name>" + xml_escaped(id) + "</name>\n";
    if (k < durations.size())
      text += "  <desc>duration " + hours_minutes_seconds(durations[k]) + " (" +
              std::to_string(durations[k]) + " s)</desc>\n";
    for (int node : plans[k]) {
      // Start and end are picked out before task_point is reached, since they have no entry among
      // the task ids.
      if (node == sc.start_node(machine))
        text += point("rtept", lon_lat(mission, node), id + " start", "start");
      else if (node == sc.end_node(machine))
        text += point("rtept", lon_lat(mission, node), id + " end", "end");
      else
        text += task_point(node);
    }
    text += " </rte>\n";
  }
  text += "</gpx>\n";
  return text;
}

std::string planning_kml(const Mission& mission, const Scenario& sc, const Solution& solution) {
  const Plans& plans = solution.routes();
  const CostVector& durations = solution.durations();
  const auto& flown = solution.sorties();
  // KML wants longitude before latitude, the reverse of the plan document and the waypoint list.
  auto coordinates = [](Point p) { return number(p.x) + "," + number(p.y); };
  auto line = [&](const std::string& name, const std::string& description,
                  const std::vector<Point>& points) {
    std::string placemark = " <Placemark>\n  <name>" + xml_escaped(name) + "</name>\n";
    // The description is inserted without escaping, so callers must pass text free of markup; an
    // empty one leaves the element out.
    if (!description.empty()) placemark += "  <description>" + description + "</description>\n";
    placemark += "  <LineString><tessellate>1</tessellate><coordinates>";
    // Empty before the first point and a space afterwards, so the coordinate list has no leading
    // or trailing blank.
    const char* separator = "";
    for (const Point& p : points) {
      placemark += separator + coordinates(p);
      separator = " ";
    }
    return placemark + "</coordinates></LineString>\n </Placemark>\n";
  };
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n";
  if (!mission.name.empty()) text += " <name>" + xml_escaped(mission.name) + "</name>\n";
  for (std::size_t k = 0; k < plans.size(); ++k) {
    const int machine = static_cast<int>(k);
    const std::string id = id_text(mission.machine_ids[k]);
    if (k < flown.size() && flown[k]) {
      const std::vector<FlownSortie>& sorties = *flown[k];
      for (std::size_t i = 0; i < sorties.size(); ++i) {
        // The line starts at the departure place and closes at the landing place, so a sortie
        // without tasks still has two points.
        std::vector<Point> points{place_lon_lat(mission, sc, machine, sortie_departure(i))};
        for (int t : sorties[i].tasks) points.push_back(lon_lat(mission, t));
        points.push_back(place_lon_lat(mission, sc, machine, sortie_landing(i, sorties.size())));
        text += line(sortie_name(id, i), sortie_description(i, sorties), points);
      }
      continue;
    }
    std::vector<Point> points;
    for (int node : plans[k]) points.push_back(lon_lat(mission, node));
    const std::string description = k < durations.size()
                                        ? "route duration " + hours_minutes_seconds(durations[k]) +
                                              " (" + std::to_string(durations[k]) + " s)"
                                        : std::string();
    text += line(id, description, points);
  }
  // Goes through the scenario's tasks rather than the plans, so a task that no route visits is
  // marked too.
  for (int t = 0; t < sc.nb_tasks(); ++t) {
    text += " <Placemark>\n  <name>" +
            xml_escaped(id_text(mission.task_ids[static_cast<std::size_t>(t)])) + "</name>\n";
    if (sc.is_kind0(t)) text += "  <description>restricted task</description>\n";
    text += "  <Point><coordinates>" + coordinates(lon_lat(mission, t)) +
            "</coordinates></Point>\n </Placemark>\n";
  }
  // Where each machine with an endurance lands between its sorties.
  for (std::size_t k = 0; k < plans.size(); ++k) {
    // Machines without sorties have no base to show.
    if (k >= flown.size() || !flown[k]) continue;
    const std::string id = id_text(mission.machine_ids[k]);
    text += " <Placemark>\n  <name>" + xml_escaped(id + " base") + "</name>\n";
    text += "  <description>base between sorties</description>\n";
    text += "  <Point><coordinates>" +
            coordinates(place_lon_lat(mission, sc, static_cast<int>(k), SortiePlace::base)) +
            "</coordinates></Point>\n </Placemark>\n";
  }
  text += "</Document>\n</kml>\n";
  return text;
}

std::string hours_minutes_seconds(long long seconds) {
  const bool negative = seconds < 0;
  // Negating in unsigned arithmetic also works for the smallest long long, whose positive value
  // does not fit the signed type.
  const unsigned long long s = negative ? 0ULL - static_cast<unsigned long long>(seconds)
                                        : static_cast<unsigned long long>(seconds);
  char buffer[48];
  // For -75 the sign is written apart and s is 75: 75 / 3600 = 0, 75 / 60 % 60 = 1 and 75 % 60 =
  // 15, giving -0:01:15. Hours are not wrapped into days.
  std::snprintf(buffer, sizeof buffer, "%s%llu:%02llu:%02llu", negative ? "-" : "", s / 3600,
                s / 60 % 60, s % 60);
  return buffer;
}

}  // namespace uav
