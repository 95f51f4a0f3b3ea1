#include "run/run.hpp"

namespace uav {

const char* stop_reason_name(StopReason reason) noexcept {
  switch (reason) {
    case StopReason::iterations:
      return "iterations";
    case StopReason::cpu_seconds:
      return "cpu-seconds";
    case StopReason::improvements:
      return "improvements";
    case StopReason::exhausted:
      return "exhausted";
    case StopReason::idle_restarts:
      return "idle-restarts";
    case StopReason::interrupted:
      break;
  }
  return "interrupted";
}

std::optional<StopReason> limit_reached(const Limits& limits, long iterations, long improvements,
                                        double seconds) {
  if (limits.stop_requested && limits.stop_requested()) return StopReason::interrupted;
  if (limits.improvements && improvements >= *limits.improvements) return StopReason::improvements;
  if (limits.iterations && iterations >= *limits.iterations) return StopReason::iterations;
  if (limits.cpu_seconds && seconds >= *limits.cpu_seconds) return StopReason::cpu_seconds;
  return std::nullopt;
}

}  // namespace uav
