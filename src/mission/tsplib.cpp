// TSPLIB instances (TYPE TSP or ATSP) as a min-max multiple-TSP: every machine
// starts and ends at the depot (DEPOT_SECTION, else node 1), every other node
// is a task. Durations are TSPLIB's integer distances (EUC_2D: nearest
// integer; CEIL_2D: rounded up; ATT: pseudo-Euclidean; GEO: the TSPLIB
// geographical distance in km; EXPLICIT: the weights as given), computed from
// the distance multiplied by the precision factor before TSPLIB's rounding.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <map>
#include <sstream>
#include <string_view>

#include "mission/mission.hpp"
#include "mission/mission_internal.hpp"

namespace uav {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> split(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    const std::size_t b = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i > b) out.push_back(s.substr(b, i - b));
  }
  return out;
}

std::size_t count_tokens(std::string_view s) {
  std::size_t count = 0;
  bool in_token = false;
  for (const char ch : s) {
    const bool space = std::isspace(static_cast<unsigned char>(ch)) != 0;
    if (!space && !in_token) ++count;
    in_token = !space;
  }
  return count;
}

bool starts_number(std::string_view token) {
  const char c = token.empty() ? ' ' : token.front();
  return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
}

enum class Weight { euc_2d, ceil_2d, att, geo, explicit_ };

// TSPLIB's geographical coordinate: DDD.MM (degrees, then minutes) to
// radians, with TSPLIB's own value of pi, the degrees truncated.
double geo_radians(double x) {
  constexpr double kPi = 3.141592;
  const double deg = std::trunc(x);
  const double min = x - deg;
  return kPi * (deg + 5.0 * min / 3.0) / 180.0;
}

class Parser {
 public:
  Parser(const std::string& file, const std::string& text, int machines, long precision)
      : file_(file), machines_(machines), precision_(precision) {
    std::size_t b = 0;
    while (b <= text.size()) {
      std::size_t e = text.find('\n', b);
      if (e == std::string::npos) e = text.size();
      lines_.emplace_back(text.data() + b, e - b);
      b = e + 1;
    }
  }

  Mission parse();

 private:
  [[noreturn]] void fail(std::size_t line, const std::string& reason) const {
    throw InputError(file_, line == 0 ? std::string() : "line " + std::to_string(line), reason);
  }

  // A decimal number (digits, maybe a point, a sign and an exponent): no
  // hexadecimal, no inf or nan, nothing a double cannot hold.
  double number(std::string_view token, std::size_t line) const {
    std::string_view digits = token;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    const std::size_t lead = !digits.empty() && digits.front() == '-' ? 1 : 0;
    double v = 0.0;
    const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v,
                                         std::chars_format::general);
    if (digits.size() <= lead ||
        !(std::isdigit(static_cast<unsigned char>(digits[lead])) || digits[lead] == '.') ||
        ec != std::errc() || p != digits.data() + digits.size() || !std::isfinite(v))
      fail(line, "not a number: '" + std::string(token) + "'");
    return v;
  }
  long long whole(std::string_view token, std::size_t line) const {
    long long v = 0;
    const auto [p, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    if (ec != std::errc() || p != token.data() + token.size())
      fail(line, "not a whole number: '" + std::string(token) + "'");
    return v;
  }

  // The next line that is not blank, from i on (lines_.size() at the end).
  std::size_t next_nonblank(std::size_t i) const {
    while (i < lines_.size() && trim(lines_[i]).empty()) ++i;
    return i;
  }
  bool is_data(std::size_t i) const {
    if (i >= lines_.size()) return false;
    const auto tokens = split(lines_[i]);
    return !tokens.empty() && starts_number(tokens.front());
  }

  // index: the section's line, counted from 0.
  void require_dimension(std::size_t index, const char* section) const {
    if (dimension_ <= 0) fail(index + 1, std::string(section) + " before DIMENSION");
  }

  std::size_t read_coordinates(std::size_t i, const char* section, std::vector<Point>& out,
                               std::vector<std::size_t>& lines);
  // GEO: every value DDD.MM must be a latitude (x) or a longitude (y).
  void check_geo(const std::vector<Point>& values, const std::vector<std::size_t>& lines) const;
  std::size_t read_weights(std::size_t i);
  std::size_t read_depots(std::size_t i);
  // The distance by the file's convention, rounded as TSPLIB rounds it but
  // kept a double: the caller checks it fits before it becomes a leg.
  double distance(std::size_t a, std::size_t b) const;
  // Nodes of the scenario: the tasks, then a start and an end per machine.
  long long nodes() const { return dimension_ - 1 + 2LL * machines_; }
  // Refuses a keyword or section given twice (the second would replace the
  // first silently); NAME and COMMENT may repeat.
  void once(const std::string& key, std::size_t line);

  const std::string& file_;
  int machines_;
  long precision_;
  std::vector<std::string_view> lines_;

  std::string type_ = "TSP";
  long long dimension_ = 0;
  std::size_t dimension_line_ = 0;
  std::optional<Weight> weight_;
  std::string weight_name_;
  std::string format_;
  std::size_t format_line_ = 0;
  std::map<std::string, std::size_t, std::less<>> seen_;
  std::vector<Point> coords_;
  std::vector<std::size_t> coord_lines_;  // the line of each node's coordinates
  std::vector<Point> display_;
  std::vector<std::size_t> display_lines_;
  std::vector<double> weights_;  // n x n for EXPLICIT
  std::optional<std::size_t> depot_;
};

