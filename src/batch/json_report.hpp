#pragma once
// The JSON record of a run, as JSON Lines: one object per improving planning,
// in the order found, then one summary object, each a complete line written
// and flushed at once. A run that is interrupted (or killed) leaves a file
// whose every line is a valid object; the summary, when present, is last.
//
//   {"type":"improvement","time":0.12,"iteration":7,"longest":1234,
//    "durations":[1200,1234,...],"routes":[[40,3,17,44],...]}
//   {"type":"summary","tasks":40,"machines":4,"iterations":1000,...}

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "batch/batch_run.hpp"
#include "scenario/scenario.hpp"

namespace uav {

using Json = nlohmann::ordered_json;

Json improvement_record(const Improvement& improvement);
Json summary_record(const Scenario& sc, const BatchResult& result);

// Appends one object per line to a file that is created (or emptied) by the
// first write, so that nothing is touched when a run fails before writing.
class JsonLinesFile {
 public:
  explicit JsonLinesFile(std::string path) : path_(std::move(path)) {}
  ~JsonLinesFile();
  JsonLinesFile(const JsonLinesFile&) = delete;
  JsonLinesFile& operator=(const JsonLinesFile&) = delete;

  // Throws GeneralFailure when the file cannot be written.
  void write(const Json& object);
  // Closes the file; throws GeneralFailure when the last bytes cannot be written.
  void close();

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

}  // namespace uav
