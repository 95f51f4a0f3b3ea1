// The mission file (JSON; docs/mission.schema.json describes it):
//
//   {"name": "...", "service_time": 30, "wind": {"speed": 6, "from": 250},
//    "tasks": [{"id": "a", "position": {"x": 120, "y": -40},
//               "service_time": 45, "restricted": true}, ...],
//    "machines": [{"id": "m1", "start": {...}, "end": {...}, "airspeed": 15,
//                  "restricted_limit": 1}, ...]}
//
// or, instead of positions and wind, "durations": one N x N table of integer
// seconds shared by the machines, or an object with one table per machine id
// (nodes: the tasks, then the machines' starts, then their ends, in file
// order; service times included; positions then optional, for drawing).
//
// A leg from p to task t lasts ceil(travel seconds) + service time of t; a leg
// to a machine's end has no service. Rounding up keeps a planned route from
// being shorter than the flight.

#include <GeographicLib/AzimuthalEquidistant.hpp>
#include <GeographicLib/Math.hpp>
#include <algorithm>
#include <climits>
#include <cmath>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>

#include "mission/mission.hpp"
#include "mission/mission_internal.hpp"

namespace uav {

namespace {

using nlohmann::json;

const char* type_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    case json::value_t::binary:
      return "binary data";
    case json::value_t::discarded:
      return "nothing";
    default:
      return "a number";
  }
}

struct Reader {
  const std::string& file;

  [[noreturn]] void fail(const std::string& path, const std::string& reason) const {
    throw InputError(file, path, reason);
  }

  void expect(const json& v, json::value_t type, const char* what, const std::string& path) const {
    const bool ok = type == json::value_t::number_float ? v.is_number() : v.type() == type;
    if (!ok) fail(path, std::string("expected ") + what + ", got " + type_name(v));
  }

  const json& object(const json& v, const std::string& path,
                     std::initializer_list<const char*> allowed) const {
    expect(v, json::value_t::object, "an object", path);
    for (const auto& [key, value] : v.items()) {
      if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; })) {
        std::string names;
        for (const char* a : allowed) names += std::string(names.empty() ? "" : ", ") + a;
        fail(path + "." + key, "unknown field (allowed here: " + names + ")");
      }
    }
    return v;
  }

  const json& required(const json& obj, const std::string& path, const char* key) const {
    const auto it = obj.find(key);
    if (it == obj.end()) fail(path, std::string("missing field \"") + key + "\"");
    return *it;
  }

  static const json* optional(const json& obj, const char* key) {
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
  }

  double number(const json& v, const std::string& path, double min, bool min_open,
                const char* what) const {
    expect(v, json::value_t::number_float, "a number", path);
    const double x = v.get<double>();
    if (!std::isfinite(x)) fail(path, "not a finite number");
    if (x < min || (min_open && x == min)) {
      std::ostringstream s;
      s << what << " must be " << (min_open ? "> " : ">= ") << min << ", got " << v.dump();
      fail(path, s.str());
    }
    return x;
  }

  // A whole number in [min, max]. JSON does not tell 60 from 60.0 (nor does
  // the schema's "integer"): a number with no fraction is whole however it is
  // written. why, when given, says where max comes from.
  long long integer(const json& v, const std::string& path, long long min, long long max,
                    const char* what, const std::string& why = "") const {
    if (!v.is_number()) fail(path, std::string("expected a whole number, got ") + type_name(v));
    const auto out_of_range = [&] {
      fail(path, std::string(what) + " must be between " + std::to_string(min) + " and " +
                     std::to_string(max) + (why.empty() ? "" : " (" + why + ")") + ", got " +
                     v.dump());
    };
    if (v.is_number_float()) {
      const double x = v.get<double>();
      if (!std::isfinite(x) || x != std::trunc(x))
        fail(path, std::string(what) + " must be a whole number, got " + v.dump());
      // Both bounds are far inside the range of long long, and so is x once
      // it passes them.
      if (x < static_cast<double>(min) || x > static_cast<double>(max)) out_of_range();
      return static_cast<long long>(x);
    }
    if (v.is_number_unsigned() &&
        v.get<unsigned long long>() > static_cast<unsigned long long>(max))
      out_of_range();
    const long long x = v.get<long long>();
    if (x < min || x > max) out_of_range();
    return x;
  }

  const json& array(const json& v, const std::string& path) const {
    expect(v, json::value_t::array, "an array", path);
    return v;
  }
};