std::size_t Parser::read_coordinates(std::size_t i, const char* section, std::vector<Point>& out,
                                     std::vector<std::size_t>& lines) {
  require_dimension(i, section);
  const auto n = static_cast<std::size_t>(dimension_);
  out.assign(n, Point{});
  lines.assign(n, 0);
  std::vector<bool> seen(n, false);
  std::size_t count = 0;
  std::size_t line = i + 1;  // index of the line after the section's name
  for (; count < n; ++count) {
    line = next_nonblank(line);
    if (!is_data(line))
      fail(line < lines_.size() ? line + 1 : 0,
           std::string(section) + " holds " + std::to_string(count) + " nodes, but DIMENSION (line " +
               std::to_string(dimension_line_) + ") is " + std::to_string(dimension_));
    const auto tokens = split(lines_[line]);
    if (tokens.size() != 3)
      fail(line + 1, "expected 'node x y', got " + std::to_string(tokens.size()) + " fields");
    const long long node = whole(tokens[0], line + 1);
    if (node < 1 || node > dimension_)
      fail(line + 1, "node " + std::to_string(node) + " outside 1.." + std::to_string(dimension_));
    if (seen[static_cast<std::size_t>(node - 1)])
      fail(line + 1, "node " + std::to_string(node) + " given twice");
    seen[static_cast<std::size_t>(node - 1)] = true;
    out[static_cast<std::size_t>(node - 1)] =
        Point{number(tokens[1], line + 1), number(tokens[2], line + 1)};
    lines[static_cast<std::size_t>(node - 1)] = line + 1;
    ++line;
  }
  line = next_nonblank(line);
  if (is_data(line))
    fail(line + 1, std::string(section) + " holds more nodes than DIMENSION (line " +
                       std::to_string(dimension_line_) + ") " + std::to_string(dimension_));
  return line;
}

