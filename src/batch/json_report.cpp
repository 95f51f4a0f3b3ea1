/*
 * Builds the JSON records of a run, one for an improvement and one for the final summary, and
 * appends records to a file as single lines. The file is opened by the first write and published
 * as soon as that line is in it; later lines go to the same open file. The first failure is kept
 * as text instead of being thrown, and every later write or close then does nothing.
 */
#include "batch/json_report.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "batch/batch_run.hpp"
#include "plans/leximin.hpp"
#include "utils/failure.hpp"

namespace uav {

namespace {

// Processor seconds to the microsecond: finer digits say nothing of a run.
double to_microseconds(double seconds) {
  // For example, 1.23456789 becomes 1234567.89, rounds to 1234568 and returns as 1.234568.
  return std::round(seconds * 1e6) / 1e6;
}

// The longest route, null without machines.
Json longest_or_null(const CostVector& durations) {
  if (durations.empty()) return nullptr;
  return longest(durations);
}

// Per machine: its sorties in flying order ({"tasks":[...],"duration":s}),
// or null for a machine that flies one flight.
Json sorties_json(const Solution& solution) {
  Json all = Json::array();
  for (const auto& flown : solution.sorties()) {
    if (!flown) {
      // The null holds the machine's place, so that entry k here still belongs to route k.
      all.push_back(nullptr);
      continue;
    }
    Json list = Json::array();
    for (const FlownSortie& s : *flown)
      list.push_back(Json{{"tasks", s.tasks}, {"duration", s.duration}});
    all.push_back(std::move(list));
  }
  return all;
}

}  // namespace

Json improvement_record(const Improvement& improvement) {
  Json j;
  j["type"] = "improvement";
  j["time"] = to_microseconds(improvement.time);
  j["iteration"] = improvement.iteration;
  j["longest"] = longest_or_null(improvement.solution.durations());
  j["durations"] = improvement.solution.durations();
  j["routes"] = improvement.solution.routes();
  // The key is absent, not null, when the planning has no sorties; the summary does the same.
  if (improvement.solution.has_sorties()) j["sorties"] = sorties_json(improvement.solution);
  return j;
}

Json summary_record(const Scenario& sc, const char* solver, const RunResult& result) {
  const CostVector& best = result.best.durations();
  Json j;
  j["type"] = "summary";
  j["tasks"] = sc.nb_tasks();
  j["machines"] = sc.nb_machines();
  j["iterations"] = result.iterations;
  j["candidates_examined"] = result.candidates_examined;
  j["improvements"] = result.improvements;
  j["cpu_seconds"] = to_microseconds(result.cpu_seconds);
  j["stopped_by"] = stop_reason_name(result.reason);
  j["solver"] = solver;
  j["proved"] = result.proved;
  j["longest"] = longest_or_null(best);
  j["durations"] = best;
  j["routes"] = result.best.routes();
  if (result.best.has_sorties()) j["sorties"] = sorties_json(result.best);
  if (result.lower_bound) {
    j["lower_bound"] = *result.lower_bound;
    j["lower_bound_seconds"] = to_microseconds(result.lower_bound_seconds);
    // Without durations the bound is still written, but there is no route to compare with it, so
    // both keys below are left out.
    if (!best.empty()) {
      const std::int64_t longest_route = longest(best);
      j["gap_percent"] = gap_percent(longest_route, *result.lower_bound);
      // Weaker than "proved": a longest route of 900 against a bound of 900 gives true here even
      // while "proved" is false, since shorter routes may still improve.
      j["optimal"] = result.proved || longest_route <= *result.lower_bound;
    }
  }
  return j;
}

void JsonLinesFile::write(const Json& object) {
  if (!failure_.empty()) return;
  // Without an indent, dump puts the whole object on one line, so the newline ends exactly one
  // record.
  const std::string line = object.dump() + "\n";
  try {
    if (!file_) {
      file_.emplace(path_);
      file_->write(line.data(), line.size());
      // Publishing only after the first complete line means that a failure before this point
      // leaves the file already at the path in place.
      file_->publish();
    } else {
      file_->write(line.data(), line.size());
    }
    // Counted only once the write has succeeded, since fail() reports this number as the complete
    // lines.
    ++lines_;
  } catch (const GeneralFailure& e) {
    fail(e.message().value_or(e.text()));
  }
}

void JsonLinesFile::close() {
  if (!file_ || !failure_.empty()) return;
  try {
    file_->close();
  } catch (const GeneralFailure& e) {
    fail(e.message().value_or(e.text()));
  }
}

void JsonLinesFile::fail(const std::string& reason) {
  // Unpublished, it takes its temporary file away with it.
  file_.reset();
  // Zero lines means that nothing was published.
  if (lines_ == 0) {
    failure_ = reason + " (the previous file is kept)";
  } else {
    failure_ = reason + " (it holds the first " + std::to_string(lines_) + " line" +
               (lines_ == 1 ? "" : "s") + " of this run, each complete)";
  }
}

}  // namespace uav
