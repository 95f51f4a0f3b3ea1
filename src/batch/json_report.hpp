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
#include <optional>
#include <string>

#include "batch/batch_run.hpp"
#include "batch/output_file.hpp"
#include "scenario/scenario.hpp"

namespace uav {

using Json = nlohmann::ordered_json;

Json improvement_record(const Improvement& improvement);
Json summary_record(const Scenario& sc, const BatchResult& result);

// Appends one object per line. The run's lines go to a new file that takes
// the place of path atomically when the first line is in it (see
// ReplacingFile): at every instant the file at path is either the file that
// was there before the run, untouched, or this run's lines so far, each one
// complete (a line goes out in one write call). A run that fails or is
// killed before its first line leaves path as it was.
class JsonLinesFile {
 public:
  explicit JsonLinesFile(std::string path) : path_(std::move(path)) {}

  // Throws GeneralFailure when the file cannot be written.
  void write(const Json& object);
  // Closes the file; throws GeneralFailure when the last bytes cannot be written.
  void close();

 private:
  std::string path_;
  std::optional<ReplacingFile> file_;
};

}  // namespace uav
