/*
 * Gives each stop reason a fixed name; interrupted leaves the switch for the final return, which
 * also covers a value that matches no enumerator.
 */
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

}  // namespace uav
