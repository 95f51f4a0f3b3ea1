// The sections of a TSPLIB file: node coordinates (and display data), edge
// weights in the five matrix formats, the depot.

#include <algorithm>
#include <cmath>
#include <sstream>

#include "mission/mission_internal.hpp"
#include "mission/tsplib_parser.hpp"

namespace uav {

namespace {

// Counts the starts of tokens, agreeing with tsplib_split but without building a vector for each
// line.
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

// The cells of an n x n matrix in the order an EDGE_WEIGHT_FORMAT lists them.
class CellWalk {
 public:
  // The first cell is (0, 1) for UPPER_ROW, (1, 0) for LOWER_ROW and (0, 0) for the formats that
  // include the diagonal.
  CellWalk(const std::string& format, std::size_t n) : format_(format), n_(n) {
    if (format_ == "FULL_MATRIX" || format_ == "LOWER_DIAG_ROW" || format_ == "LOWER_ROW") {
      r_ = format_ == "LOWER_ROW" ? 1 : 0;
      c_ = 0;
    } else {
      r_ = 0;
      c_ = format_ == "UPPER_ROW" ? 1 : 0;
    }
  }
  std::size_t row() const { return r_; }
  std::size_t column() const { return c_; }
  // Moves to the next listed cell. With n = 3, UPPER_ROW visits (0,1), (0,2), (1,2) and
  // LOWER_DIAG_ROW visits (0,0), (1,0), (1,1), (2,0), (2,1), (2,2). Nothing stops the walk after
  // the last cell, so the caller has to count.
  void advance() {
    ++c_;
    if (format_ == "FULL_MATRIX") {
      if (c_ == n_) c_ = 0, ++r_;
    } else if (format_ == "UPPER_ROW" || format_ == "UPPER_DIAG_ROW") {
      if (c_ == n_) {
        // The row moves first because the new column is derived from it.
        ++r_;
        c_ = format_ == "UPPER_ROW" ? r_ + 1 : r_;
      }
    } else if (format_ == "LOWER_ROW") {
      if (c_ == r_) c_ = 0, ++r_;
    } else {  // LOWER_DIAG_ROW
      if (c_ == r_ + 1) c_ = 0, ++r_;
    }
  }

