/*
 * Turns positions and a wind into whole-second leg durations, and draws random scenarios. Drawing
 * fills a ScenarioData without legs and passes it to from_data, which calls back into build_matrix
 * once numbering, positions and wind are in place.
 */
#include "scenario/generator.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

#include "scenario/scenario.hpp"

namespace uav {

double distance(Point p, Point q) noexcept {
  const double dx = 4.0 * p.x - 4.0 * q.x;
  const double dy = 4.0 * p.y - 4.0 * q.y;
  return std::sqrt(dx * dx + dy * dy);
}

// With airspeed 20 and wind speed 10, flying along the wind direction gives 10 + 20 = 30, straight
// against it 10, and across it sqrt(400 + 100), about 22.4.
double ground_speed(double bearing, double wind_direction, double wind_speed,
                    double airspeed) noexcept {
  const double a = bearing - wind_direction;
  const double s = std::sin(a);
  return wind_speed * std::cos(a) +
         std::sqrt(airspeed * airspeed + (wind_speed * wind_speed) * (s * s));
}

// Points 100 apart without wind are 400 m apart, so the leg takes 60 + trunc(400 / 20) = 80; a leg
// from a point to itself still costs 60.
int leg_duration(Point p, Point q, double wind_direction, double wind_speed) noexcept {
  const double bearing = std::atan2(q.y - p.y, q.x - p.x);
  const double gs = ground_speed(bearing, wind_direction, wind_speed, kGenerated.airspeed);
  const double d = distance(p, q);
  return kGenerated.service_time + static_cast<int>(std::trunc(d / gs));
}

void Scenario::build_matrix() {
  const int n = nb_nodes_;
  // With no machine there is no matrix at all.
  if (nb_machines() == 0) return;
  offset_.assign(static_cast<std::size_t>(nb_machines()), 0);
  representatives_.assign(1, 0);
  table_.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    int* out = table_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(n);
    const Point p = positions_[static_cast<std::size_t>(i)];
    // An end node goes back to its own machine's start node for nothing.
    const int free_return = numbering_.is_end(i) ? numbering_.start(numbering_.machine_of(i)) : -1;
    // -1 matches no j. With 3 tasks and 2 machines, row 6 (end of machine 1) is 0 only at column
    // 4.
    for (int j = 0; j < n; ++j)
      out[j] = j == free_return ? 0
                                : leg_duration(p, positions_[static_cast<std::size_t>(j)],
                                               wind_direction_, wind_speed_);
  }
}

Scenario Scenario::generate(int nb_tasks, int nb_machines, Rng& rng) {
  // Checked before the draws, so that a size that cannot be held fails first.
  check_scenario_size(nb_tasks, nb_machines);
  const NodeNumbering nodes{nb_tasks, nb_machines};
  ScenarioData data;
  data.nb_tasks = nb_tasks;
  data.nb_machines = nb_machines;
  data.positions.resize(static_cast<std::size_t>(nodes.size()));
  // Tasks and start nodes are drawn; the end nodes stay at (0, 0).
  const double sx = static_cast<double>(kSizeX);
  const double sy = static_cast<double>(kSizeY);
  for (int i = 0; i < nodes.end(0); ++i) {
    // The first draw sets y and the second x; swapping them changes the scenario that a given
    // generator state yields.
    const double u1 = rng.unit();
    const double u2 = rng.unit();
    data.positions[static_cast<std::size_t>(i)] = Point{sx / 2.0 - sx * u2, sy / 2.0 - sy * u1};
  }
  data.wind_direction = 360.0 * rng.unit();
  data.wind_speed = 5.0 * static_cast<double>(rng.int_below(4));
  return from_data(std::move(data));
}

}  // namespace uav
