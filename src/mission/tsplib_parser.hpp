#pragma once
// Reading a TSPLIB file (TYPE TSP or ATSP): its keywords and sections, checked
// line by line, before any mission is built from them (tsplib.cpp).

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scenario/scenario_data.hpp"

namespace uav {

enum class TsplibWeight { euc_2d, ceil_2d, att, geo, explicit_ };

// What a TSPLIB file says, checked: a DIMENSION, an EDGE_WEIGHT_TYPE, and the
// coordinates or the weights that it needs.
struct TsplibFile {
  std::string type = "TSP";
  long long dimension = 0;
  TsplibWeight weight = TsplibWeight::euc_2d;
  std::string weight_name;
  std::vector<Point> coords;             // one per node; EXPLICIT: only their number counts
  std::vector<std::size_t> coord_lines;  // the line of each node's coordinates
  std::vector<Point> display;            // DISPLAY_DATA_SECTION, maybe empty
  std::vector<double> weights;           // n x n for EXPLICIT
  std::optional<std::size_t> depot;      // DEPOT_SECTION, from 0
};

// A line without its surrounding blanks; its blank-separated tokens.
std::string_view tsplib_trim(std::string_view s);
std::vector<std::string_view> tsplib_split(std::string_view s);

// TSPLIB's geographical coordinate DDD.MM (degrees, then minutes) to decimal
// degrees.
double geo_degrees(double v);

class TsplibParser {
 public:
  // machines and precision shape the scenario the file becomes: they bound
  // the weights that fit its legs.
  TsplibParser(const std::string& file, const std::string& text, int machines, long precision);

  TsplibFile parse();

 private:
  [[noreturn]] void fail(std::size_t line, const std::string& reason) const;

  // A decimal number (digits, maybe a point, a sign and an exponent): no
  // hexadecimal, no inf or nan, nothing a double cannot hold.
  double number(std::string_view token, std::size_t line) const;
  long long whole(std::string_view token, std::size_t line) const;

  // The next line that is not blank, from i on (lines_.size() at the end).
  std::size_t next_nonblank(std::size_t i) const;
  bool is_data(std::size_t i) const;

  // index: the section's line, counted from 0.
  void require_dimension(std::size_t index, const char* section) const;

  // One keyword line or section starting at line index i; the index of the
  // line after it.
  std::size_t read_keyword(std::size_t i);
  // A keyword with a value on its line (TYPE, DIMENSION, ...); false for
  // any other.
  bool read_value(const std::string& key, std::string_view value, std::size_t line);
  // The checks once every keyword is read.
  void check_complete();

  std::size_t read_coordinates(std::size_t i, const char* section, std::vector<Point>& out,
                               std::vector<std::size_t>& lines);
  // GEO: every value DDD.MM must be a latitude (x) or a longitude (y).
  void check_geo(const std::vector<Point>& values, const std::vector<std::size_t>& lines) const;
  std::size_t read_weights(std::size_t i);
  // How many weights the EDGE_WEIGHT_FORMAT lists for the DIMENSION.
  std::size_t weight_count() const;
  // Fails at the section's end unless it holds count weights.
  void require_weights(std::size_t i, std::size_t count) const;
  // One weight for the cell (r, c), checked against the legs it becomes.
  double weight(std::string_view token, std::size_t line, std::size_t r, std::size_t c) const;
  std::size_t read_depots(std::size_t i);
  // Nodes of the scenario: the tasks, then a start and an end per machine.
  long long nodes() const { return file_.dimension - 1 + 2LL * machines_; }
  // Refuses a keyword or section given twice (the second would replace the
  // first silently); NAME and COMMENT may repeat.
  void once(const std::string& key, std::size_t line);

  const std::string& path_;
  int machines_;
  long precision_;
  std::vector<std::string_view> lines_;

  TsplibFile file_;
  std::size_t dimension_line_ = 0;
  bool have_weight_ = false;
  bool have_coords_ = false;
  bool have_weights_ = false;
  std::vector<std::size_t> display_lines_;
  std::string format_;
  std::size_t format_line_ = 0;
  std::map<std::string, std::size_t, std::less<>> seen_;
};

}  // namespace uav
