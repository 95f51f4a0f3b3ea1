#pragma once
// The steps of reading a mission file (parse_mission_json) and what they
// share: the document, the sizes, and what has been read so far.

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mission/json_reader.hpp"
#include "mission/mission.hpp"

namespace uav {

struct PositionRead {
  Coordinates kind;
  Point p;  // x, y in metres or lon, lat in degrees
};

// Positions: one kind per file, fixed by the first one read.
class PositionReader {
 public:
  explicit PositionReader(const JsonReader& r) : r_(r) {}
  PositionRead read(const nlohmann::json& v, const std::string& path);
  // The kind of the first position read, none before.
  std::optional<Coordinates> kind() const { return kind_; }

 private:
  const JsonReader& r_;
  std::optional<Coordinates> kind_;
  std::string first_path_;
};

// Ids: unique among the tasks, then among the machines (clear() between).
class IdReader {
 public:
  explicit IdReader(const JsonReader& r) : r_(r) {}
  // The id of item at path, as a number when it is a whole number however
  // written (1.0 is the machine 1).
  nlohmann::json read(const nlohmann::json& item, const std::string& path, const char* what);
  void clear() { seen_.clear(); }

 private:
  const JsonReader& r_;
  std::set<std::string> seen_;
};

struct MissionReading {
  MissionReading(const JsonReader& reader, const nlohmann::json& document)
      : r(reader), root(document), positions(reader) {}

  const JsonReader& r;
  const nlohmann::json& root;
  bool explicit_durations = false;
  // Tasks, machines and nodes (the tasks, then a start and an end per machine).
  int n = 0;
  int nm = 0;
  int nodes = 0;
  // The longest leg, and why, for messages.
  long long max_leg = 0;
  std::string max_leg_why;
  long long default_service = 0;
  double default_altitude = kDefaultAltitude;
  double wind_speed = 0.0;
  double wind_from = 0.0;
  PositionReader positions;
  // One per node, as read.
  std::vector<std::optional<PositionRead>> read;
  // One per task; one per machine.
  std::vector<long long> service;
  std::vector<double> airspeed;
  // One per machine: its endurance (none without), turnaround and own base.
  std::vector<std::optional<long long>> endurance;
  std::vector<long long> turnaround;
  std::vector<std::optional<PositionRead>> base;
  // With explicit durations: a machine's "base_legs" as read (null without).
  std::vector<const nlohmann::json*> base_legs;
  long long restricted = 0;
  long long fleet_restricted = 0;
  Mission m;
};

// The positions read, put on the plane of d.positions (geographic ones by an
// azimuthal equidistant projection centred on the mission), or none; sets
// m.coordinates (and m.lon_lat).
void place_positions(MissionReading& s);

// The tables of "durations": one, one per machine id, or one per group.
void read_explicit_durations(MissionReading& s);

// The legs of every table from the positions, the airspeeds, the service
// times and the wind.
void compute_legs(MissionReading& s);

// A machine's "endurance", "turnaround" and "base".
void read_machine_sorties(MissionReading& s, const nlohmann::json& machine, const std::string& path,
                          std::size_t k);

// m.sorties from what read_machine_sorties read, once the legs are there.
void build_sorties(MissionReading& s);

// Machine k's legs to and from its own base (s.m.data.positions[base] on
// the plane), by the wind triangle at its airspeed: into ms.
void fly_base_legs(const MissionReading& s, int k, Point base, MachineSorties& ms);

// The legs from every task back to machine k's start, into the start's
// column of its table (the legs to its base when the base is its start).
void fly_legs_to_start(MissionReading& s, int k);

}  // namespace uav
