// Positions of a mission onto the plane on which its legs are computed:
// local metres as they are, WGS84 positions by an azimuthal equidistant
// projection (GeographicLib) centred on the mission.

#include <GeographicLib/AzimuthalEquidistant.hpp>
#include <GeographicLib/Math.hpp>
#include <algorithm>

#include "mission/mission_reading.hpp"

namespace uav {

namespace {

void project_geographic(MissionReading& s) {
  Mission& m = s.m;
  // Centred on the middle of the mission's bounding box; longitudes are
  // taken relative to the first one, so that a mission across the
  // antimeridian stays in one piece.
  const double lon_ref = s.read[0]->p.x;
  double lat_min = 90.0, lat_max = -90.0, dlon_min = 360.0, dlon_max = -360.0;
  const auto extend = [&](Point p) {
    lat_min = std::min(lat_min, p.y);
    lat_max = std::max(lat_max, p.y);
    const double dlon = GeographicLib::Math::AngDiff(lon_ref, p.x);
    dlon_min = std::min(dlon_min, dlon);
    dlon_max = std::max(dlon_max, dlon);
  };
  for (const auto& x : s.read) {
    m.lon_lat.push_back(x->p);
    extend(x->p);
  }
  for (const auto& b : s.base)
    if (b) extend(b->p);
  const double lat0 = (lat_min + lat_max) / 2.0;
  const double lon0 = GeographicLib::Math::AngNormalize(lon_ref + (dlon_min + dlon_max) / 2.0);
  const GeographicLib::AzimuthalEquidistant projection;
  const auto plane = [&](Point p) {
    double east = 0.0, north = 0.0, azi = 0.0, rk = 0.0;
    projection.Forward(lat0, lon0, p.y, p.x, east, north, azi, rk);
    return Point{east, north};
  };
  for (const auto& x : s.read) m.data.positions.push_back(plane(x->p));
  for (const auto& b : s.base) {
    m.bases.push_back(b ? std::optional<Point>(plane(b->p)) : std::nullopt);
    m.base_lon_lat.push_back(b ? std::optional<Point>(b->p) : std::nullopt);
  }
}

}  // namespace

void place_positions(MissionReading& s) {
  Mission& m = s.m;
  const bool given = !s.read.empty() && s.read.front().has_value();
  if (!given) {
    m.coordinates = Coordinates::none;
  } else if (*s.positions.kind() == Coordinates::local) {
    m.coordinates = s.explicit_durations ? Coordinates::drawing : Coordinates::local;
    for (const auto& x : s.read) m.data.positions.push_back(x->p);
    for (const auto& b : s.base) m.bases.push_back(b ? std::optional<Point>(b->p) : std::nullopt);
  } else {
    m.coordinates = Coordinates::geographic;
    project_geographic(s);
  }
}

}  // namespace uav
