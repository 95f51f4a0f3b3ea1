/*
 * Sums user and system time over all the process's threads, so it can advance faster than the wall
 * clock.
 */
#include "utils/cpu_time.hpp"

#include <sys/resource.h>

namespace uav {

double cpu_time() noexcept {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_utime.tv_usec) * 1e-6 +
         static_cast<double>(ru.ru_stime.tv_sec) + static_cast<double>(ru.ru_stime.tv_usec) * 1e-6;
}

}  // namespace uav
