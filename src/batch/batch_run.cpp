#include "batch/batch_run.hpp"

#include <algorithm>

namespace uav {

const char* stop_reason_name(StopReason reason) noexcept {
  switch (reason) {
    case StopReason::iterations:
      return "iterations";
    case StopReason::cpu_seconds:
      return "cpu-seconds";
    case StopReason::improvements:
      return "improvements";
    case StopReason::interrupted:
      break;
  }
  return "interrupted";
}

void print_summary(std::FILE* err, const BatchResult& result) {
  std::fprintf(err, "iterations: %ld\n", result.iterations);
  std::fprintf(err, "candidates examined: %ld\n", result.candidates_examined);
  std::fprintf(err, "improvements: %ld\n", result.improvements);
  std::fprintf(err, "processor time: %.2f s\n", result.cpu_seconds);
  std::fprintf(err, "best cost vector:");
  for (int d : result.best_durations) std::fprintf(err, " %d", d);
  if (!result.best_durations.empty()) {
    std::fprintf(err, " (longest %d)",
                 *std::max_element(result.best_durations.begin(), result.best_durations.end()));
  }
  std::fprintf(err, "\nstopped by: %s\n", stop_reason_name(result.reason));
  std::fflush(err);
}

}  // namespace uav
