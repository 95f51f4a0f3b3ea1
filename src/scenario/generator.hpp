#pragma once
// How the generated scenarios are made: the values their fleet flies with and
// the formula of their legs, read by Scenario::generate and by
// Scenario::from_data when it is given no legs. A mission's machines have
// their own airspeeds and its tasks their own service times, inside its legs:
// none of these values holds for it, so no Scenario carries them.

#include "scenario/scenario_data.hpp"

namespace uav {

struct GeneratorParameters {
  int service_time = 60;   // seconds at every task, counted in the leg that reaches it
  double airspeed = 20.0;  // metres per second, of every machine
  int horizon = 1800;      // seconds; no search reads it
};
inline constexpr GeneratorParameters kGenerated{};

// Four times the Euclidean distance of p and q.
double distance(Point p, Point q) noexcept;

// Ground speed on a leg of the given bearing (radians). The wind direction is
// used as it is, without conversion from degrees.
double ground_speed(double bearing, double wind_direction, double wind_speed,
                    double airspeed) noexcept;

// Duration of the leg from p to q at kGenerated's airspeed: service time plus
// travel time, rounded down.
int leg_duration(Point p, Point q, double wind_direction, double wind_speed) noexcept;

}  // namespace uav