std::size_t Parser::read_weights(std::size_t i) {
  require_dimension(i, "EDGE_WEIGHT_SECTION");
  if (format_.empty()) fail(i + 1, "EDGE_WEIGHT_SECTION before EDGE_WEIGHT_FORMAT");
  const auto n = static_cast<std::size_t>(dimension_);
  // The cells of the matrix in the order the format lists them.
  std::vector<std::pair<std::size_t, std::size_t>> cells;
  std::size_t count = 0;
  if (format_ == "FULL_MATRIX") count = n * n;
  if (format_ == "UPPER_ROW" || format_ == "LOWER_ROW") count = n * (n - 1) / 2;
  if (format_ == "UPPER_DIAG_ROW" || format_ == "LOWER_DIAG_ROW") count = n * (n + 1) / 2;
  // Walk the format's cells in order, filling both triangles for the
  // symmetric formats.
  std::size_t r = 0, c = 0;
  auto first = [&] {
    if (format_ == "FULL_MATRIX" || format_ == "LOWER_DIAG_ROW" || format_ == "LOWER_ROW") {
      r = format_ == "LOWER_ROW" ? 1 : 0;
      c = 0;
    } else {
      r = 0;
      c = format_ == "UPPER_ROW" ? 1 : 0;
    }
  };
  auto advance = [&] {
    ++c;
    if (format_ == "FULL_MATRIX") {
      if (c == n) c = 0, ++r;
    } else if (format_ == "UPPER_ROW" || format_ == "UPPER_DIAG_ROW") {
      if (c == n) {
        ++r;
        c = format_ == "UPPER_ROW" ? r + 1 : r;
      }
    } else if (format_ == "LOWER_ROW") {
      if (c == r) c = 0, ++r;
    } else {  // LOWER_DIAG_ROW
      if (c == r + 1) c = 0, ++r;
    }
  };
  // Count the weights before the table is made: a short file must not
  // allocate a table for the DIMENSION it announces.
  std::size_t available = 0;
  for (std::size_t l = next_nonblank(i + 1); available < count && is_data(l);
       l = next_nonblank(l + 1))
    available += count_tokens(lines_[l]);
  if (available < count) {
    std::size_t end = next_nonblank(i + 1);
    while (is_data(end)) end = next_nonblank(end + 1);
    fail(end < lines_.size() ? end + 1 : 0,
         "EDGE_WEIGHT_SECTION holds " + std::to_string(available) + " weights, but " + format_ +
             " with DIMENSION " + std::to_string(dimension_) + " needs " + std::to_string(count));
  }
  weights_.assign(n * n, 0.0);
  const double limit = static_cast<double>(max_leg_seconds(nodes()));
  const double p = static_cast<double>(precision_);
  first();
  std::size_t read = 0;
  std::size_t line = i + 1;
  while (read < count) {
    line = next_nonblank(line);
    if (!is_data(line))
      fail(line < lines_.size() ? line + 1 : 0,
           "EDGE_WEIGHT_SECTION holds " + std::to_string(read) + " weights, but " + format_ +
               " with DIMENSION " + std::to_string(dimension_) + " needs " +
               std::to_string(count));
    for (const auto token : split(lines_[line])) {
      if (read == count)
        fail(line + 1, "EDGE_WEIGHT_SECTION holds more weights than " + format_ +
                           " with DIMENSION " + std::to_string(dimension_) + " needs (" +
                           std::to_string(count) + ")");
      const double w = number(token, line + 1);
      if (w < 0.0) fail(line + 1, "negative weight " + std::string(token));
      // The diagonal is no leg (files fill it with anything, often a large
      // number); every other weight is one.
      if (r != c) {
        const double scaled = p * w;
        if (!(scaled <= limit))
          fail(line + 1, "weight " + std::string(token) +
                             (precision_ == 1 ? std::string()
                                              : " x precision " + std::to_string(precision_)) +
                             " is too large: " + max_leg_reason(nodes()));
        // TSPLIB's explicit weights are whole numbers; a fraction is kept
        // only through --precision, never rounded away unseen.
        if (std::abs(scaled - std::nearbyint(scaled)) > 1e-9 * std::max(1.0, scaled))
          fail(line + 1, "weight " + std::string(token) + " is not a whole number" +
                             (precision_ == 1 ? std::string()
                                              : " once multiplied by the precision " +
                                                    std::to_string(precision_)) +
                             " (explicit weights are whole; --precision P keeps P-ths)");
      }
      weights_[r * n + c] = w;
      if (format_ != "FULL_MATRIX") weights_[c * n + r] = w;
      ++read;
      advance();
    }
    ++line;
  }
  line = next_nonblank(line);
  if (is_data(line))
    fail(line + 1, "EDGE_WEIGHT_SECTION holds more weights than " + format_ +
                       " with DIMENSION " + std::to_string(dimension_) + " needs (" +
                       std::to_string(count) + ")");
  return line;
}

