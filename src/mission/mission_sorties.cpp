// Machines with an endurance in a mission: "endurance" (seconds of one
// sortie), "turnaround" (seconds on the ground between two) and "base"
// (where it lands between sorties; its start when not given), and the
// refusal of what no sortie can fly.

#include <algorithm>

#include "mission/mission_reading.hpp"
#include "sorties/sortie_feasibility.hpp"

namespace uav {

using nlohmann::json;

void read_machine_sorties(MissionReading& s, const json& machine, const std::string& p,
                          std::size_t k) {
  const JsonReader& r = s.r;
  const long long limit = max_sortie_seconds(s.nodes);
  const std::string why = max_sortie_reason(s.nodes);
  if (const json* e = JsonReader::optional(machine, "endurance"))
    s.endurance[k] = r.integer(*e, p + ".endurance", 1, limit, "an endurance (seconds)", why);
  if (const json* t = JsonReader::optional(machine, "turnaround")) {
    if (!s.endurance[k])
      r.fail(p + ".turnaround", "a turnaround needs an endurance (\"endurance\" of the machine)");
    s.turnaround[k] = r.integer(*t, p + ".turnaround", 0, limit, "a turnaround (seconds)", why);
  }
  if (const json* legs = JsonReader::optional(machine, "base_legs")) {
    if (!s.endurance[k])
      r.fail(p + ".base_legs", "base legs need an endurance (\"endurance\" of the machine)");
    if (!s.explicit_durations)
      r.fail(p + ".base_legs",
             "base legs are given with explicit durations only; with positions and airspeeds "
             "they are flown from \"base\"");
    s.base_legs[k] = legs;
  }
  if (const json* b = JsonReader::optional(machine, "base")) {
    if (!s.endurance[k])
      r.fail(p + ".base", "a base needs an endurance (\"endurance\" of the machine)");
    if (s.explicit_durations && s.base_legs[k] == nullptr)
      r.fail(p + ".base",
             "a base needs positions and airspeeds to compute its legs; with explicit durations "
             "the base is the start (its row and column of the table), or its legs are given "
             "in \"base_legs\"");
    s.base[k] = s.positions.read(*b, p + ".base");
  }
}

namespace {

// With explicit durations the legs back to a machine's start are its column
// of the table, which no route without an endurance flies: a table exported
// from a mission leaves them 0. All 0 while the legs out of the start are not
// is such a table, not a base beside every task.
void check_legs_to_start(const MissionReading& s, const std::vector<int>& legs, std::size_t k) {
  const auto un = static_cast<std::size_t>(s.nodes);
  const std::size_t start = static_cast<std::size_t>(s.n) + k;
  bool back = false, out = false;
  for (std::size_t t = 0; t < static_cast<std::size_t>(s.n); ++t) {
    back = back || legs[t * un + start] != 0;
    out = out || legs[start * un + t] != 0;
  }
  if (out && !back)
    s.r.fail(at_index("$.machines", k) + ".endurance",
             "with explicit durations the legs back to the base, the start, are the start's "
             "column of the table (column " +
                 std::to_string(start) +
                 "), and they are all 0 while the legs out of it are not: give them, or no "
                 "endurance");
}

// With explicit durations, an own base's legs as given: {"from": [a leg from
// the base to each task, its service time included], "to": [a leg from each
// task to the base], "from_start": the leg from the start to the base,
// "to_end": the leg from the base to the end}; and its position, for the
// pictures and the map files, when the mission has positions.
void read_base_legs(const MissionReading& s, std::size_t k, MachineSorties& ms) {
  const JsonReader& r = s.r;
  const std::string p = at_index("$.machines", k) + ".base_legs";
  const json& legs = *s.base_legs[k];
  r.object(legs, p, {"from", "to", "from_start", "to_end"});
  const auto leg = [&](const json& v, const std::string& at) {
    return static_cast<int>(r.integer(v, at, 0, s.max_leg, "a duration", s.max_leg_why));
  };
  const auto per_task = [&](const char* key) {
    const std::string pk = p + "." + key;
    const json& list = r.array(r.required(legs, p, key), pk);
    if (list.size() != static_cast<std::size_t>(s.n))
      r.fail(pk, "wrong length: " + std::to_string(list.size()) + " legs, expected one per task (" +
                     std::to_string(s.n) + ")");
    std::vector<int> out(list.size());
    for (std::size_t t = 0; t < list.size(); ++t) out[t] = leg(list[t], at_index(pk, t));
    return out;
  };
  ms.own_base = true;
  ms.from_base = per_task("from");
  ms.to_base = per_task("to");
  ms.start_to_base = leg(r.required(legs, p, "from_start"), p + ".from_start");
  ms.base_to_end = leg(r.required(legs, p, "to_end"), p + ".to_end");
  const bool positions = !s.read.empty() && s.read.front().has_value();
  if (positions && !s.base[k])
    r.fail(at_index("$.machines", k),
           "missing field \"base\": where the base lies, as the other positions are given");
  if (!positions && s.base[k])
    r.fail(at_index("$.machines", k) + ".base",
           "a base position needs the positions of the tasks and machines");
}

}  // namespace

void build_sorties(MissionReading& s) {
  const auto nm = static_cast<std::size_t>(s.nm);
  if (std::none_of(s.endurance.begin(), s.endurance.end(),
                   [](const auto& e) { return e.has_value(); }))
    return;
  const ScenarioData& d = s.m.data;
  const auto un = static_cast<std::size_t>(s.nodes);
  s.m.sorties.machines.resize(nm);
  for (std::size_t k = 0; k < nm; ++k) {
    if (!s.endurance[k]) continue;
    MachineSorties ms;
    ms.endurance = static_cast<int>(*s.endurance[k]);
    ms.turnaround = static_cast<int>(s.turnaround[k]);
    const std::size_t start = static_cast<std::size_t>(s.n) + k;
    if (s.base_legs[k] != nullptr) {
      read_base_legs(s, k, ms);
    } else if (s.base[k] && s.base[k]->p != s.read[start]->p) {
      fly_base_legs(s, static_cast<int>(k), *s.m.bases[k], ms);
    } else {
      if (!s.explicit_durations) fly_legs_to_start(s, static_cast<int>(k));
      const std::size_t table = d.machine_table.empty()
                                    ? (d.legs.size() == 1 ? 0 : k)
                                    : static_cast<std::size_t>(d.machine_table[k]);
      if (s.explicit_durations) check_legs_to_start(s, d.legs[table], k);
      ms.base_to_end = d.legs[table][start * un + start + nm];
    }
    s.m.sorties.machines[k] = std::move(ms);
  }
}

void check_mission_sorties(const Mission& mission, const Scenario& sc) {
  const std::optional<SortieRefusal> refusal = find_sortie_refusal(sc, mission.sorties);
  if (!refusal) return;
  const auto task = [&](int t) { return mission.task_ids[static_cast<std::size_t>(t)].dump(); };
  const auto machine = [&](int k) {
    return mission.machine_ids[static_cast<std::size_t>(k)].dump();
  };
  std::string place = "--endurance";
  if (mission.format == "mission")
    place = refusal->task ? at_index("$.tasks", static_cast<std::size_t>(*refusal->task))
                          : at_index("$.machines", static_cast<std::size_t>(refusal->machine));
  throw InputError(mission.file, place, describe(*refusal, task, machine));
}

}  // namespace uav
