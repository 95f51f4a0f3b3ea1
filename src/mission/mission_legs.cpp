// Legs of a mission from its positions: the wind triangle's travel time,
// rounded up to the second, plus the service time of the task reached. One
// table per airspeed: machines that fly alike share it.

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "mission/mission_internal.hpp"
#include "mission/mission_reading.hpp"

namespace uav {

namespace {

// Who flies a leg and between what, for messages.
struct LegNames {
  std::string machine;
  std::string from;
  std::string to;
};

// The leg from p to q at the airspeed plus the service time at q, refused
// when it cannot be flown or lasts more than the longest leg. names() gives
// the names for the message, made only then.
template <class Names>
int checked_leg(const MissionReading& s, Point p, Point q, double airspeed, long long served,
                const Names& names) {
  const LegTravel travel = travel_time(p, q, airspeed, s.wind_speed, s.wind_from);
  if (!travel.flyable) {
    const LegNames n = names();
    std::ostringstream m;
    m << "machine " << n.machine << " cannot fly the leg from " << n.from << " to " << n.to
      << ": crosswind " << travel.crosswind << " m/s, airspeed " << airspeed << " m/s";
    if (travel.crosswind < airspeed) m << ", ground speed " << travel.ground_speed << " m/s";
    s.r.fail("$.wind", m.str());
  }
  const double total = std::ceil(travel.seconds) + static_cast<double>(served);
  // Also false for NaN: positions so far apart that the leg's length
  // overflows leave no number to convert.
  if (!(total <= static_cast<double>(s.max_leg))) {
    const LegNames n = names();
    std::ostringstream m;
    m << "machine " << n.machine << " cannot plan the leg from " << n.from << " to " << n.to
      << ": ";
    if (!std::isfinite(total))
      m << "its flight time is not a finite number (the positions are too far apart)";
    else
      m << "it lasts " << std::setprecision(15) << total << " s (" << std::ceil(travel.seconds)
        << " s of flight, " << served << " s of service), but " << s.max_leg_why << " s";
    s.r.fail("$", m.str());
  }
  return static_cast<int>(total);
}

// What is known of one table while its legs are computed.
class TableLegs {
 public:
  TableLegs(const MissionReading& s, int table, double airspeed)
      : s_(s), table_(table), airspeed_(airspeed) {
    const std::vector<int>& which = s.m.data.machine_table;
    first_ = static_cast<int>(
        std::distance(which.begin(), std::find(which.begin(), which.end(), table)));
    alone_ = std::count(which.begin(), which.end(), table) == 1;
  }

  bool flies(int machine) const {
    return s_.m.data.machine_table[static_cast<std::size_t>(machine)] == table_;
  }

  // Rows: the tasks and the starts a machine of this table can leave from;
  // columns: tasks and ends. Legs no route flies stay 0.
  void fill(std::vector<int>& legs) const {
    const NodeNumbering nodes{s_.n, s_.nm};
    const auto un = static_cast<std::size_t>(s_.nodes);
    for (int i = 0; i < nodes.end(0); ++i) {
      const bool start = nodes.is_start(i);
      if (start && !flies(nodes.machine_of(i))) continue;
      for (int j = 0; j < s_.nodes; ++j) {
        if (nodes.is_start(j)) continue;  // into a start node
        if (nodes.is_end(j) && start && nodes.machine_of(j) != nodes.machine_of(i))
          continue;                                                    // another machine's end
        if (nodes.is_end(j) && !flies(nodes.machine_of(j))) continue;  // another table's machine
        legs[static_cast<std::size_t>(i) * un + static_cast<std::size_t>(j)] = leg(i, j);
      }
    }
  }

 private:
  std::string node_name(int i) const {
    const Mission& m = s_.m;
    const NodeNumbering nodes{s_.n, s_.nm};
    if (nodes.is_task(i)) return "task " + m.task_ids[static_cast<std::size_t>(i)].dump();
    const std::string id = m.machine_ids[static_cast<std::size_t>(nodes.machine_of(i))].dump();
    return (nodes.is_start(i) ? "the start of " : "the end of ") + id;
  }

  // The machine a leg from i to j is named by in messages.
  std::string who(int i, int j) const {
    const NodeNumbering nodes{s_.n, s_.nm};
    const int machine =
        nodes.is_start(i) ? nodes.machine_of(i) : (nodes.is_end(j) ? nodes.machine_of(j) : -1);
    const auto& ids = s_.m.machine_ids;
    if (machine >= 0 || alone_)
      return ids[static_cast<std::size_t>(machine >= 0 ? machine : first_)].dump();
    return ids[static_cast<std::size_t>(first_)].dump() +
           " (and every machine of the same airspeed)";
  }

