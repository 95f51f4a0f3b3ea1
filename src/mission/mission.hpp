#pragma once
// Missions read from files: a mission in JSON (a real fleet, its tasks and the
// wind, or explicit leg durations) or a TSPLIB instance (.tsp, .atsp) planned
// by a fleet that starts and ends at the depot. Both become a ScenarioData
// with the file's own ids beside it; the kind of file is told by its content.
//
// Every fault of the input is reported by InputError, whose message names the
// file, the place (a JSON path such as $.tasks[3].position.lat, or a TSPLIB
// line) and the reason. Nothing is planned from a file that fails a check.

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "scenario/scenario.hpp"
#include "scenario/scenario_data.hpp"
#include "sorties/sortie_data.hpp"

namespace uav {

class InputError : public std::runtime_error {
 public:
  InputError(const std::string& file, const std::string& place, const std::string& reason)
      : std::runtime_error(file + (place.empty() ? "" : ": " + place) + ": " + reason) {}
};

// How the positions of a mission were given.
enum class Coordinates {
  local,       // metres {x, y}, x east, y north
  geographic,  // WGS84 {lat, lon}, put on a local plane around the mission
  drawing,     // for drawing only (explicit durations, TSPLIB coordinates)
  none,        // no positions at all
};

// Flight altitude, metres above the take-off point, of a machine whose
// mission gives none: low enough for the usual limits on small unmanned
// aircraft (120 m), high enough to clear trees and buildings of a few floors.
inline constexpr double kDefaultAltitude = 50.0;

struct Mission {
  std::string file;
  // "mission" or "tsplib".
  std::string format;
  // The mission's "name" (TSPLIB: NAME), empty when it has none.
  std::string name;
  ScenarioData data;
  // The file's own ids, numbers or strings as written: one per task, one per
  // machine, in node order.
  std::vector<nlohmann::json> task_ids;
  std::vector<nlohmann::json> machine_ids;
  Coordinates coordinates = Coordinates::none;
  // Geographic missions: the positions as read, one per node (x = longitude,
  // y = latitude, degrees), beside their projection in data.positions.
  std::vector<Point> lon_lat;
  // Missions: each task's service time in seconds as given (0 when the
  // durations are explicit: they include it), each machine's airspeed (0
  // with explicit durations) and flight altitude in metres above take-off.
  std::vector<long long> service_times;
  std::vector<double> airspeeds;
  std::vector<double> altitudes;
  // Machines with an endurance: how long a sortie may last, the turnaround
  // between two, the legs to and from the base (empty when no machine has an
  // endurance).
  FleetSorties sorties;
  // Each machine's own base as read, on the plane of data.positions and (for
  // geographic missions) as longitude, latitude; none when it lands at its
  // start between sorties.
  std::vector<std::optional<Point>> bases;
  std::vector<std::optional<Point>> base_lon_lat;
  // The wind as given: speed in m/s, direction it blows from in degrees.
  double wind_speed = 0.0;
  double wind_from = 0.0;
  // Where the random generator stood when the mission was exported from a
  // generated scenario (std::mt19937's text form); the search goes on from it.
  std::optional<std::string> random_state;
  // What the durations are, for the outputs: "seconds" for missions;
  // for TSPLIB, the distance convention and the precision factor.
  std::string durations_unit = "seconds";
  long precision = 1;
};

// Reads a mission or a TSPLIB file, told apart by the content. machines and
// precision are for TSPLIB files (machines is required there); a mission file
// with either of them set is refused, as they would be silently ignored.
Mission load_mission(const std::string& path, std::optional<int> machines,
                     std::optional<long> precision);

// The same from text already read (path only names it in messages).
Mission parse_mission_json(const std::string& path, const std::string& text);
Mission parse_tsplib(const std::string& path, const std::string& text, int machines,
                     long precision);

// Refuses, before any search, a machine that cannot fly from its start to its
// end within its endurance, or a task that no machine allowed to take it can
// fly within its endurance (naming the task, the best machine and the
// endurance it would need). sc is the scenario of mission.data.
void check_mission_sorties(const Mission& mission, const Scenario& sc);

// Ground speed and time on a leg under wind, by the wind triangle: a machine
// flying at airspeed a (m/s) holds the track from p to q against a wind of
// wind_speed (m/s) blowing from wind_from (degrees clockwise from north); it
// makes good gs = w_along + sqrt(a^2 - w_cross^2). Positions are metres, x
// east and y north.
struct LegTravel {
  bool flyable = true;   // false when w_cross >= a or gs <= 0
  double seconds = 0.0;  // travel time when flyable (0 for a leg of length 0)
  double crosswind = 0.0;
  double ground_speed = 0.0;
};
LegTravel travel_time(Point p, Point q, double airspeed, double wind_speed,
                      double wind_from) noexcept;

// The wind's direction as the scenario holds it for drawing (the angle, in
// radians counter-clockwise from the x axis, towards which the wind blows),
// from the meteorological direction it blows from, in degrees; and back.
double wind_angle_from_meteorological(double from_degrees) noexcept;
double meteorological_from_wind_angle(double angle_radians) noexcept;

}  // namespace uav
