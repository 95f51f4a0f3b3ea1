#pragma once
// The top-level failure handler of the programs.

#include <functional>

namespace uav {

// Runs body. Any exception that escapes it is reported as the runtime does:
// standard output is flushed, "Fatal error: exception <failure>\n" goes to
// standard error, and the result is 2. Returns 0 when body returns normally.
int run_reporting_failures(const std::function<void()>& body) noexcept;

// Makes memory exhaustion end like any other failure (Out_of_memory, exit 2)
// instead of std::terminate; installed by run_reporting_failures.
void install_terminate_handler() noexcept;

}  // namespace uav
