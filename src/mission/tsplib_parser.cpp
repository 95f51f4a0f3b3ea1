/*
 * Cuts a TSPLIB text into lines and reads it one keyword at a time into a TsplibFile, passing data
 * sections to their own readers, which return the index where reading resumes. Lines are indexed
 * from 0 inside and reported from 1 in errors, and every failure is thrown as an InputError. The
 * lines are views into the caller's text and the path is a reference, so both must outlive the
 * parser. DIMENSION has to precede the sections that depend on it, while checks that combine
 * several keywords wait until the whole file is read.
 */
#include "mission/tsplib_parser.hpp"

#include <cctype>
#include <charconv>
#include <cmath>

#include "mission/mission.hpp"
#include "mission/mission_internal.hpp"

namespace uav {

// Only the view shrinks; no text is copied. Since '\r' counts as a blank, Windows line ends vanish
// here. The casts matter because std::isspace is undefined for negative char values.
std::string_view tsplib_trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> tsplib_split(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    const std::size_t b = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    // Trailing blanks leave i equal to b at the end of the line, so "1 2 " gives two tokens and no
    // empty third.
    if (i > b) out.push_back(s.substr(b, i - b));
  }
  return out;
}

namespace {

// Tells a data line from a keyword line by its first character. The '-' is needed for negative
// values and for the -1 that closes a depot list; an empty token is treated as a blank and is no
// number.
bool starts_number(std::string_view token) {
  const char c = token.empty() ? ' ' : token.front();
  return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
}

}  // namespace

TsplibParser::TsplibParser(const std::string& file, const std::string& text, int machines,
                           long precision)
    : path_(file), machines_(machines), precision_(precision) {
  std::size_t b = 0;
  // With <= a text ending in a newline yields one last empty line, which next_nonblank skips.
  // Stepping to e + 1 = text.size() + 1 ends the loop.
  while (b <= text.size()) {
    std::size_t e = text.find('\n', b);
    if (e == std::string::npos) e = text.size();
    lines_.emplace_back(text.data() + b, e - b);
    b = e + 1;
  }
}

void TsplibParser::fail(std::size_t line, const std::string& reason) const {
  throw InputError(path_, line == 0 ? std::string() : "line " + std::to_string(line), reason);
}

double TsplibParser::number(std::string_view token, std::size_t line) const {
  std::string_view digits = token;
  // std::from_chars accepts a leading '-' but no '+', so a '+' is dropped first.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  const std::size_t lead = !digits.empty() && digits.front() == '-' ? 1 : 0;
  double v = 0.0;
  const auto [p, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::general);
  // The length is tested first so that digits[lead] exists, as it would not for "-" alone. The
  // character test turns away "inf" and "nan", and comparing p with the end turns away leftovers:
  // "0x10" stops at the 'x'.
  if (digits.size() <= lead ||
      !(std::isdigit(static_cast<unsigned char>(digits[lead])) || digits[lead] == '.') ||
      ec != std::errc() || p != digits.data() + digits.size() || !std::isfinite(v))
    fail(line, "not a number: '" + std::string(token) + "'");
  return v;
}