std::size_t Parser::read_depots(std::size_t i) {
  require_dimension(i, "DEPOT_SECTION");
  std::size_t line = i + 1;
  while (true) {
    line = next_nonblank(line);
    if (!is_data(line)) fail(line < lines_.size() ? line + 1 : 0, "DEPOT_SECTION must end with -1");
    for (const auto token : split(lines_[line])) {
      const long long d = whole(token, line + 1);
      if (d == -1) return line + 1;
      if (d < 1 || d > dimension_)
        fail(line + 1, "depot " + std::to_string(d) + " outside 1.." + std::to_string(dimension_));
      if (depot_) fail(line + 1, "several depots: only one is supported");
      depot_ = static_cast<std::size_t>(d - 1);
    }
    ++line;
  }
}

double Parser::distance(std::size_t a, std::size_t b) const {
  const double p = static_cast<double>(precision_);
  switch (*weight_) {
    case Weight::euc_2d: {
      const double dx = coords_[a].x - coords_[b].x, dy = coords_[a].y - coords_[b].y;
      return std::trunc(p * std::sqrt(dx * dx + dy * dy) + 0.5);
    }
    case Weight::ceil_2d: {
      const double dx = coords_[a].x - coords_[b].x, dy = coords_[a].y - coords_[b].y;
      return std::ceil(p * std::sqrt(dx * dx + dy * dy));
    }
    case Weight::att: {
      const double dx = coords_[a].x - coords_[b].x, dy = coords_[a].y - coords_[b].y;
      const double r = p * std::sqrt((dx * dx + dy * dy) / 10.0);
      const double t = std::trunc(r + 0.5);
      return t < r ? t + 1.0 : t;
    }
    case Weight::geo: {
      constexpr double kRadius = 6378.388;
      const double lat_a = geo_radians(coords_[a].x), lon_a = geo_radians(coords_[a].y);
      const double lat_b = geo_radians(coords_[b].x), lon_b = geo_radians(coords_[b].y);
      const double q1 = std::cos(lon_a - lon_b);
      const double q2 = std::cos(lat_a - lat_b);
      const double q3 = std::cos(lat_a + lat_b);
      const double d = kRadius * std::acos(0.5 * ((1.0 + q1) * q2 - (1.0 - q1) * q3));
      return std::trunc(p * d + 1.0);
    }
    case Weight::explicit_:
      break;
  }
  return std::trunc(p * weights_[a * coords_.size() + b] + 0.5);
}

// DDD.MM (degrees, then minutes) to decimal degrees.
double geo_degrees(double v) {
  const double deg = std::trunc(v);
  return deg + (v - deg) * 100.0 / 60.0;
}

void Parser::check_geo(const std::vector<Point>& values,
                       const std::vector<std::size_t>& lines) const {
  for (std::size_t v = 0; v < values.size(); ++v) {
    const double lat = geo_degrees(values[v].x), lon = geo_degrees(values[v].y);
    if (lat < -90.0 || lat > 90.0 || lon < -180.0 || lon > 180.0) {
      std::ostringstream s;
      s << "node " << v + 1 << ": GEO values are latitude then longitude in DDD.MM (degrees, "
        << "minutes), within [-90, 90] and [-180, 180]; got " << values[v].x << " " << values[v].y;
      fail(lines[v], s.str());
    }
  }
}

void Parser::once(const std::string& key, std::size_t line) {
  const auto [it, fresh] = seen_.emplace(key, line);
  if (!fresh) fail(line, key + " given twice (first at line " + std::to_string(it->second) + ")");
}