std::string at_index(const std::string& path, std::size_t i) {
  return path + "[" + std::to_string(i) + "]";
}

// An id as text, for uniqueness and for the keys of per-machine tables.
std::string id_text(const json& id) {
  return id.is_string() ? id.get<std::string>() : id.dump();
}

struct PositionRead {
  Coordinates kind;
  Point p;  // x, y in metres or lon, lat in degrees
};

}  // namespace

// Refuses a key given twice in one object (the parser would keep the last
// value silently), naming its path. The path is followed through the parser's
// events: one frame per open object or array.
class DuplicateKeyCheck {
 public:
  explicit DuplicateKeyCheck(const Reader& r) : r_(r) {}

  bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        frames_.push_back(Frame{true, {}, {}, 0});
        break;
      case json::parse_event_t::array_start:
        frames_.push_back(Frame{false, {}, {}, 0});
        break;
      case json::parse_event_t::key: {
        Frame& f = frames_.back();
        f.key = parsed.get<std::string>();
        if (!f.keys.insert(f.key).second)
          r_.fail(path(), "duplicate key \"" + f.key + "\" (a key may appear once in an object)");
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        frames_.pop_back();
        next_element();
        break;
      case json::parse_event_t::value:
        next_element();
        break;
    }
    return true;
  }

 private:
  struct Frame {
    bool object;
    std::set<std::string> keys;
    std::string key;
    std::size_t index;
  };

  void next_element() {
    if (!frames_.empty() && !frames_.back().object) ++frames_.back().index;
  }

  std::string path() const {
    std::string p = "$";
    for (const Frame& f : frames_) p += f.object ? "." + f.key : at_index("", f.index);
    return p;
  }

  const Reader& r_;
  std::vector<Frame> frames_;
};

