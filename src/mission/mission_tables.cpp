// Explicit leg durations of a mission: one table shared by the machines, one
// table per machine id, or one table per group of machines that fly alike.

#include <algorithm>
#include <map>

#include "mission/mission_internal.hpp"
#include "mission/mission_reading.hpp"

namespace uav {

namespace {

using nlohmann::json;

// One N x N table of whole seconds, row-major.
std::vector<int> read_table(const MissionReading& s, const json& table, const std::string& p) {
  // The table goes into one flat vector with cell (i, j) at i * un + j. With 3 tasks and 2
  // machines there are 3 + 2 + 2 = 7 nodes, so 49 cells, and cell (2, 5) sits at 2 * 7 + 5 = 19.
  const JsonReader& r = s.r;
  const auto un = static_cast<std::size_t>(s.nodes);
  r.array(table, p);
  // The row count is compared before flat is allocated, so a table of the wrong height fails
  // without reserving un * un cells.
  if (table.size() != un)
    r.fail(p, "wrong shape: " + std::to_string(table.size()) + " rows, expected " +
                  std::to_string(s.nodes) + " (tasks, then machine starts, then machine ends)");
  std::vector<int> flat(un * un);
  for (std::size_t i = 0; i < un; ++i) {
    const std::string pi = at_index(p, i);
    const json& row = r.array(table[i], pi);
    // Each row is measured on its own, since JSON allows ragged rows; without this row[j] could
    // run past a short one.
    if (row.size() != un)
      r.fail(pi, "wrong shape: " + std::to_string(row.size()) + " columns, expected " +
                     std::to_string(s.nodes));
    for (std::size_t j = 0; j < un; ++j)
      flat[i * un + j] = static_cast<int>(
          r.integer(row[j], at_index(pi, j), 0, s.max_leg, "a duration", s.max_leg_why));
  }
  return flat;
}

// Gives each id's text the machine's index k, the position that machine_table, and legs in the
// one-table-per-machine form, are addressed by.
std::map<std::string, std::size_t> machines_by_id(const Mission& m) {
  std::map<std::string, std::size_t> by_id;
  for (std::size_t k = 0; k < m.machine_ids.size(); ++k) by_id[id_text(m.machine_ids[k])] = k;
  return by_id;
}

// {"id": table, ...}: a table per machine.
void read_tables_by_machine(MissionReading& s, const json& durations) {
  const JsonReader& r = s.r;
  Mission& m = s.m;
  const std::map<std::string, std::size_t> by_id = machines_by_id(m);
  // Unknown keys are looked for first, so a misspelled id is reported by its own name and not as a
  // missing table for the machine it was meant for.
  for (const auto& [key, value] : durations.items())
    if (!by_id.contains(key)) r.fail("$.durations." + key, "no machine has this id");
  // One slot per machine in the order of machine_ids, whatever the order of the keys in the JSON
  // object.
  m.data.legs.resize(static_cast<std::size_t>(s.nm));
  for (std::size_t k = 0; k < m.machine_ids.size(); ++k) {
    const std::string key = id_text(m.machine_ids[k]);
    if (!durations.contains(key))
      r.fail("$.durations", "no table for machine " + m.machine_ids[k].dump());
    m.data.legs[k] = read_table(s, durations[key], "$.durations." + key);
  }
}

// [{"machines": [ids], "table": rows}, ...]: one table per group of machines
// that fly alike.
void read_tables_by_group(MissionReading& s, const json& durations) {
  const JsonReader& r = s.r;
  Mission& m = s.m;
  ScenarioData& d = m.data;
  const std::map<std::string, std::size_t> by_id = machines_by_id(m);
  // -1 means no group yet. The duplicate test below and the completeness test after the loop both
  // rely on it.
  d.machine_table.assign(static_cast<std::size_t>(s.nm), -1);
  for (std::size_t g = 0; g < durations.size(); ++g) {
    const std::string pg = at_index("$.durations", g);
    const json& group = durations[g];
    r.object(group, pg, {"machines", "table"});
    const json& ids = r.array(r.required(group, pg, "machines"), pg + ".machines");
    if (ids.empty()) r.fail(pg + ".machines", "a table must be flown by some machine");
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const std::string pi = at_index(pg + ".machines", i);
      if (!ids[i].is_string() && !ids[i].is_number())
        r.fail(pi, std::string("expected a machine id, got ") + json_type_name(ids[i]));
      const auto found = by_id.find(id_text(ids[i]));
      if (found == by_id.end()) r.fail(pi, "no machine has the id " + ids[i].dump());
      // A reference to the machine's slot, so the test and the assignment act on the same entry.
      // An id repeated within one group is stopped too, because its first mention has already set
      // the slot.
      int& table = d.machine_table[found->second];
      if (table >= 0) r.fail(pi, "machine " + ids[i].dump() + " is in two groups");
      table = static_cast<int>(g);
    }
    // One table is pushed per group, in order, so legs[g] is the table that the value g in
    // machine_table points to. Groups [A, C] and [B] over machines A, B, C give machine_table {0,
    // 1, 0} and two tables.
    d.legs.push_back(read_table(s, r.required(group, pg, "table"), pg + ".table"));
  }
  for (std::size_t k = 0; k < m.machine_ids.size(); ++k)
    if (d.machine_table[k] < 0)
      r.fail("$.durations", "no table for machine " + m.machine_ids[k].dump());
}

}  // namespace

void read_explicit_durations(MissionReading& s) {
  const JsonReader& r = s.r;
  const json& durations = s.root["durations"];
  // Only the first element decides: an object means groups, anything else means the rows of one
  // shared table. The empty test must come before durations[0].
  const bool grouped = durations.is_array() && !durations.empty() && durations[0].is_object();
  // The size is checked before any table is read. The last argument is the number of tables;
  // groups are capped at the machine count because every group needs a machine of its own, so 5
  // groups for 3 machines count as 3.
  check_mission_size(r.file, "$.durations", s.n, s.nm,
                     durations.is_object() ? s.nm
                     : grouped             ? static_cast<int>(std::min<std::size_t>(
                                     durations.size(), static_cast<std::size_t>(s.nm)))
                                           : 1);
  if (durations.is_object()) {
    read_tables_by_machine(s, durations);
  } else if (grouped) {
    read_tables_by_group(s, durations);
  } else if (durations.is_array()) {
    s.m.data.legs.push_back(read_table(s, durations, "$.durations"));
  } else {
    r.fail("$.durations", std::string("expected an array of rows or an object of tables by "
                                      "machine id, got ") +
                              json_type_name(durations));
  }
}

}  // namespace uav
