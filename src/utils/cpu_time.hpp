#pragma once

namespace uav {

// Processor time used by the process so far (user plus system), in seconds.
double cpu_time() noexcept;

}  // namespace uav
