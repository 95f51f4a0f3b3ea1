// TSPLIB instances (TYPE TSP or ATSP) as a min-max multiple-TSP: every machine
// starts and ends at the depot (DEPOT_SECTION, else node 1), every other node
// is a task. Durations are TSPLIB's integer distances (EUC_2D: nearest
// integer; CEIL_2D: rounded up; ATT: pseudo-Euclidean; GEO: the TSPLIB
// geographical distance in km; EXPLICIT: the weights as given), computed from
// the distance multiplied by the precision factor before TSPLIB's rounding.

#include <cctype>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "mission/mission.hpp"
#include "mission/mission_internal.hpp"
#include "mission/tsplib_parser.hpp"

namespace uav {

namespace {

// TSPLIB's geographical coordinate: DDD.MM (degrees, then minutes) to
// radians, with TSPLIB's own value of pi, the degrees truncated.
double geo_radians(double x) {
  constexpr double kPi = 3.141592;
  const double deg = std::trunc(x);
  const double min = x - deg;
  return kPi * (deg + 5.0 * min / 3.0) / 180.0;
}

// The distance by the file's convention, rounded as TSPLIB rounds it but
// kept a double: the caller checks it fits before it becomes a leg.
double distance(const TsplibFile& f, double p, std::size_t a, std::size_t b) {
  const std::vector<Point>& coords = f.coords;
  switch (f.weight) {
    case TsplibWeight::euc_2d: {
      const double dx = coords[a].x - coords[b].x, dy = coords[a].y - coords[b].y;
      return std::trunc(p * std::sqrt(dx * dx + dy * dy) + 0.5);
    }
    case TsplibWeight::ceil_2d: {
      const double dx = coords[a].x - coords[b].x, dy = coords[a].y - coords[b].y;
      return std::ceil(p * std::sqrt(dx * dx + dy * dy));
    }
    case TsplibWeight::att: {
      const double dx = coords[a].x - coords[b].x, dy = coords[a].y - coords[b].y;
      const double r = p * std::sqrt((dx * dx + dy * dy) / 10.0);
      const double t = std::trunc(r + 0.5);
      return t < r ? t + 1.0 : t;
    }
    case TsplibWeight::geo: {
      constexpr double kRadius = 6378.388;
      const double lat_a = geo_radians(coords[a].x), lon_a = geo_radians(coords[a].y);
      const double lat_b = geo_radians(coords[b].x), lon_b = geo_radians(coords[b].y);
      const double q1 = std::cos(lon_a - lon_b);
      const double q2 = std::cos(lat_a - lat_b);
      const double q3 = std::cos(lat_a + lat_b);
      const double d = kRadius * std::acos(0.5 * ((1.0 + q1) * q2 - (1.0 - q1) * q3));
      return std::trunc(p * d + 1.0);
    }
    case TsplibWeight::explicit_:
      break;
  }
  return std::trunc(p * f.weights[a * coords.size() + b] + 0.5);
}

// The mission a TSPLIB file becomes: every node but the depot is a task, and
// every machine starts and ends at the depot.
class TsplibMission {
 public:
  TsplibMission(const std::string& path, const TsplibFile& f, int machines, long precision)
      : path_(path), f_(f), machines_(machines), precision_(precision) {}

  Mission build() {
    const auto n = static_cast<std::size_t>(f_.dimension);
    const std::size_t depot = f_.depot.value_or(0);
    const int tasks = static_cast<int>(n - 1);
    nodes_ = tasks + 2 * machines_;
    Mission m;
    m.file = path_;
    m.format = "tsplib";
    m.precision = precision_;
    m.durations_unit =
        "TSPLIB " + f_.weight_name + " distances" +
        (precision_ == 1 ? std::string(" (integer convention)")
                         : " x" + std::to_string(precision_) + ", rounded as TSPLIB");
    ScenarioData& d = m.data;
    d.nb_tasks = tasks;
    d.nb_machines = machines_;
    for (std::size_t v = 0; v < n; ++v) {
      if (v == depot) continue;
      original_.push_back(v);
      m.task_ids.emplace_back(v + 1);
    }
    for (int k = 0; k < 2 * machines_; ++k) original_.push_back(depot);
    for (int k = 0; k < machines_; ++k) m.machine_ids.emplace_back(k + 1);

    d.task_kind.assign(static_cast<std::size_t>(tasks), kFreeKind);
    d.kind0_capacity.assign(static_cast<std::size_t>(machines_), 0);
    d.second_capacity.assign(static_cast<std::size_t>(machines_), 0);
    d.machine_limit.assign(static_cast<std::size_t>(machines_), tasks);
    d.legs.assign(1, legs(between()));
    place(m);
    return m;
  }

