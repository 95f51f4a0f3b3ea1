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

#include "batch/output_file.hpp"
#include "run/run.hpp"
#include "scenario/scenario.hpp"

namespace uav {

using Json = nlohmann::ordered_json;

Json improvement_record(const Improvement& improvement);
Json summary_record(const Scenario& sc, const char* solver, const RunResult& result);

// Appends one object per line. The run's lines go to a new file that takes
// the place of path atomically when the first line is in it (see
// ReplacingFile): at every instant the file at path is either the file that
// was there before the run, untouched, or this run's lines so far, each one
// complete (a line goes out in one write call). A run that fails or is
// killed before its first line leaves path as it was.
//
// A line that cannot be written (a full disk) is not there at all: the file
// keeps the lines before it, or the previous file if it was the first, and
// the later lines are dropped, so that the run itself can go on to its end.
// failure() then says what happened.
class JsonLinesFile {
 public:
  explicit JsonLinesFile(std::string path) : path_(std::move(path)) {}

  void write(const Json& object);
  void close();
  // Empty while every line went out; else the reason, naming the file and
  // what it holds.
  const std::string& failure() const noexcept { return failure_; }

 private:
  void fail(const std::string& reason);
  std::string path_;
  std::optional<ReplacingFile> file_;
  long lines_ = 0;
  std::string failure_;
};

}  // namespace uav
