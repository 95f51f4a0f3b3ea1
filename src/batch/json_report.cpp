#include "batch/json_report.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "utils/failure.hpp"

namespace uav {

namespace {

Json longest(const CostVector& durations) {
  if (durations.empty()) return nullptr;
  return *std::max_element(durations.begin(), durations.end());
}

}  // namespace

Json improvement_record(const Improvement& improvement) {
  Json j;
  j["type"] = "improvement";
  j["time"] = improvement.time;
  j["iteration"] = improvement.iteration;
  j["longest"] = longest(improvement.durations);
  j["durations"] = improvement.durations;
  j["routes"] = improvement.planning.plans;
  return j;
}

Json summary_record(const Scenario& sc, const BatchResult& result) {
  Json j;
  j["type"] = "summary";
  j["tasks"] = sc.nb_tasks();
  j["machines"] = sc.nb_machines();
  j["iterations"] = result.iterations;
  j["candidates_examined"] = result.candidates_examined;
  j["improvements"] = result.improvements;
  j["cpu_seconds"] = result.cpu_seconds;
  j["stopped_by"] = stop_reason_name(result.reason);
  j["solver"] = result.solver;
  j["proved"] = result.proved;
  j["longest"] = longest(result.best_durations);
  j["durations"] = result.best_durations;
  j["routes"] = result.best.plans;
  if (result.lower_bound) {
    j["lower_bound"] = *result.lower_bound;
    if (!result.best_durations.empty()) {
      const int best =
          *std::max_element(result.best_durations.begin(), result.best_durations.end());
      j["gap_percent"] = gap_percent(best, *result.lower_bound);
      j["optimal"] = best <= *result.lower_bound;
    }
  }
  return j;
}

JsonLinesFile::~JsonLinesFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void JsonLinesFile::write(const Json& object) {
  if (file_ == nullptr) {
    file_ = std::fopen(path_.c_str(), "w");
    if (file_ == nullptr)
      throw GeneralFailure("cannot write " + path_ + ": " + std::strerror(errno));
  }
  const std::string line = object.dump() + "\n";
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0)
    throw GeneralFailure("cannot write " + path_ + ": " + std::strerror(errno));
}

void JsonLinesFile::close() {
  if (file_ == nullptr) return;
  std::FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0)
    throw GeneralFailure("cannot write " + path_ + ": " + std::strerror(errno));
}

}  // namespace uav
