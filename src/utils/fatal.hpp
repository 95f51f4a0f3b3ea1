#pragma once
// The top-level failure handler of the programs.

#include <cstdio>
#include <functional>

namespace uav {
class Failure;
}

namespace uav {

// Runs body. Any exception that escapes it is reported as the runtime does:
// standard output is flushed, "Fatal error: exception <failure>\n" goes to
// standard error, and the result is 2. Returns 0 when body returns normally
// and standard output is written without error (else it reports
// Sys_error with the system's text and returns 2).
int run_reporting_failures(const std::function<void()>& body) noexcept;

// Throws SysError when a write or flush on out has failed.
void check_output(std::FILE* out);

// Reports failure as the top-level handler does and ends the process with
// status 2 at once, from where an exception cannot be thrown (a callback of
// a C library).
[[noreturn]] void fail_at_once(const Failure& failure) noexcept;

// Makes memory exhaustion end like any other failure (Out_of_memory, exit 2)
// instead of std::terminate; installed by run_reporting_failures.
void install_terminate_handler() noexcept;

}  // namespace uav