Mission parse_mission_json(const std::string& path, const std::string& text) {
  const Reader r{path};
  json root;
  try {
    root = json::parse(text, DuplicateKeyCheck(r));
  } catch (const json::parse_error& e) {
    // e.byte counts from 1 the character at which the parser stopped.
    const std::size_t stop = e.byte == 0 ? 0 : std::min<std::size_t>(e.byte - 1, text.size());
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < stop; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    std::string reason = e.what();
    // nlohmann's text: "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
    const std::size_t colon = reason.find(": ");
    if (colon != std::string::npos) reason = reason.substr(colon + 2);
    r.fail("line " + std::to_string(line) + ", column " + std::to_string(column),
           "not valid JSON: " + reason);
  } catch (const json::exception& e) {
    // A number too large for a double: nlohmann does not say where.
    std::string reason = e.what();
    const std::size_t bracket = reason.find("] ");
    if (bracket != std::string::npos) reason = reason.substr(bracket + 2);
    r.fail("$", "not valid JSON: " + reason);
  }

  r.object(root, "$",
           {"name", "service_time", "altitude", "wind", "tasks", "machines", "durations",
            "random_state"});
  const bool explicit_durations = root.contains("durations");

  Mission m;
  m.file = path;
  m.format = "mission";
  ScenarioData& d = m.data;

  if (const json* name = Reader::optional(root, "name")) {
    r.expect(*name, json::value_t::string, "a string", "$.name");
    m.name = name->get<std::string>();
  }
  double default_altitude = kDefaultAltitude;
  if (const json* a = Reader::optional(root, "altitude"))
    default_altitude = r.number(*a, "$.altitude", 0.0, true, "the altitude");

  const json& tasks = r.array(r.required(root, "$", "tasks"), "$.tasks");
  const json& machines = r.array(r.required(root, "$", "machines"), "$.machines");
  if (machines.empty()) r.fail("$.machines", "no machines: a mission needs at least one");
  if (tasks.size() > static_cast<std::size_t>(INT_MAX / 4) ||
      machines.size() > static_cast<std::size_t>(INT_MAX / 4))
    r.fail("$", "too many tasks or machines");
  const int n = static_cast<int>(tasks.size());
  const int nm = static_cast<int>(machines.size());
  d.nb_tasks = n;
  d.nb_machines = nm;
  const int nodes = n + 2 * nm;
  // A route has at most one leg per node; every route duration must fit an int.
  const long long max_leg = max_leg_seconds(nodes);
  const std::string max_leg_why = max_leg_reason(nodes);

  long long default_service = 0;
  if (const json* s = Reader::optional(root, "service_time")) {
    if (explicit_durations)
      r.fail("$.service_time", "service times are included in explicit durations");
    default_service =
        r.integer(*s, "$.service_time", 0, max_leg, "a service time (seconds)", max_leg_why);
  }
  double wind_speed = 0.0;
  double wind_from = 0.0;
  if (const json* w = Reader::optional(root, "wind")) {
    r.object(*w, "$.wind", {"speed", "from"});
    wind_speed =
        r.number(r.required(*w, "$.wind", "speed"), "$.wind.speed", 0.0, false, "the wind speed");
    wind_from =
        r.number(r.required(*w, "$.wind", "from"), "$.wind.from", 0.0, false, "the wind direction");
    if (wind_from > 360.0) r.fail("$.wind.from", "the wind direction must be <= 360 degrees");
  }

  // Positions: one kind per file, fixed by the first one read.
  std::optional<Coordinates> kind;
  std::string first_position_path;
  std::vector<std::optional<PositionRead>> read(static_cast<std::size_t>(nodes));
  auto position = [&](const json& v, const std::string& p) -> PositionRead {
    r.expect(v, json::value_t::object, "an object", p);
    PositionRead out{};
    if (v.contains("lat") || v.contains("lon")) {
      r.object(v, p, {"lat", "lon"});
      const double lat = r.number(r.required(v, p, "lat"), p + ".lat", -1e308, false, "latitude");
      const double lon = r.number(r.required(v, p, "lon"), p + ".lon", -1e308, false, "longitude");
      if (lat < -90.0 || lat > 90.0)
        r.fail(p + ".lat", "latitude out of range [-90, 90]: " + v["lat"].dump());
      if (lon < -180.0 || lon > 180.0)
        r.fail(p + ".lon", "longitude out of range [-180, 180]: " + v["lon"].dump());
      out = {Coordinates::geographic, Point{lon, lat}};
    } else {
      r.object(v, p, {"x", "y"});
      const double x = r.number(r.required(v, p, "x"), p + ".x", -1e308, false, "x");
      const double y = r.number(r.required(v, p, "y"), p + ".y", -1e308, false, "y");
      out = {Coordinates::local, Point{x, y}};
    }
    if (!kind) {
      kind = out.kind;
      first_position_path = p;
    } else if (*kind != out.kind) {
      const auto name = [](Coordinates c) {
        return c == Coordinates::local ? "local {x, y}" : "geographic {lat, lon}";
      };
      r.fail(p, std::string("mixed position kinds: ") + name(out.kind) + " here, " + name(*kind) +
                    " at " + first_position_path);
    }
    return out;
  };

  std::set<std::string> seen;
  auto read_id = [&](const json& item, const std::string& p, const char* what) {
    const json& id = r.required(item, p, "id");
    if (!id.is_string() && !id.is_number())
      r.fail(p + ".id", std::string("expected a string or a number, got ") + type_name(id));
    if (id.is_number_float() && !std::isfinite(id.get<double>()))
      r.fail(p + ".id", "not a finite number");
    // 1.0 is the number 1: one id, one key in a table of durations per machine.
    json same = id;
    if (id.is_number_float()) {
      const double x = id.get<double>();
      if (x == std::trunc(x) && std::abs(x) < 9e15) same = static_cast<long long>(x);
    }
    if (!seen.insert(id_text(same)).second)
      r.fail(p + ".id", std::string("duplicate ") + what + " id " + id.dump());
    return same;
  };

  std::vector<long long> service(static_cast<std::size_t>(n), default_service);
  d.task_kind.assign(static_cast<std::size_t>(n), kFreeKind);
  long long restricted = 0;
  for (std::size_t t = 0; t < tasks.size(); ++t) {
    const std::string p = at_index("$.tasks", t);
    const json& task = tasks[t];
    r.object(task, p, {"id", "position", "service_time", "restricted"});
    m.task_ids.push_back(read_id(task, p, "task"));
    if (const json* pos = Reader::optional(task, "position")) {
      read[t] = position(*pos, p + ".position");
    } else if (!explicit_durations) {
      r.fail(p, "missing field \"position\"");
    }
    if (const json* s = Reader::optional(task, "service_time")) {
      if (explicit_durations)
        r.fail(p + ".service_time", "service times are included in explicit durations");
      service[t] =
          r.integer(*s, p + ".service_time", 0, max_leg, "a service time (seconds)", max_leg_why);
    }
    if (const json* flag = Reader::optional(task, "restricted")) {
      r.expect(*flag, json::value_t::boolean, "true or false", p + ".restricted");
      if (flag->get<bool>()) {
        d.task_kind[t] = kRestrictedKind;
        ++restricted;
      }
    }
  }

  seen.clear();
  std::vector<double> airspeed(static_cast<std::size_t>(nm), 0.0);
  d.kind0_capacity.assign(static_cast<std::size_t>(nm), 0);
  d.second_capacity.assign(static_cast<std::size_t>(nm), 0);
  d.machine_limit.assign(static_cast<std::size_t>(nm), n);
  long long fleet_restricted = 0;
  m.altitudes.assign(static_cast<std::size_t>(nm), default_altitude);
  for (std::size_t k = 0; k < machines.size(); ++k) {
    const std::string p = at_index("$.machines", k);
    const json& machine = machines[k];
    r.object(machine, p, {"id", "start", "end", "airspeed", "altitude", "restricted_limit"});
    m.machine_ids.push_back(read_id(machine, p, "machine"));
    const std::size_t start = static_cast<std::size_t>(n) + k;
    const std::size_t end = start + static_cast<std::size_t>(nm);
    if (const json* s = Reader::optional(machine, "start")) {
      read[start] = position(*s, p + ".start");
    } else if (!explicit_durations) {
      r.fail(p, "missing field \"start\"");
    }
    if (const json* e = Reader::optional(machine, "end")) {
      if (!read[start]) r.fail(p + ".end", "an end position needs a start position");
      read[end] = position(*e, p + ".end");
    } else {
      read[end] = read[start];
    }
    if (const json* a = Reader::optional(machine, "airspeed")) {
      if (explicit_durations)
        r.fail(p + ".airspeed", "the airspeed makes no sense with explicit durations");
      airspeed[k] = r.number(*a, p + ".airspeed", 0.0, true, "the airspeed");
    } else if (!explicit_durations) {
      r.fail(p, "missing field \"airspeed\"");
    }
    if (const json* a = Reader::optional(machine, "altitude"))
      m.altitudes[k] = r.number(*a, p + ".altitude", 0.0, true, "the altitude");
    if (const json* c = Reader::optional(machine, "restricted_limit")) {
      d.kind0_capacity[k] =
          static_cast<int>(r.integer(*c, p + ".restricted_limit", 0, INT_MAX, "a limit"));
      fleet_restricted += d.kind0_capacity[k];
    }
  }

  // Positions: all or none (none only with explicit durations).
  const std::size_t given = static_cast<std::size_t>(
      std::count_if(read.begin(), read.end(), [](const auto& x) { return x.has_value(); }));
  if (given != 0 && given != read.size()) {
    for (std::size_t i = 0; i < read.size(); ++i) {
      if (read[i]) continue;
      const bool is_task = i < static_cast<std::size_t>(n);
      const std::string p = is_task ? at_index("$.tasks", i)
                                    : at_index("$.machines", i - static_cast<std::size_t>(n));
      r.fail(p, std::string("missing field \"") + (is_task ? "position" : "start") +
                    "\" (positions are given for all or for none)");
    }
  }

  if (restricted > fleet_restricted) {
    r.fail("$.tasks", "infeasible: " + std::to_string(restricted) +
                          " restricted tasks, but the machines' restricted_limit add up to " +
                          std::to_string(fleet_restricted));
  }

  // Onto the plane.
  if (given == 0) {
    m.coordinates = Coordinates::none;
  } else if (*kind == Coordinates::local) {
    m.coordinates = explicit_durations ? Coordinates::drawing : Coordinates::local;
    for (const auto& x : read) d.positions.push_back(x->p);
  } else {
    m.coordinates = Coordinates::geographic;
    // Centred on the middle of the mission's bounding box; longitudes are
    // taken relative to the first one, so that a mission across the
    // antimeridian stays in one piece.
    const double lon_ref = read[0]->p.x;
    double lat_min = 90.0, lat_max = -90.0, dlon_min = 360.0, dlon_max = -360.0;
    for (const auto& x : read) {
      m.lon_lat.push_back(x->p);
      lat_min = std::min(lat_min, x->p.y);
      lat_max = std::max(lat_max, x->p.y);
      const double dlon = GeographicLib::Math::AngDiff(lon_ref, x->p.x);
      dlon_min = std::min(dlon_min, dlon);
      dlon_max = std::max(dlon_max, dlon);
    }
    const double lat0 = (lat_min + lat_max) / 2.0;
    const double lon0 = GeographicLib::Math::AngNormalize(lon_ref + (dlon_min + dlon_max) / 2.0);
    const GeographicLib::AzimuthalEquidistant projection;
    for (const auto& x : read) {
      double east = 0.0, north = 0.0, azi = 0.0, rk = 0.0;
      projection.Forward(lat0, lon0, x->p.y, x->p.x, east, north, azi, rk);
      d.positions.push_back(Point{east, north});
    }
  }

  d.wind_speed = wind_speed;
  d.wind_direction = wind_angle_from_meteorological(wind_from);
  m.wind_speed = wind_speed;
  m.wind_from = wind_from;
  m.service_times = service;
  m.airspeeds = airspeed;

  const auto un = static_cast<std::size_t>(nodes);

  if (explicit_durations) {
    const json& durations = root["durations"];
    auto read_table = [&](const json& table, const std::string& p) {
      r.array(table, p);
      if (table.size() != un)
        r.fail(p, "wrong shape: " + std::to_string(table.size()) + " rows, expected " +
                      std::to_string(nodes) + " (tasks, then machine starts, then machine ends)");
      std::vector<int> flat(un * un);
      for (std::size_t i = 0; i < un; ++i) {
        const std::string pi = at_index(p, i);
        const json& row = r.array(table[i], pi);
        if (row.size() != un)
          r.fail(pi, "wrong shape: " + std::to_string(row.size()) + " columns, expected " +
                         std::to_string(nodes));
        for (std::size_t j = 0; j < un; ++j)
          flat[i * un + j] = static_cast<int>(
              r.integer(row[j], at_index(pi, j), 0, max_leg, "a duration", max_leg_why));
      }
      return flat;
    };
    const bool grouped = durations.is_array() && !durations.empty() && durations[0].is_object();
    check_mission_size(path, "$.durations", n, nm,
                       durations.is_object() ? nm
                       : grouped             ? static_cast<int>(std::min<std::size_t>(
                                       durations.size(), static_cast<std::size_t>(nm)))
                                             : 1);
    if (durations.is_object()) {
      std::map<std::string, std::size_t> by_id;
      for (std::size_t k = 0; k < m.machine_ids.size(); ++k) by_id[id_text(m.machine_ids[k])] = k;
      for (const auto& [key, value] : durations.items())
        if (!by_id.contains(key)) r.fail("$.durations." + key, "no machine has this id");
      d.legs.resize(static_cast<std::size_t>(nm));
      for (std::size_t k = 0; k < m.machine_ids.size(); ++k) {
        const std::string key = id_text(m.machine_ids[k]);
        if (!durations.contains(key))
          r.fail("$.durations", "no table for machine " + m.machine_ids[k].dump());
        d.legs[k] = read_table(durations[key], "$.durations." + key);
      }
    } else if (durations.is_array() && !durations.empty() && durations[0].is_object()) {
      // One table per group of machines that fly alike.
      std::map<std::string, std::size_t> by_id;
      for (std::size_t k = 0; k < m.machine_ids.size(); ++k) by_id[id_text(m.machine_ids[k])] = k;
      d.machine_table.assign(static_cast<std::size_t>(nm), -1);
      for (std::size_t g = 0; g < durations.size(); ++g) {
        const std::string pg = at_index("$.durations", g);
        const json& group = durations[g];
        r.object(group, pg, {"machines", "table"});
        const json& ids = r.array(r.required(group, pg, "machines"), pg + ".machines");
        if (ids.empty()) r.fail(pg + ".machines", "a table must be flown by some machine");
        for (std::size_t i = 0; i < ids.size(); ++i) {
          const std::string pi = at_index(pg + ".machines", i);
          if (!ids[i].is_string() && !ids[i].is_number())
            r.fail(pi, std::string("expected a machine id, got ") + type_name(ids[i]));
          const auto found = by_id.find(id_text(ids[i]));
          if (found == by_id.end()) r.fail(pi, "no machine has the id " + ids[i].dump());
          int& table = d.machine_table[found->second];
          if (table >= 0) r.fail(pi, "machine " + ids[i].dump() + " is in two groups");
          table = static_cast<int>(g);
        }
        d.legs.push_back(read_table(r.required(group, pg, "table"), pg + ".table"));
      }
      for (std::size_t k = 0; k < m.machine_ids.size(); ++k)
        if (d.machine_table[k] < 0)
          r.fail("$.durations", "no table for machine " + m.machine_ids[k].dump());
    } else if (durations.is_array()) {
      d.legs.push_back(read_table(durations, "$.durations"));
    } else {
      r.fail("$.durations", std::string("expected an array of rows or an object of tables by "
                                        "machine id, got ") +
                                type_name(durations));
    }
  } else {
    // One table per airspeed: machines that fly alike share it.
    std::vector<double> speeds;
    d.machine_table.resize(static_cast<std::size_t>(nm));
    for (int k = 0; k < nm; ++k) {
      const double a = airspeed[static_cast<std::size_t>(k)];
      auto found = std::find(speeds.begin(), speeds.end(), a);
      if (found == speeds.end()) found = speeds.insert(speeds.end(), a);
      d.machine_table[static_cast<std::size_t>(k)] =
          static_cast<int>(std::distance(speeds.begin(), found));
    }
    const int tables = static_cast<int>(speeds.size());
    check_mission_size(path, "$", n, nm, std::max(tables, 1));
    d.legs.assign(static_cast<std::size_t>(tables), std::vector<int>(un * un, 0));
    auto node_name = [&](int i) -> std::string {
      if (i < n) return "task " + m.task_ids[static_cast<std::size_t>(i)].dump();
      if (i < n + nm)
        return "the start of " + m.machine_ids[static_cast<std::size_t>(i - n)].dump();
      return "the end of " + m.machine_ids[static_cast<std::size_t>(i - n - nm)].dump();
    };
    for (int table = 0; table < tables; ++table) {
      std::vector<int>& legs = d.legs[static_cast<std::size_t>(table)];
      const double a = speeds[static_cast<std::size_t>(table)];
      auto flies = [&](int machine) {
        return d.machine_table[static_cast<std::size_t>(machine)] == table;
      };
      const int first = static_cast<int>(
          std::distance(d.machine_table.begin(),
                        std::find(d.machine_table.begin(), d.machine_table.end(), table)));
      const bool alone = std::count(d.machine_table.begin(), d.machine_table.end(), table) == 1;
      // Rows: the tasks and the starts a machine of this table can leave from;
      // columns: tasks and ends. Legs no route flies stay 0.
      for (int i = 0; i < n + nm; ++i) {
        const bool start = i >= n;
        if (start && !flies(i - n)) continue;
        for (int j = 0; j < nodes; ++j) {
          if (j >= n && j < n + nm) continue;                         // into a start node
          if (j >= n + nm && start && j - n - nm != i - n) continue;  // another machine's end
          if (j >= n + nm && !flies(j - n - nm)) continue;  // the end of another table's machine
          if (i == j) {
            legs[static_cast<std::size_t>(i) * un + static_cast<std::size_t>(j)] = static_cast<int>(
                std::min<long long>(service[static_cast<std::size_t>(i)], max_leg));
            continue;
          }
          const LegTravel leg =
              travel_time(d.positions[static_cast<std::size_t>(i)],
                          d.positions[static_cast<std::size_t>(j)], a, wind_speed, wind_from);
          const int machine = start ? i - n : (j >= n + nm ? j - n - nm : -1);
          const auto who = [&] {
            return machine >= 0 || alone
                       ? m.machine_ids[static_cast<std::size_t>(machine >= 0 ? machine : first)]
                             .dump()
                       : m.machine_ids[static_cast<std::size_t>(first)].dump() +
                             " (and every machine of the same airspeed)";
          };
          if (!leg.flyable) {
            std::ostringstream s;
            s << "machine " << who() << " cannot fly the leg from " << node_name(i) << " to "
              << node_name(j) << ": crosswind " << leg.crosswind << " m/s, airspeed " << a
              << " m/s";
            if (leg.crosswind < a) s << ", ground speed " << leg.ground_speed << " m/s";
            r.fail("$.wind", s.str());
          }
          const long long served = j < n ? service[static_cast<std::size_t>(j)] : 0;
          const double total = std::ceil(leg.seconds) + static_cast<double>(served);
          // Also false for NaN: positions so far apart that the leg's length
          // overflows leave no number to convert.
          if (!(total <= static_cast<double>(max_leg))) {
            std::ostringstream s;
            s << "machine " << who() << " cannot plan the leg from " << node_name(i) << " to "
              << node_name(j) << ": ";
            if (!std::isfinite(total))
              s << "its flight time is not a finite number (the positions are too far apart)";
            else
              s << "it lasts " << std::setprecision(15) << total << " s (" << std::ceil(leg.seconds)
                << " s of flight, " << served << " s of service), but " << max_leg_why << " s";
            r.fail("$", s.str());
          }
          legs[static_cast<std::size_t>(i) * un + static_cast<std::size_t>(j)] =
              static_cast<int>(total);
        }
      }
    }
  }

  if (const json* s = Reader::optional(root, "random_state")) {
    r.expect(*s, json::value_t::string, "a string", "$.random_state");
    if (!valid_random_state(s->get<std::string>()))
      r.fail("$.random_state", "not a state of the random generator");
    m.random_state = s->get<std::string>();
  }
  return m;
}

}  // namespace uav
