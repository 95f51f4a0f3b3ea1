#include "utils/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "utils/failure.hpp"

namespace uav {
namespace {

void report(const char* text) noexcept {
  std::fflush(stdout);
  std::fprintf(stderr, "Fatal error: exception %s\n", text);
  std::fflush(stderr);
}

[[noreturn]] void on_terminate() noexcept {
  // Reached when an exception escapes where it cannot be caught (a noexcept
  // function, a destructor): report it like the top-level handler would.
  if (auto eptr = std::current_exception()) {
    try {
      std::rethrow_exception(eptr);
    } catch (const Failure& f) {
      report(f.text().c_str());
    } catch (const std::bad_alloc&) {
      report("Out_of_memory");
    } catch (const std::exception& e) {
      report(Failure::describe("Failure", std::string(e.what())).c_str());
    } catch (...) {
      report("Failure(\"unknown exception\")");
    }
  } else {
    report("Failure(\"terminate called\")");
  }
  std::_Exit(2);
}

}  // namespace

void install_terminate_handler() noexcept {
  std::set_terminate(on_terminate);
}

int run_reporting_failures(const std::function<void()>& body) noexcept {
  install_terminate_handler();
  try {
    body();
    std::fflush(stdout);
    return 0;
  } catch (const Failure& f) {
    report(f.text().c_str());
  } catch (const std::bad_alloc&) {
    report("Out_of_memory");
  } catch (const std::exception& e) {
    report(Failure::describe("Failure", std::string(e.what())).c_str());
  } catch (...) {
    report("Failure(\"unknown exception\")");
  }
  return 2;
}

}  // namespace uav
