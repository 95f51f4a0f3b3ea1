#include "utils/fatal.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "utils/failure.hpp"

namespace uav {
namespace {

// Flushes standard output, then reports the exception being handled (or
// eptr) on standard error the way the runtime names it.
void report(const std::exception_ptr& eptr) noexcept {
  std::fflush(stdout);
  std::string text = "Failure(\"terminate called\")";
  if (eptr) {
    try {
      std::rethrow_exception(eptr);
    } catch (const Failure& f) {
      text = f.text();
    } catch (const std::bad_alloc&) {
      text = "Out_of_memory";
    } catch (const std::exception& e) {
      text = Failure::describe("Failure", std::string(e.what()));
    } catch (...) {
      text = "Failure(\"unknown exception\")";
    }
  }
  std::fprintf(stderr, "Fatal error: exception %s\n", text.c_str());
  std::fflush(stderr);
}

// Reached when an exception escapes where it cannot be caught (a noexcept
// function, a destructor): report it like the top-level handler would.
[[noreturn]] void on_terminate() noexcept {
  report(std::current_exception());
  std::_Exit(2);
}

}  // namespace

void install_terminate_handler() noexcept {
  std::set_terminate(on_terminate);
}

void check_output(std::FILE* out) {
  // errno still tells the failed write: nothing runs between it and here
  // but the caller's return.
  const int error = errno != 0 ? errno : EIO;
  if (std::ferror(out) != 0) throw SysError(std::strerror(error));
}

void fail_at_once(const Failure& failure) noexcept {
  std::fflush(stdout);
  std::fprintf(stderr, "Fatal error: exception %s\n", failure.text().c_str());
  std::fflush(stderr);
  std::_Exit(2);
}

int run_reporting_failures(const std::function<void()>& body) noexcept {
  install_terminate_handler();
  try {
    body();
    std::fflush(stdout);
    check_output(stdout);
    return 0;
  } catch (...) {
    report(std::current_exception());
  }
  return 2;
}

}  // namespace uav
