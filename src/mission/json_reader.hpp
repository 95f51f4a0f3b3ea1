#pragma once
// Reading a JSON mission: typed access to the parsed document in which every
// fault is an InputError naming the file, the JSON path and the reason.

#include <cstddef>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

namespace uav {

// "a string", "an array", ... for messages ("a number" for every number).
const char* json_type_name(const nlohmann::json& v);

// path[i]
std::string at_index(const std::string& path, std::size_t i);

// An id as text, for uniqueness and for the keys of per-machine tables.
std::string id_text(const nlohmann::json& id);

struct JsonReader {
  const std::string& file;

  [[noreturn]] void fail(const std::string& path, const std::string& reason) const;

  // v is of the type (number_float stands for any number).
  void expect(const nlohmann::json& v, nlohmann::json::value_t type, const char* what,
              const std::string& path) const;

  // v is an object whose keys are all allowed.
  const nlohmann::json& object(const nlohmann::json& v, const std::string& path,
                               std::initializer_list<const char*> allowed) const;

  const nlohmann::json& required(const nlohmann::json& obj, const std::string& path,
                                 const char* key) const;

  static const nlohmann::json* optional(const nlohmann::json& obj, const char* key);

  // A finite number >= min (> min when min_open).
  double number(const nlohmann::json& v, const std::string& path, double min, bool min_open,
                const char* what) const;

  // A whole number in [min, max]. JSON does not tell 60 from 60.0 (nor does
  // the schema's "integer"): a number with no fraction is whole however it is
  // written. why, when given, says where max comes from.
  long long integer(const nlohmann::json& v, const std::string& path, long long min, long long max,
                    const char* what, const std::string& why = "") const;

  const nlohmann::json& array(const nlohmann::json& v, const std::string& path) const;
};

// The document of text, refusing a key given twice in one object (the parser
// would keep the last value silently); a syntax error is told by line and
// column.
nlohmann::json parse_json_document(const JsonReader& r, const std::string& text);

}  // namespace uav