 private:
  // A reference, so the format string must outlive the walk.
  const std::string& format_;
  std::size_t n_;
  std::size_t r_ = 0;
  std::size_t c_ = 0;
};

}  // namespace

// The fraction holds minutes as hundredths: 48.30 is 48 + 0.30 * 100 / 60 = 48.5 degrees.
// Truncating toward zero keeps the sign right, so -48.30 gives -48.5, where rounding down would
// start from -49.
double geo_degrees(double v) {
  const double deg = std::trunc(v);
  return deg + (v - deg) * 100.0 / 60.0;
}

std::size_t TsplibParser::read_coordinates(std::size_t i, const char* section,
                                           std::vector<Point>& out,
                                           std::vector<std::size_t>& lines) {
  require_dimension(i, section);
  const auto n = static_cast<std::size_t>(file_.dimension);
  out.assign(n, Point{});
  lines.assign(n, 0);
  // Nodes may come in any order, as each is stored under its own number. Since n distinct numbers
  // within 1..n are required, no slot is left unfilled when the loop ends.
  std::vector<bool> seen(n, false);
  std::size_t count = 0;
  std::size_t line = i + 1;  // index of the line after the section's name
  for (; count < n; ++count) {
    line = next_nonblank(line);
    if (!is_data(line))
      fail(line < lines_.size() ? line + 1 : 0,
           std::string(section) + " holds " + std::to_string(count) +
               " nodes, but DIMENSION (line " + std::to_string(dimension_line_) + ") is " +
               std::to_string(file_.dimension));
    const auto tokens = tsplib_split(lines_[line]);
    if (tokens.size() != 3)
      fail(line + 1, "expected 'node x y', got " + std::to_string(tokens.size()) + " fields");
    const long long node = whole(tokens[0], line + 1);
    if (node < 1 || node > file_.dimension)
      fail(line + 1,
           "node " + std::to_string(node) + " outside 1.." + std::to_string(file_.dimension));
    if (seen[static_cast<std::size_t>(node - 1)])
      fail(line + 1, "node " + std::to_string(node) + " given twice");
    seen[static_cast<std::size_t>(node - 1)] = true;
    out[static_cast<std::size_t>(node - 1)] =
        Point{number(tokens[1], line + 1), number(tokens[2], line + 1)};
    // Kept from 1 for later errors about this node, in check_geo and when a distance turns out too
    // large.
    lines[static_cast<std::size_t>(node - 1)] = line + 1;
    ++line;
  }
  // All n nodes are read, so another data line here can only be a surplus one.
  line = next_nonblank(line);
  if (is_data(line))
    fail(line + 1, std::string(section) + " holds more nodes than DIMENSION (line " +
                       std::to_string(dimension_line_) + ") " + std::to_string(file_.dimension));
  return line;
}

void TsplibParser::check_geo(const std::vector<Point>& values,
                             const std::vector<std::size_t>& lines) const {
  for (std::size_t v = 0; v < values.size(); ++v) {
    // The limits apply to converted degrees and include the bounds: a latitude of 90.00 passes,
    // while 90.30 becomes 90.5 and fails.
    const double lat = geo_degrees(values[v].x), lon = geo_degrees(values[v].y);
    if (lat < -90.0 || lat > 90.0 || lon < -180.0 || lon > 180.0) {
      std::ostringstream s;
      s << "node " << v + 1 << ": GEO values are latitude then longitude in DDD.MM (degrees, "
        << "minutes), within [-90, 90] and [-180, 180]; got " << values[v].x << " " << values[v].y;
      fail(lines[v], s.str());
    }
  }
}

// For n = 4 this is 16 for the full matrix, 6 without the diagonal and 10 with it. The final 0 is
// not reached from read_weights, since read_value refuses other formats.
std::size_t TsplibParser::weight_count() const {
  const auto n = static_cast<std::size_t>(file_.dimension);
  if (format_ == "FULL_MATRIX") return n * n;
  if (format_ == "UPPER_ROW" || format_ == "LOWER_ROW") return n * (n - 1) / 2;
  if (format_ == "UPPER_DIAG_ROW" || format_ == "LOWER_DIAG_ROW") return n * (n + 1) / 2;
  return 0;
}

void TsplibParser::require_weights(std::size_t i, std::size_t count) const {
  std::size_t available = 0;
  // Stops counting once there are enough weights; a surplus is left for read_weights to report.
  for (std::size_t l = next_nonblank(i + 1); available < count && is_data(l);
       l = next_nonblank(l + 1))
    available += count_tokens(lines_[l]);
  if (available < count) {
    // On a shortage the section is walked to its end, so the error names the line that cut it
    // short, or no line if the file ended.
    std::size_t end = next_nonblank(i + 1);
    while (is_data(end)) end = next_nonblank(end + 1);
    fail(end < lines_.size() ? end + 1 : 0,
         "EDGE_WEIGHT_SECTION holds " + std::to_string(available) + " weights, but " + format_ +
             " with DIMENSION " + std::to_string(file_.dimension) + " needs " +
             std::to_string(count));
  }
}

double TsplibParser::weight(std::string_view token, std::size_t line, std::size_t r,
                            std::size_t c) const {
  const double w = number(token, line);
  // Tested before the diagonal is let through, so a negative value fails there too.
  if (w < 0.0) fail(line, "negative weight " + std::string(token));
  // The diagonal is no leg (files fill it with anything, often a large
  // number); every other weight is one.
  if (r == c) return w;
  // The scaled value serves the checks only; w is returned unscaled because distance() applies the
  // precision itself. A weight of 2.5 fails with precision 1 but passes with 10, as 25. The small
  // tolerance below absorbs binary rounding, such as 100 * 0.29 coming out just under 29.
  const double scaled = static_cast<double>(precision_) * w;
  if (!(scaled <= static_cast<double>(max_leg_seconds())))
    fail(line,
         "weight " + std::string(token) +
             (precision_ == 1 ? std::string() : " x precision " + std::to_string(precision_)) +
             " is too large: " + max_leg_reason());
  // TSPLIB's explicit weights are whole numbers; a fraction is kept only
  // through --precision, never rounded away unseen.
  if (std::abs(scaled - std::nearbyint(scaled)) > 1e-9 * std::max(1.0, scaled))
    fail(line,
         "weight " + std::string(token) + " is not a whole number" +
             (precision_ == 1 ? std::string()
                              : " once multiplied by the precision " + std::to_string(precision_)) +
             " (explicit weights are whole; --precision P keeps P-ths)");
  return w;
}

std::size_t TsplibParser::read_weights(std::size_t i) {
  require_dimension(i, "EDGE_WEIGHT_SECTION");
  if (format_.empty()) fail(i + 1, "EDGE_WEIGHT_SECTION before EDGE_WEIGHT_FORMAT");
  const auto n = static_cast<std::size_t>(file_.dimension);
  // Needs the format and a positive DIMENSION, hence the two checks above.
  const std::size_t count = weight_count();
  // Count the weights before the table is made: a short file must not
  // allocate a table for the DIMENSION it announces.
  require_weights(i, count);
  const auto too_many = [&](std::size_t line) {
    fail(line, "EDGE_WEIGHT_SECTION holds more weights than " + format_ + " with DIMENSION " +
                   std::to_string(file_.dimension) + " needs (" + std::to_string(count) + ")");
  };
  file_.weights.assign(n * n, 0.0);
  CellWalk cell(format_, n);
  std::size_t read = 0;
  std::size_t line = i + 1;
  while (read < count) {
    line = next_nonblank(line);
    if (!is_data(line))
      fail(line < lines_.size() ? line + 1 : 0,
           "EDGE_WEIGHT_SECTION holds " + std::to_string(read) + " weights, but " + format_ +
               " with DIMENSION " + std::to_string(file_.dimension) + " needs " +
               std::to_string(count));
    // Line breaks carry no meaning: the walk alone decides the cell, so a matrix row may span
    // lines or share one.
    for (const auto token : tsplib_split(lines_[line])) {
      // Catches a surplus on the same line as the last weight; the test after the loop catches one
      // on a later line.
      if (read == count) too_many(line + 1);
      const std::size_t r = cell.row(), c = cell.column();
      const double w = weight(token, line + 1, r, c);
      file_.weights[r * n + c] = w;
      // A triangle gives each pair once, so it is mirrored. With n = 3, the last LOWER_ROW weight,
      // cell (2, 1), fills indices 7 and 5.
      if (format_ != "FULL_MATRIX") file_.weights[c * n + r] = w;
      ++read;
      cell.advance();
    }
    ++line;
  }
  line = next_nonblank(line);
  if (is_data(line)) too_many(line + 1);
  return line;
}

std::size_t TsplibParser::read_depots(std::size_t i) {
  require_dimension(i, "DEPOT_SECTION");
  std::size_t line = i + 1;
  while (true) {
    line = next_nonblank(line);
    if (!is_data(line)) fail(line < lines_.size() ? line + 1 : 0, "DEPOT_SECTION must end with -1");
    for (const auto token : tsplib_split(lines_[line])) {
      const long long d = whole(token, line + 1);
      // The -1 ends the section at once and the rest of its line is not read. If no node came
      // before it, depot stays unset and the mission falls back to node 1.
      if (d == -1) return line + 1;
      if (d < 1 || d > file_.dimension)
        fail(line + 1,
             "depot " + std::to_string(d) + " outside 1.." + std::to_string(file_.dimension));
      if (file_.depot) fail(line + 1, "several depots: only one is supported");
      // Stored from 0, so node 1 becomes index 0.
      file_.depot = static_cast<std::size_t>(d - 1);
    }
    ++line;
  }
}

}  // namespace uav
