/*
 * Parses JSON text and checks its values, turning each refusal into an InputError that names the
 * file, the place and the reason. parse_json_document comes first: it reports syntax errors by
 * line and column, while DuplicateKeyCheck follows the parser's events to refuse repeated keys.
 * The JsonReader methods then check the parsed values one at a time; callers pass the path of each
 * value along, and every failed check ends in fail.
 */
#include "mission/json_reader.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <vector>

#include "mission/mission.hpp"

namespace uav {

using nlohmann::json;

const char* json_type_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    case json::value_t::binary:
      return "binary data";
    case json::value_t::discarded:
      return "nothing";
    // The signed, unsigned and floating kinds of number share one name, as the distinction means
    // nothing to someone editing the file.
    default:
      return "a number";
  }
}

std::string at_index(const std::string& path, std::size_t i) {
  return path + "[" + std::to_string(i) + "]";
}

std::string id_text(const json& id) {
  return id.is_string() ? id.get<std::string>() : id.dump();
}

// Always throws. The checks below rely on that and go on to use the value without returning early.
void JsonReader::fail(const std::string& path, const std::string& reason) const {
  throw InputError(file, path, reason);
}

void JsonReader::expect(const json& v, json::value_t type, const char* what,
                        const std::string& path) const {
  // number_float stands for any number here: 3 is stored as an integer and would fail a plain type
  // comparison.
  const bool ok = type == json::value_t::number_float ? v.is_number() : v.type() == type;
  if (!ok) fail(path, std::string("expected ") + what + ", got " + json_type_name(v));
}

// Returns v itself, so the check can be wrapped around an access. An unexpected key foo at
// $.machines[0] is reported at $.machines[0].foo, together with the names allowed there.
const json& JsonReader::object(const json& v, const std::string& path,
                               std::initializer_list<const char*> allowed) const {
  expect(v, json::value_t::object, "an object", path);
  for (const auto& item : v.items()) {
    const std::string& key = item.key();
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; })) {
      std::string names;
      for (const char* a : allowed) {
        if (!names.empty()) names += ", ";
        names += a;
      }
      std::string where = path;
      where += '.';
      where += key;
      std::string reason = "unknown field (allowed here: ";
      reason += names;
      reason += ')';
      fail(where, reason);
    }
  }
  return v;
}

// The reference points into obj and is valid only as long as obj is. A key present with the value
// null counts as found.
const json& JsonReader::required(const json& obj, const std::string& path, const char* key) const {
  const auto it = obj.find(key);
  if (it == obj.end()) fail(path, std::string("missing field \"") + key + "\"");
  return *it;
}

// A null pointer means the key is absent; a key whose value is JSON null gives a pointer to that
// null value.
const json* JsonReader::optional(const json& obj, const char* key) {
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

double JsonReader::number(const json& v, const std::string& path, double min, bool min_open,
                          const char* what) const {
  expect(v, json::value_t::number_float, "a number", path);
  const double x = v.get<double>();
  if (!std::isfinite(x)) fail(path, "not a finite number");
  // With min 0, the value 0 passes when min_open is false and is refused when it is true.
  if (x < min || (min_open && x == min)) {
    std::ostringstream s;
    s << what << " must be " << (min_open ? "> " : ">= ") << min << ", got " << v.dump();
    fail(path, s.str());
  }
  return x;
}

// Accepts a float with no fractional part, so 3.0 is read as 3 while 2.5 is refused. A text in why
// is added in brackets after the allowed range.
long long JsonReader::integer(const json& v, const std::string& path, long long min, long long max,
                              const char* what, const std::string& why) const {
  if (!v.is_number()) fail(path, std::string("expected a whole number, got ") + json_type_name(v));
  const auto out_of_range = [&] {
    fail(path, std::string(what) + " must be between " + std::to_string(min) + " and " +
                   std::to_string(max) + (why.empty() ? "" : " (" + why + ")") + ", got " +
                   v.dump());
  };
  if (v.is_number_float()) {
    const double x = v.get<double>();
    if (!std::isfinite(x) || x != std::trunc(x))
      fail(path, std::string(what) + " must be a whole number, got " + v.dump());
    // Both bounds are far inside the range of long long, and so is x once
    // it passes them.
    if (x < static_cast<double>(min) || x > static_cast<double>(max)) out_of_range();
    return static_cast<long long>(x);
  }
  // Must come before the conversion below: an unsigned value beyond the range of long long would
  // turn negative there and be reported or accepted as a different number.
  if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(max))
    out_of_range();
  const long long x = v.get<long long>();
  if (x < min || x > max) out_of_range();
  return x;
}

const json& JsonReader::array(const json& v, const std::string& path) const {
  expect(v, json::value_t::array, "an array", path);
  return v;
}

namespace {

// Refuses a key given twice in one object, naming its path. The path is
// followed through the parser's events: one frame per open object or array.
class DuplicateKeyCheck {
 public:
  explicit DuplicateKeyCheck(const JsonReader& r) : r_(r) {}

  bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        frames_.push_back(Frame{true, {}, {}, 0});
        break;
      case json::parse_event_t::array_start:
        frames_.push_back(Frame{false, {}, {}, 0});
        break;
      case json::parse_event_t::key: {
        Frame& f = frames_.back();
        f.key = parsed.get<std::string>();
        // The key is stored in the frame before this test, so path names the repeated key itself:
        // for {"a":[{"b":1,"b":2}]} it gives $.a[0].b.
        if (!f.keys.insert(f.key).second)
          r_.fail(path(), "duplicate key \"" + f.key + "\" (a key may appear once in an object)");
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        // The finished frame is removed first, so that next_element advances the index of the
        // array around it.
        frames_.pop_back();
        next_element();
        break;
      case json::parse_event_t::value:
        next_element();
        break;
    }
    // Returning true tells the parser to keep the value; this check only watches.
    return true;
  }

 private:
  struct Frame {
    bool object;
    std::set<std::string> keys;
    std::string key;
    std::size_t index;
  };

  void next_element() {
    // Only arrays count elements; in an object the next key event sets the position. No frame is
    // left once the outermost value closes.
    if (!frames_.empty() && !frames_.back().object) ++frames_.back().index;
  }

  std::string path() const {
    std::string p = "$";
    for (const Frame& f : frames_) p += f.object ? "." + f.key : at_index("", f.index);
    return p;
  }

  const JsonReader& r_;
  std::vector<Frame> frames_;
};

// "line L, column C" of the character at offset stop.
std::string line_and_column(const std::string& text, std::size_t stop) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < stop; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

// parse_error is caught before json::exception because it derives from it and alone carries a
// position.
json parse_json_document(const JsonReader& r, const std::string& text) {
  try {
    return json::parse(text, DuplicateKeyCheck(r));
  } catch (const json::parse_error& e) {
    // e.byte counts from 1 the character at which the parser stopped.
    const std::size_t stop = e.byte == 0 ? 0 : std::min<std::size_t>(e.byte - 1, text.size());
    std::string reason = e.what();
    // nlohmann's text: "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
    const std::size_t colon = reason.find(": ");
    // Cuts the exception id and nlohmann's own position, which the line and column passed to fail
    // already give.
    if (colon != std::string::npos) reason = reason.substr(colon + 2);
    r.fail(line_and_column(text, stop), "not valid JSON: " + reason);
  } catch (const json::exception& e) {
    // A number too large for a double: nlohmann does not say where.
    std::string reason = e.what();
    const std::size_t bracket = reason.find("] ");
    if (bracket != std::string::npos) reason = reason.substr(bracket + 2);
    r.fail("$", "not valid JSON: " + reason);
  }
}

}  // namespace uav