long long TsplibParser::whole(std::string_view token, std::size_t line) const {
  long long v = 0;
  const auto [p, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
  // The whole token must be consumed, so "3.0" fails at its point; a leading '+' fails as well.
  if (ec != std::errc() || p != token.data() + token.size())
    fail(line, "not a whole number: '" + std::string(token) + "'");
  return v;
}

std::size_t TsplibParser::next_nonblank(std::size_t i) const {
  while (i < lines_.size() && tsplib_trim(lines_[i]).empty()) ++i;
  return i;
}

// False past the last line, so section loops need no bounds test of their own. A section thus ends
// at the first nonblank line that does not start like a number.
bool TsplibParser::is_data(std::size_t i) const {
  if (i >= lines_.size()) return false;
  const auto tokens = tsplib_split(lines_[i]);
  return !tokens.empty() && starts_number(tokens.front());
}

void TsplibParser::require_dimension(std::size_t index, const char* section) const {
  if (file_.dimension <= 0) fail(index + 1, std::string(section) + " before DIMENSION");
}

void TsplibParser::once(const std::string& key, std::size_t line) {
  // emplace leaves an existing entry alone, so it->second is still the line of the first
  // appearance.
  const auto [it, fresh] = seen_.emplace(key, line);
  if (!fresh) fail(line, key + " given twice (first at line " + std::to_string(it->second) + ")");
}

// The result is moved out of file_, so a parser serves for one call. The loop ends because
// read_keyword returns an index beyond the one it was given.
TsplibFile TsplibParser::parse() {
  std::size_t i = next_nonblank(0);
  while (i < lines_.size()) i = next_nonblank(read_keyword(i));
  check_complete();
  return std::move(file_);
}

std::size_t TsplibParser::read_keyword(std::size_t i) {
  const std::string_view line = tsplib_trim(lines_[i]);
  std::size_t k = 0;
  while (k < line.size() && (std::isalnum(static_cast<unsigned char>(line[k])) || line[k] == '_'))
    ++k;
  const std::string key(line.substr(0, k));
  std::string_view value = tsplib_trim(line.substr(k));
  // The colon is optional: "DIMENSION : 5", "DIMENSION: 5" and "DIMENSION 5" all give the value
  // "5".
  if (!value.empty() && value.front() == ':') value = tsplib_trim(value.substr(1));
  const std::size_t no = i + 1;
  // Jumping to the end stops the loop in parse, so text after EOF is ignored.
  if (key == "EOF") return lines_.size();
  if (key == "NAME" || key == "COMMENT") return i + 1;
  once(key, no);
  if (key == "NODE_COORD_SECTION") {
    have_coords_ = true;
    return read_coordinates(i, "NODE_COORD_SECTION", file_.coords, file_.coord_lines);
  }
  if (key == "DISPLAY_DATA_SECTION")
    return read_coordinates(i, "DISPLAY_DATA_SECTION", file_.display, display_lines_);
  if (key == "EDGE_WEIGHT_SECTION") {
    have_weights_ = true;
    return read_weights(i);
  }
  if (key == "DEPOT_SECTION") return read_depots(i);
  if (key == "CAPACITY" || key == "EDGE_DATA_FORMAT" || key == "DEMAND_SECTION" ||
      key == "EDGE_DATA_SECTION" || key == "FIXED_EDGES_SECTION" || key == "TOUR_SECTION")
    fail(no, key + " is not supported");
  if (!read_value(key, value, no))
    fail(no, "unknown keyword or section '" +
                 std::string(line.substr(0, std::min<std::size_t>(line.size(), 40))) + "'");
  return i + 1;
}

bool TsplibParser::read_value(const std::string& key, std::string_view value, std::size_t no) {
  static const std::map<std::string, TsplibWeight, std::less<>> kWeights = {
      {"EUC_2D", TsplibWeight::euc_2d},
      {"CEIL_2D", TsplibWeight::ceil_2d},
      {"ATT", TsplibWeight::att},
      {"GEO", TsplibWeight::geo},
      {"EXPLICIT", TsplibWeight::explicit_}};
  if (key == "TYPE") {
    file_.type = std::string(value);
    if (file_.type != "TSP" && file_.type != "ATSP")
      fail(no, "TYPE " + file_.type + " is not supported (TSP or ATSP)");
  } else if (key == "DIMENSION") {
    file_.dimension = whole(value, no);
    dimension_line_ = no;
    if (file_.dimension < 1) fail(no, "DIMENSION must be at least 1");
    // The tables are allocated from here on: refuse what memory cannot hold.
    check_mission_size(path_, "line " + std::to_string(no), file_.dimension - 1, machines_, 3);
  } else if (key == "EDGE_WEIGHT_TYPE") {
    const auto it = kWeights.find(value);
    if (it == kWeights.end())
      fail(no, "EDGE_WEIGHT_TYPE " + std::string(value) +
                   " is not supported (EUC_2D, CEIL_2D, ATT, GEO or EXPLICIT)");
    file_.weight = it->second;
    file_.weight_name = it->first;
    have_weight_ = true;
  } else if (key == "EDGE_WEIGHT_FORMAT") {
    format_ = std::string(value);
    // The line is kept because TYPE may come after the format, and only check_complete can tell
    // whether the two agree.
    format_line_ = no;
    if (format_ != "FULL_MATRIX" && format_ != "UPPER_ROW" && format_ != "LOWER_ROW" &&
        format_ != "UPPER_DIAG_ROW" && format_ != "LOWER_DIAG_ROW")
      fail(no, "EDGE_WEIGHT_FORMAT " + format_ +
                   " is not supported (FULL_MATRIX, UPPER_ROW, LOWER_ROW, UPPER_DIAG_ROW or "
                   "LOWER_DIAG_ROW)");
  } else if (key == "NODE_COORD_TYPE") {
    if (value != "TWOD_COORDS")
      fail(no, "NODE_COORD_TYPE " + std::string(value) + " is not supported (TWOD_COORDS)");
  } else if (key == "DISPLAY_DATA_TYPE") {
    if (value != "COORD_DISPLAY" && value != "TWOD_DISPLAY" && value != "NO_DISPLAY")
      fail(no, "DISPLAY_DATA_TYPE " + std::string(value) + " is not supported");
  } else {
    return false;
  }
  return true;
}

void TsplibParser::check_complete() {
  if (file_.dimension == 0) fail(0, "no DIMENSION");
  if (!have_weight_) fail(0, "no EDGE_WEIGHT_TYPE");
  if (file_.weight == TsplibWeight::explicit_) {
    if (format_.empty()) fail(0, "EDGE_WEIGHT_TYPE EXPLICIT without EDGE_WEIGHT_FORMAT");
    if (file_.type == "ATSP" && format_ != "FULL_MATRIX")
      fail(format_line_, "an ATSP matrix must be a FULL_MATRIX");
    if (!have_weights_) fail(0, "no EDGE_WEIGHT_SECTION");
    // distance() uses coords.size() as the row width of the weights, so it must equal the
    // DIMENSION even when no coordinates were given.
    file_.coords.resize(static_cast<std::size_t>(file_.dimension));  // only its size is used
  } else {
    if (!have_coords_) fail(0, "no NODE_COORD_SECTION");
  }
  // The ranges are checked this late because EDGE_WEIGHT_TYPE may follow the coordinates. An empty
  // display list passes.
  if (file_.weight == TsplibWeight::geo) {
    check_geo(file_.coords, file_.coord_lines);
    check_geo(file_.display, display_lines_);
  }
}

}  // namespace uav