  int leg(int i, int j) const {
    if (i == j)
      return static_cast<int>(
          std::min<long long>(s_.service[static_cast<std::size_t>(i)], s_.max_leg));
    const std::vector<Point>& positions = s_.m.data.positions;
    const long long served = j < s_.n ? s_.service[static_cast<std::size_t>(j)] : 0;
    return checked_leg(s_, positions[static_cast<std::size_t>(i)],
                       positions[static_cast<std::size_t>(j)], airspeed_, served, [&] {
                         return LegNames{who(i, j), node_name(i), node_name(j)};
                       });
  }

  const MissionReading& s_;
  int table_;
  double airspeed_;
  int first_ = 0;      // the first machine of this table
  bool alone_ = true;  // no other machine flies it
};

// The distinct airspeeds in the order of the machines, and which one each
// machine flies.
std::vector<double> tables_by_airspeed(MissionReading& s) {
  std::vector<double> speeds;
  std::vector<int>& which = s.m.data.machine_table;
  which.resize(static_cast<std::size_t>(s.nm));
  for (int k = 0; k < s.nm; ++k) {
    const double a = s.airspeed[static_cast<std::size_t>(k)];
    auto found = std::find(speeds.begin(), speeds.end(), a);
    if (found == speeds.end()) found = speeds.insert(speeds.end(), a);
    which[static_cast<std::size_t>(k)] = static_cast<int>(std::distance(speeds.begin(), found));
  }
  return speeds;
}

}  // namespace

void compute_legs(MissionReading& s) {
  const std::vector<double> speeds = tables_by_airspeed(s);
  const int tables = static_cast<int>(speeds.size());
  check_mission_size(s.r.file, "$", s.n, s.nm, std::max(tables, 1));
  const auto un = static_cast<std::size_t>(s.nodes);
  s.m.data.legs.assign(static_cast<std::size_t>(tables), std::vector<int>(un * un, 0));
  for (int table = 0; table < tables; ++table)
    TableLegs(s, table, speeds[static_cast<std::size_t>(table)])
        .fill(s.m.data.legs[static_cast<std::size_t>(table)]);
}

void fly_base_legs(const MissionReading& s, int k, Point base, MachineSorties& ms) {
  const auto uk = static_cast<std::size_t>(k);
  const double a = s.airspeed[uk];
  const std::vector<Point>& positions = s.m.data.positions;
  const std::string machine = s.m.machine_ids[uk].dump();
  const auto task_name = [&](int t) {
    return "task " + s.m.task_ids[static_cast<std::size_t>(t)].dump();
  };
  ms.own_base = true;
  ms.from_base.resize(static_cast<std::size_t>(s.n));
  ms.to_base.resize(static_cast<std::size_t>(s.n));
  for (int t = 0; t < s.n; ++t) {
    const auto ut = static_cast<std::size_t>(t);
    ms.from_base[ut] = checked_leg(s, base, positions[ut], a, s.service[ut], [&] {
      return LegNames{machine, "its base", task_name(t)};
    });
    ms.to_base[ut] = checked_leg(s, positions[ut], base, a, 0, [&] {
      return LegNames{machine, task_name(t), "its base"};
    });
  }
  const std::size_t start = static_cast<std::size_t>(s.n) + uk;
  const std::size_t end = start + static_cast<std::size_t>(s.nm);
  ms.start_to_base = checked_leg(s, positions[start], base, a, 0, [&] {
    return LegNames{machine, "its start", "its base"};
  });
  ms.base_to_end = checked_leg(s, base, positions[end], a, 0, [&] {
    return LegNames{machine, "its base", "its end"};
  });
}

void fly_legs_to_start(MissionReading& s, int k) {
  const auto uk = static_cast<std::size_t>(k);
  const std::size_t start = static_cast<std::size_t>(s.n) + uk;
  const auto un = static_cast<std::size_t>(s.nodes);
  std::vector<int>& legs = s.m.data.legs[static_cast<std::size_t>(s.m.data.machine_table[uk])];
  const std::vector<Point>& positions = s.m.data.positions;
  for (int t = 0; t < s.n; ++t) {
    const auto ut = static_cast<std::size_t>(t);
    legs[ut * un + start] = checked_leg(s, positions[ut], positions[start], s.airspeed[uk], 0, [&] {
      return LegNames{s.m.machine_ids[uk].dump(), "task " + s.m.task_ids[ut].dump(),
                      "the start of " + s.m.machine_ids[uk].dump()};
    });
  }
}

}  // namespace uav