 private:
  [[noreturn]] void fail(const std::string& reason) const { throw InputError(path_, "", reason); }

  // Distances between the file's nodes, each once.
  std::vector<int> between() const {
    const auto n = static_cast<std::size_t>(f_.dimension);
    const double max_leg = static_cast<double>(max_leg_seconds());
    std::vector<int> out(n * n, 0);
    for (std::size_t a = 0; a < n; ++a) {
      for (std::size_t b = 0; b < n; ++b) {
        if (a == b) continue;
        const double w = distance(f_, static_cast<double>(precision_), a, b);
        // Also false for NaN, which coordinates too far apart give.
        if (!(w <= max_leg)) too_far(a, b, w);
        out[a * n + b] = static_cast<int>(w);
      }
    }
    return out;
  }

  [[noreturn]] void too_far(std::size_t a, std::size_t b, double w) const {
    std::ostringstream s;
    s << "the distance from node " << a + 1 << " to node " << b + 1;
    if (precision_ != 1) s << " x precision " << precision_;
    if (std::isfinite(w))
      s << " is " << std::setprecision(15) << w << ", too large: " << max_leg_reason();
    else
      s << " is not a finite number (the coordinates are too far apart)";
    const std::vector<std::size_t>& lines = f_.coord_lines;
    const std::size_t line_a = a < lines.size() ? lines[a] : 0;
    const std::size_t line_b = b < lines.size() ? lines[b] : 0;
    if (line_a != 0 && line_b != 0) s << "; the nodes are at lines " << line_a << " and " << line_b;
    fail(s.str());
  }

  // The scenario's table: node i of the scenario is node original_[i] of the file.
  std::vector<int> legs(const std::vector<int>& between) const {
    const auto n = static_cast<std::size_t>(f_.dimension);
    const auto un = static_cast<std::size_t>(nodes_);
    std::vector<int> out(un * un, 0);
    for (std::size_t i = 0; i < un; ++i)
      for (std::size_t j = 0; j < un; ++j)
        out[i * un + j] = between[original_[i] * n + original_[j]];
    return out;
  }

  // Positions for drawing: the display data, else the coordinates.
  void place(Mission& m) const {
    const auto un = static_cast<std::size_t>(nodes_);
    const std::vector<Point>& draw = !f_.display.empty() ? f_.display : f_.coords;
    if (f_.weight == TsplibWeight::geo) {
      m.coordinates = Coordinates::geographic;
      for (std::size_t i = 0; i < un; ++i) {
        const Point p = draw[original_[i]];
        // x is the latitude, y the longitude.
        m.lon_lat.push_back(Point{geo_degrees(p.y), geo_degrees(p.x)});
        m.data.positions.push_back(m.lon_lat.back());
      }
    } else if (f_.weight != TsplibWeight::explicit_ || !f_.display.empty()) {
      m.coordinates = Coordinates::drawing;
      for (std::size_t i = 0; i < un; ++i) m.data.positions.push_back(draw[original_[i]]);
    } else {
      m.coordinates = Coordinates::none;
    }
  }

  const std::string& path_;
  const TsplibFile& f_;
  int machines_;
  long precision_;
  int nodes_ = 0;
  // Node of the scenario -> node of the file.
  std::vector<std::size_t> original_;
};

}  // namespace

bool looks_like_tsplib(const std::string& text) {
  static const char* const kKeys[] = {"NAME",
                                      "TYPE",
                                      "COMMENT",
                                      "DIMENSION",
                                      "EDGE_WEIGHT_TYPE",
                                      "EDGE_WEIGHT_FORMAT",
                                      "NODE_COORD_TYPE",
                                      "DISPLAY_DATA_TYPE",
                                      "CAPACITY",
                                      "NODE_COORD_SECTION",
                                      "EDGE_WEIGHT_SECTION"};
  const std::size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return false;
  std::size_t e = b;
  while (e < text.size() && (std::isupper(static_cast<unsigned char>(text[e])) || text[e] == '_' ||
                             std::isdigit(static_cast<unsigned char>(text[e]))))
    ++e;
  const std::string_view key(text.data() + b, e - b);
  return std::any_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return key == k; });
}

Mission parse_tsplib(const std::string& path, const std::string& text, int machines,
                     long precision) {
  if (machines < 1) throw InputError(path, "--machines", "at least one machine is needed");
  if (precision < 1) throw InputError(path, "--precision", "the precision must be at least 1");
  const TsplibFile file = TsplibParser(path, text, machines, precision).parse();
  return TsplibMission(path, file, machines, precision).build();
}

}  // namespace uav