Mission Parser::parse() {
  static const std::map<std::string, Weight, std::less<>> kWeights = {
      {"EUC_2D", Weight::euc_2d},
      {"CEIL_2D", Weight::ceil_2d},
      {"ATT", Weight::att},
      {"GEO", Weight::geo},
      {"EXPLICIT", Weight::explicit_}};
  bool have_coords = false, have_weights = false;
  std::size_t i = next_nonblank(0);
  while (i < lines_.size()) {
    const std::string_view line = trim(lines_[i]);
    std::size_t k = 0;
    while (k < line.size() && (std::isalnum(static_cast<unsigned char>(line[k])) || line[k] == '_'))
      ++k;
    const std::string key(line.substr(0, k));
    std::string_view value = trim(line.substr(k));
    if (!value.empty() && value.front() == ':') value = trim(value.substr(1));
    const std::size_t no = i + 1;
    if (key == "EOF") break;
    if (key != "NAME" && key != "COMMENT") once(key, no);
    if (key == "NAME" || key == "COMMENT") {
      ++i;
    } else if (key == "TYPE") {
      type_ = std::string(value);
      if (type_ != "TSP" && type_ != "ATSP")
        fail(no, "TYPE " + type_ + " is not supported (TSP or ATSP)");
      ++i;
    } else if (key == "DIMENSION") {
      dimension_ = whole(value, no);
      dimension_line_ = no;
      if (dimension_ < 1) fail(no, "DIMENSION must be at least 1");
      // The tables are allocated from here on: refuse what memory cannot hold.
      check_mission_size(file_, "line " + std::to_string(no), dimension_ - 1, machines_, 3);
      ++i;
    } else if (key == "EDGE_WEIGHT_TYPE") {
      const auto it = kWeights.find(value);
      if (it == kWeights.end())
        fail(no, "EDGE_WEIGHT_TYPE " + std::string(value) +
                     " is not supported (EUC_2D, CEIL_2D, ATT, GEO or EXPLICIT)");
      weight_ = it->second;
      weight_name_ = it->first;
      ++i;
    } else if (key == "EDGE_WEIGHT_FORMAT") {
      format_ = std::string(value);
      format_line_ = no;
      if (format_ != "FULL_MATRIX" && format_ != "UPPER_ROW" && format_ != "LOWER_ROW" &&
          format_ != "UPPER_DIAG_ROW" && format_ != "LOWER_DIAG_ROW")
        fail(no, "EDGE_WEIGHT_FORMAT " + format_ +
                     " is not supported (FULL_MATRIX, UPPER_ROW, LOWER_ROW, UPPER_DIAG_ROW or "
                     "LOWER_DIAG_ROW)");
      ++i;
    } else if (key == "NODE_COORD_TYPE") {
      if (value != "TWOD_COORDS")
        fail(no, "NODE_COORD_TYPE " + std::string(value) + " is not supported (TWOD_COORDS)");
      ++i;
    } else if (key == "DISPLAY_DATA_TYPE") {
      if (value != "COORD_DISPLAY" && value != "TWOD_DISPLAY" && value != "NO_DISPLAY")
        fail(no, "DISPLAY_DATA_TYPE " + std::string(value) + " is not supported");
      ++i;
    } else if (key == "NODE_COORD_SECTION") {
      i = read_coordinates(i, "NODE_COORD_SECTION", coords_, coord_lines_);
      have_coords = true;
    } else if (key == "DISPLAY_DATA_SECTION") {
      i = read_coordinates(i, "DISPLAY_DATA_SECTION", display_, display_lines_);
    } else if (key == "EDGE_WEIGHT_SECTION") {
      i = read_weights(i);
      have_weights = true;
    } else if (key == "DEPOT_SECTION") {
      i = read_depots(i);
    } else if (key == "CAPACITY" || key == "EDGE_DATA_FORMAT" || key == "DEMAND_SECTION" ||
               key == "EDGE_DATA_SECTION" || key == "FIXED_EDGES_SECTION" ||
               key == "TOUR_SECTION") {
      fail(no, key + " is not supported");
    } else {
      fail(no, "unknown keyword or section '" + std::string(line.substr(0, std::min<std::size_t>(
                                                                                 line.size(), 40))) +
                   "'");
    }
    i = next_nonblank(i);
  }

  if (dimension_ == 0) fail(0, "no DIMENSION");
  if (!weight_) fail(0, "no EDGE_WEIGHT_TYPE");
  if (*weight_ == Weight::explicit_) {
    if (format_.empty()) fail(0, "EDGE_WEIGHT_TYPE EXPLICIT without EDGE_WEIGHT_FORMAT");
    if (type_ == "ATSP" && format_ != "FULL_MATRIX")
      fail(format_line_, "an ATSP matrix must be a FULL_MATRIX");
    if (!have_weights) fail(0, "no EDGE_WEIGHT_SECTION");
    coords_.resize(static_cast<std::size_t>(dimension_));  // only its size is used
  } else {
    if (!have_coords) fail(0, "no NODE_COORD_SECTION");
  }
  if (*weight_ == Weight::geo) {
    check_geo(coords_, coord_lines_);
    check_geo(display_, display_lines_);
  }

  const auto n = static_cast<std::size_t>(dimension_);
  const std::size_t depot = depot_.value_or(0);
  const int tasks = static_cast<int>(n - 1);
  const int nodes = tasks + 2 * machines_;
  const auto un = static_cast<std::size_t>(nodes);
  const double max_leg = static_cast<double>(max_leg_seconds(nodes));

  Mission m;
  m.file = file_;
  m.format = "tsplib";
  m.precision = precision_;
  m.durations_unit = "TSPLIB " + weight_name_ + " distances" +
                     (precision_ == 1 ? std::string(" (integer convention)")
                                      : " x" + std::to_string(precision_) + ", rounded as TSPLIB");
  ScenarioData& d = m.data;
  d.nb_tasks = tasks;
  d.nb_machines = machines_;
  // Node of the scenario -> node of the file.
  std::vector<std::size_t> original;
  for (std::size_t v = 0; v < n; ++v) {
    if (v == depot) continue;
    original.push_back(v);
    m.task_ids.emplace_back(v + 1);
  }
  for (int k = 0; k < 2 * machines_; ++k) original.push_back(depot);
  for (int k = 0; k < machines_; ++k) m.machine_ids.emplace_back(k + 1);

  d.task_kind.assign(static_cast<std::size_t>(tasks), kFreeKind);
  d.kind0_capacity.assign(static_cast<std::size_t>(machines_), 0);
  d.second_capacity.assign(static_cast<std::size_t>(machines_), 0);
  d.machine_limit.assign(static_cast<std::size_t>(machines_), tasks);

  // Distances between the file's nodes, each once.
  std::vector<int> between(n * n, 0);
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = 0; b < n; ++b) {
      if (a == b) continue;
      const double w = distance(a, b);
      // Also false for NaN, which coordinates too far apart give.
      if (!(w <= max_leg)) {
        std::ostringstream s;
        s << "the distance from node " << a + 1 << " to node " << b + 1;
        if (precision_ != 1) s << " x precision " << precision_;
        if (std::isfinite(w))
          s << " is " << std::setprecision(15) << w << ", too large: " << max_leg_reason(nodes);
        else
          s << " is not a finite number (the coordinates are too far apart)";
        const std::size_t line_a = a < coord_lines_.size() ? coord_lines_[a] : 0;
        const std::size_t line_b = b < coord_lines_.size() ? coord_lines_[b] : 0;
        if (line_a != 0 && line_b != 0)
          s << "; the nodes are at lines " << line_a << " and " << line_b;
        fail(0, s.str());
      }
      between[a * n + b] = static_cast<int>(w);
    }
  }
  d.legs.assign(1, std::vector<int>(un * un, 0));
  std::vector<int>& legs = d.legs[0];
  for (std::size_t i = 0; i < un; ++i)
    for (std::size_t j = 0; j < un; ++j) legs[i * un + j] = between[original[i] * n + original[j]];

  const std::vector<Point>& draw = !display_.empty() ? display_ : coords_;
  if (*weight_ == Weight::geo) {
    m.coordinates = Coordinates::geographic;
    for (std::size_t i = 0; i < un; ++i) {
      const Point p = draw[original[i]];
      // x is the latitude, y the longitude.
      m.lon_lat.push_back(Point{geo_degrees(p.y), geo_degrees(p.x)});
      d.positions.push_back(m.lon_lat.back());
    }
  } else if (*weight_ != Weight::explicit_ || !display_.empty()) {
    m.coordinates = Coordinates::drawing;
    for (std::size_t i = 0; i < un; ++i) d.positions.push_back(draw[original[i]]);
  } else {
    m.coordinates = Coordinates::none;
  }
  return m;
}

}  // namespace

bool looks_like_tsplib(const std::string& text) {
  static const char* const kKeys[] = {"NAME", "TYPE", "COMMENT", "DIMENSION", "EDGE_WEIGHT_TYPE",
                                      "EDGE_WEIGHT_FORMAT", "NODE_COORD_TYPE",
                                      "DISPLAY_DATA_TYPE", "CAPACITY", "NODE_COORD_SECTION",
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
  return Parser(path, text, machines, precision).parse();
}

}  // namespace uav
