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

#include <algorithm>
#include <climits>
#include <cmath>

#include "mission/mission.hpp"
#include "mission/mission_internal.hpp"
#include "mission/mission_reading.hpp"

namespace uav {

using nlohmann::json;

// The first position read fixes the kind for all later ones read through the same object, and its
// path is kept for the message. Either of lat and lon selects the geographic form, so {"lat": 1,
// "x": 2} is refused for its key x, while an empty object is reported as lacking x.
PositionRead PositionReader::read(const json& v, const std::string& p) {
  r_.expect(v, json::value_t::object, "an object", p);
  PositionRead out{};
  if (v.contains("lat") || v.contains("lon")) {
    r_.object(v, p, {"lat", "lon"});
    // The reader takes only a lower bound, so -1e308 stands for "no real limit"; the two-sided
    // range is tested below with a message of its own.
    const double lat = r_.number(r_.required(v, p, "lat"), p + ".lat", -1e308, false, "latitude");
    const double lon = r_.number(r_.required(v, p, "lon"), p + ".lon", -1e308, false, "longitude");
    if (lat < -90.0 || lat > 90.0)
      r_.fail(p + ".lat", "latitude out of range [-90, 90]: " + v["lat"].dump());
    if (lon < -180.0 || lon > 180.0)
      r_.fail(p + ".lon", "longitude out of range [-180, 180]: " + v["lon"].dump());
    // Longitude goes first, as x, so that x points east in both kinds.
    out = {Coordinates::geographic, Point{lon, lat}};
  } else {
    r_.object(v, p, {"x", "y"});
    const double x = r_.number(r_.required(v, p, "x"), p + ".x", -1e308, false, "x");
    const double y = r_.number(r_.required(v, p, "y"), p + ".y", -1e308, false, "y");
    out = {Coordinates::local, Point{x, y}};
  }
  if (!kind_) {
    kind_ = out.kind;
    first_path_ = p;
  } else if (*kind_ != out.kind) {
    const auto name = [](Coordinates c) {
      return c == Coordinates::local ? "local {x, y}" : "geographic {lat, lon}";
    };
    r_.fail(p, std::string("mixed position kinds: ") + name(out.kind) + " here, " + name(*kind_) +
                   " at " + first_path_);
  }
  return out;
}

// Returns the id in its normal form, which the caller stores. seen_ lives across calls, so
// uniqueness holds until the caller clears it.
json IdReader::read(const json& item, const std::string& p, const char* what) {
  const json& id = r_.required(item, p, "id");
  if (!id.is_string() && !id.is_number())
    r_.fail(p + ".id", std::string("expected a string or a number, got ") + json_type_name(id));
  if (id.is_number_float() && !std::isfinite(id.get<double>()))
    r_.fail(p + ".id", "not a finite number");
  // 1.0 is the number 1: one id, one key in a table of durations per machine.
  json same = id;
  // Below 9e15 a double holds every whole number exactly (the limit is 2^53, about 9.007e15), so
  // the cast loses nothing: 2.0 becomes 2, while 2.5 and 1e16 stay as they are.
  if (id.is_number_float()) {
    const double x = id.get<double>();
    if (x == std::trunc(x) && std::abs(x) < 9e15) same = static_cast<long long>(x);
  }
  if (!seen_.insert(id_text(same)).second)
    r_.fail(p + ".id", std::string("duplicate ") + what + " id " + id.dump());
  return same;
}

namespace {

// The mission's name, its defaults (altitude, service time) and the wind,
// and the sizes that every later check uses.
void read_header(MissionReading& s) {
  // Must run before the other passes: they index by the counts set here and start from its
  // defaults. explicit_durations must already be set, since it decides whether a service time is
  // allowed.
  const JsonReader& r = s.r;
  const json& root = s.root;
  if (const json* name = JsonReader::optional(root, "name")) {
    r.expect(*name, json::value_t::string, "a string", "$.name");
    s.m.name = name->get<std::string>();
  }
  if (const json* a = JsonReader::optional(root, "altitude"))
    s.default_altitude = r.number(*a, "$.altitude", 0.0, true, "the altitude");

  // An empty task list passes, with n = 0; an empty machine list does not.
  const json& tasks = r.array(r.required(root, "$", "tasks"), "$.tasks");
  const json& machines = r.array(r.required(root, "$", "machines"), "$.machines");
  if (machines.empty()) r.fail("$.machines", "no machines: a mission needs at least one");
  // With both counts at most INT_MAX / 4, the node count n + 2 * nm stays below INT_MAX and the
  // casts to int are exact.
  if (tasks.size() > static_cast<std::size_t>(INT_MAX / 4) ||
      machines.size() > static_cast<std::size_t>(INT_MAX / 4))
    r.fail("$", "too many tasks or machines");
  s.n = static_cast<int>(tasks.size());
  s.nm = static_cast<int>(machines.size());
  s.m.data.nb_tasks = s.n;
  s.m.data.nb_machines = s.nm;
  // Nodes are the tasks, then the starts, then the ends: 3 tasks and 2 machines give 7 nodes, with
  // tasks 0-2, starts 3-4 and ends 5-6.
  s.nodes = s.n + 2 * s.nm;
  // Every leg, service time included, must fit an int.
  s.max_leg = max_leg_seconds();
  s.max_leg_why = max_leg_reason();

  if (const json* t = JsonReader::optional(root, "service_time")) {
    if (s.explicit_durations)
      r.fail("$.service_time", "service times are included in explicit durations");
    s.default_service =
        r.integer(*t, "$.service_time", 0, s.max_leg, "a service time (seconds)", s.max_leg_why);
  }
  if (const json* w = JsonReader::optional(root, "wind")) {
    r.object(*w, "$.wind", {"speed", "from"});
    s.wind_speed =
        r.number(r.required(*w, "$.wind", "speed"), "$.wind.speed", 0.0, false, "the wind speed");
    s.wind_from =
        r.number(r.required(*w, "$.wind", "from"), "$.wind.from", 0.0, false, "the wind direction");
    // number() checks only the minimum, so the upper bound is tested here; 0 and 360 are both
    // accepted.
    if (s.wind_from > 360.0) r.fail("$.wind.from", "the wind direction must be <= 360 degrees");
  }
  // One empty slot per node; a slot still empty after the reading passes means that no position
  // was given.
  s.read.resize(static_cast<std::size_t>(s.nodes));
}

// Called in file order, so that the id pushed here lands at index t, the task's node number.
void read_task(MissionReading& s, IdReader& ids, std::size_t t) {
  const JsonReader& r = s.r;
  const std::string p = at_index("$.tasks", t);
  // Indexing without a check is possible because read_header has required the array and n is its
  // size.
  const json& task = s.root["tasks"][t];
  r.object(task, p, {"id", "position", "service_time", "restricted"});
  s.m.task_ids.push_back(ids.read(task, p, "task"));
  if (const json* pos = JsonReader::optional(task, "position")) {
    // With explicit durations a missing position is no fault yet: the slot stays empty and
    // check_positions_and_capacity judges the whole set.
    s.read[t] = s.positions.read(*pos, p + ".position");
  } else if (!s.explicit_durations) {
    r.fail(p, "missing field \"position\"");
  }
  if (const json* st = JsonReader::optional(task, "service_time")) {
    if (s.explicit_durations)
      r.fail(p + ".service_time", "service times are included in explicit durations");
    // Replaces the mission's default for this task; 0 is allowed, so a task can opt out of a
    // non-zero default.
    s.service[t] = r.integer(*st, p + ".service_time", 0, s.max_leg, "a service time (seconds)",
                             s.max_leg_why);
  }
  if (const json* flag = JsonReader::optional(task, "restricted")) {
    r.expect(*flag, json::value_t::boolean, "true or false", p + ".restricted");
    if (flag->get<bool>()) {
      // The kind marks the task for the scenario, and the count is later compared with the fleet's
      // total limit.
      s.m.data.task_kind[t] = kRestrictedKind;
      ++s.restricted;
    }
  }
}

void read_tasks(MissionReading& s, IdReader& ids) {
  // Filled with the defaults first, since read_task writes only what a task states for itself.
  s.service.assign(static_cast<std::size_t>(s.n), s.default_service);
  s.m.data.task_kind.assign(static_cast<std::size_t>(s.n), kFreeKind);
  for (std::size_t t = 0; t < static_cast<std::size_t>(s.n); ++t) read_task(s, ids, t);
}

void read_machine(MissionReading& s, IdReader& ids, std::size_t k) {
  const JsonReader& r = s.r;
  ScenarioData& d = s.m.data;
  const std::string p = at_index("$.machines", k);
  const json& machine = s.root["machines"][k];
  r.object(machine, p,
           {"id", "start", "end", "airspeed", "altitude", "restricted_limit", "endurance",
            "turnaround", "base", "base_legs"});
  s.m.machine_ids.push_back(ids.read(machine, p, "machine"));
  // With 3 tasks and 2 machines, machine 1 starts at node 4 and ends at node 6.
  const std::size_t start = static_cast<std::size_t>(s.n) + k;
  const std::size_t end = start + static_cast<std::size_t>(s.nm);
  if (const json* st = JsonReader::optional(machine, "start")) {
    s.read[start] = s.positions.read(*st, p + ".start");
  } else if (!s.explicit_durations) {
    r.fail(p, "missing field \"start\"");
  }
  if (const json* e = JsonReader::optional(machine, "end")) {
    // Refusing an end without a start keeps a rule that check_positions_and_capacity relies on: an
    // end slot is empty only when its start slot is.
    if (!s.read[start]) r.fail(p + ".end", "an end position needs a start position");
    s.read[end] = s.positions.read(*e, p + ".end");
  } else {
    // A machine without an end returns to its start. With explicit durations this may copy an
    // empty slot, leaving both empty.
    s.read[end] = s.read[start];
  }
  if (const json* a = JsonReader::optional(machine, "airspeed")) {
    if (s.explicit_durations)
      r.fail(p + ".airspeed", "the airspeed makes no sense with explicit durations");
    // The minimum is open, so an airspeed of 0 is refused.
    s.airspeed[k] = r.number(*a, p + ".airspeed", 0.0, true, "the airspeed");
  } else if (!s.explicit_durations) {
    r.fail(p, "missing field \"airspeed\"");
  }
  if (const json* a = JsonReader::optional(machine, "altitude"))
    s.m.altitudes[k] = r.number(*a, p + ".altitude", 0.0, true, "the altitude");
  // Without this field the capacity stays 0, and the machine adds nothing to what the fleet can
  // take of the restricted tasks.
  if (const json* c = JsonReader::optional(machine, "restricted_limit")) {
    d.kind0_capacity[k] =
        static_cast<int>(r.integer(*c, p + ".restricted_limit", 0, INT_MAX, "a limit"));
    s.fleet_restricted += d.kind0_capacity[k];
  }
  read_machine_sorties(s, machine, p, k);
}

void read_machines(MissionReading& s, IdReader& ids) {
  ScenarioData& d = s.m.data;
  const auto nm = static_cast<std::size_t>(s.nm);
  // Every per-machine list gets its full length and default before the loop, because read_machine
  // assigns by index and skips fields that are absent.
  s.airspeed.assign(nm, 0.0);
  d.kind0_capacity.assign(nm, 0);
  d.second_capacity.assign(nm, 0);
  d.machine_limit.assign(nm, s.n);
  s.m.altitudes.assign(nm, s.default_altitude);
  s.endurance.assign(nm, std::nullopt);
  s.turnaround.assign(nm, 0);
  s.base.assign(nm, std::nullopt);
  s.base_legs.assign(nm, nullptr);
  for (std::size_t k = 0; k < nm; ++k) read_machine(s, ids, k);
}

// Positions: all or none (none only with explicit durations); and enough
// capacity for the restricted tasks.
void check_positions_and_capacity(const MissionReading& s) {
  const JsonReader& r = s.r;
  // Without explicit durations a missing position or start has already failed, so a partial set
  // can only come from a mission with explicit durations.
  const std::size_t given = static_cast<std::size_t>(
      std::count_if(s.read.begin(), s.read.end(), [](const auto& x) { return x.has_value(); }));
  if (given != 0 && given != s.read.size()) {
    for (std::size_t i = 0; i < s.read.size(); ++i) {
      if (s.read[i]) continue;
      // The first gap is always a task or a start, as an empty end has an empty start before it.
      // So i - n is a valid machine index here.
      const bool is_task = i < static_cast<std::size_t>(s.n);
      const std::string p = is_task ? at_index("$.tasks", i)
                                    : at_index("$.machines", i - static_cast<std::size_t>(s.n));
      r.fail(p, std::string("missing field \"") + (is_task ? "position" : "start") +
                    "\" (positions are given for all or for none)");
    }
  }
  // Compares totals only: 3 restricted tasks against limits of 1 and 1 are refused, against 2 and
  // 1 they pass.
  if (s.restricted > s.fleet_restricted) {
    r.fail("$.tasks", "infeasible: " + std::to_string(s.restricted) +
                          " restricted tasks, but the machines' restricted_limit add up to " +
                          std::to_string(s.fleet_restricted));
  }
}

// The state is kept as text once it has proved restorable; without the field, random_state stays
// unset.
void read_random_state(MissionReading& s) {
  if (const json* state = JsonReader::optional(s.root, "random_state")) {
    s.r.expect(*state, json::value_t::string, "a string", "$.random_state");
    if (!valid_random_state(state->get<std::string>()))
      s.r.fail("$.random_state", "not a state of the random generator");
    s.m.random_state = state->get<std::string>();
  }
}

}  // namespace

Mission parse_mission_json(const std::string& path, const std::string& text) {
  // The reader holds a reference to path, not a copy, so path must outlive it.
  const JsonReader r{path};
  const json root = parse_json_document(r, text);
  r.object(root, "$",
           {"name", "service_time", "altitude", "wind", "tasks", "machines", "durations",
            "random_state"});
  MissionReading s(r, root);
  // The presence of the key alone decides, before its content is checked; the passes below then
  // refuse service times and airspeeds.
  s.explicit_durations = root.contains("durations");
  s.m.file = path;
  s.m.format = "mission";

  read_header(s);
  IdReader ids(r);
  read_tasks(s, ids);
  // Clearing between the two lists lets a task and a machine bear the same id, while duplicates
  // within a list are still refused.
  ids.clear();
  read_machines(s, ids);
  check_positions_and_capacity(s);
  // Has to come before compute_legs, which takes its points from data.positions.
  place_positions(s);

  ScenarioData& d = s.m.data;
  d.wind_speed = s.wind_speed;
  // The scenario wants the direction the wind blows towards: a wind from 270 degrees (west) points
  // along the x axis, east. The mission keeps the degrees as given.
  d.wind_direction = wind_angle_from_meteorological(s.wind_from);
  s.m.wind_speed = s.wind_speed;
  s.m.wind_from = s.wind_from;
  s.m.service_times = s.service;
  s.m.airspeeds = s.airspeed;

  // The computed legs add service times to flight times; a table from the file already includes
  // them.
  if (s.explicit_durations)
    read_explicit_durations(s);
  else
    compute_legs(s);
  build_sorties(s);
  read_random_state(s);
  // s.m is a member, not a local variable, so without the explicit move the whole mission, leg
  // tables included, would be copied.
  return std::move(s.m);
}

}  // namespace uav
