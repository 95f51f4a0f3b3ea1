/*
 * Works out how long a straight leg takes in wind, and converts between the compass bearing a wind
 * comes from and the counter-clockwise angle from east that it blows towards.
 */
#include <cmath>
#include <numbers>

#include "mission/mission.hpp"

namespace uav {

LegTravel travel_time(Point p, Point q, double airspeed, double wind_speed,
                      double wind_from) noexcept {
  LegTravel t;
  const double dx = q.x - p.x;
  const double dy = q.y - p.y;
  const double length = std::hypot(dx, dy);
  // The unit vector below divides by length, so a leg without length has to return first.
  if (length == 0.0) {
    t.ground_speed = airspeed;
    return t;
  }
  // The wind blows towards wind_from + 180 degrees: in x east, y north, its
  // vector is -speed (sin from, cos from).
  const double from = wind_from * std::numbers::pi / 180.0;
  const double wx = -wind_speed * std::sin(from);
  const double wy = -wind_speed * std::cos(from);
  const double ux = dx / length;
  const double uy = dy / length;
  const double along = wx * ux + wy * uy;
  const double cross = std::abs(wx * uy - wy * ux);
  t.crosswind = cross;
  if (cross >= airspeed) {
    t.flyable = false;
    return t;
  }
  // Heading into the crosswind leaves sqrt(airspeed^2 - cross^2) along the track: airspeed 13 with
  // 5 across gives 12, to which a tailwind adds and from which a headwind takes.
  t.ground_speed = along + std::sqrt(airspeed * airspeed - cross * cross);
  if (t.ground_speed <= 0.0) {
    t.flyable = false;
    return t;
  }
  t.seconds = length / t.ground_speed;
  return t;
}

double wind_angle_from_meteorological(double from_degrees) noexcept {
  double towards = std::fmod(270.0 - from_degrees, 360.0);
  // fmod keeps the sign of its dividend: from 350 gives -80, lifted here to 280.
  if (towards < 0.0) towards += 360.0;
  return towards * std::numbers::pi / 180.0;
}

double meteorological_from_wind_angle(double angle_radians) noexcept {
  double from = std::fmod(270.0 - angle_radians * 180.0 / std::numbers::pi, 360.0);
  if (from < 0.0) from += 360.0;
  return from;
}

}  // namespace uav
