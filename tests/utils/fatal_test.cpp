/*
 * Checks how failures that escape a program body become a report and an exit status. Three tests
 * hand a body to run_captured and compare the status and the output it gives back. The last covers
 * exceptions that hit a noexcept boundary and so never reach an outer catch block; there the
 * terminate handler has to produce the report, which takes a death test.
 */
#include "utils/fatal.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "utils/failure.hpp"

namespace uav {
namespace {

// One failing body with the complete text expected on standard error, final newline included; what
// only labels a failed check.
struct Case {
  const char* what;
  void (*body)();
  std::string report;
};

TEST(RunReportingFailures, ReportsEachFailureAndReturnsTwo) {
  const Case cases[] = {
      {"index", [] { index_out_of_bounds(); },
       "Fatal error: exception Invalid_argument(\"index out of bounds\")\n"},
      {"random", [] { throw InvalidArgument("Random.int"); },
       "Fatal error: exception Invalid_argument(\"Random.int\")\n"},
      {"array", [] { throw InvalidArgument("Array.make"); },
       "Fatal error: exception Invalid_argument(\"Array.make\")\n"},
      {"int", [] { throw GeneralFailure("int_of_string"); },
       "Fatal error: exception Failure(\"int_of_string\")\n"},
      {"tl", [] { throw GeneralFailure("tl"); }, "Fatal error: exception Failure(\"tl\")\n"},
      {"not found", [] { throw NotFound(); }, "Fatal error: exception Not_found\n"},
      {"oom", [] { throw OutOfMemory(); }, "Fatal error: exception Out_of_memory\n"},
      {"bad_alloc", [] { throw std::bad_alloc(); }, "Fatal error: exception Out_of_memory\n"},
      {"graphics", [] { throw GraphicFailure("Cannot open display :9"); },
       "Fatal error: exception Graphics.Graphic_failure(\"Cannot open display :9\")\n"},
      {"other", [] { throw std::runtime_error("odd"); },
       "Fatal error: exception Failure(\"odd\")\n"},
  };
  for (const auto& c : cases) {
    const auto r = testing::run_captured(c.body);
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, c.report) << c.what;
  }
}

TEST(RunReportingFailures, NormalEndReturnsZeroAndFlushes) {
  const auto r = testing::run_captured([] { std::printf("12\t "); });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "12\t ");
  EXPECT_EQ(r.err, "");
}

TEST(RunReportingFailures, StandardOutputIsFlushedBeforeTheReport) {
  // Both streams go to one file: the pending output must come first.
  for (bool bad_alloc : {false, true}) {
    const auto r = testing::run_captured(
        [bad_alloc] {
          // No newline and no flush here, so the text may still sit in the stdio buffer when the
          // exception is thrown.
          std::printf("partial line");
          if (bad_alloc) throw std::bad_alloc();
          throw NotFound();
        },
        /*merged=*/true);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, std::string("partial lineFatal error: exception ") +
                         (bad_alloc ? "Out_of_memory" : "Not_found") + "\n");
  }
}

void throw_bad_alloc() {
  throw std::bad_alloc();
}
void throw_not_found() {
  throw NotFound();
}
// An exception cannot leave this function: it ends in std::terminate.
void call_noexcept(void (*f)()) noexcept {
  f();
}

TEST(RunReportingFailuresDeathTest, ExceptionThroughNoexceptStillReportsAndExitsTwo) {
  // The threadsafe style starts the test binary afresh for each death test instead of carrying on
  // in a forked copy.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The handler is installed inside the statement, so only the child process gets it and the test
  // runner's own handler stays as it was.
  EXPECT_EXIT(
      {
        install_terminate_handler();
        call_noexcept(&throw_bad_alloc);
      },
      ::testing::ExitedWithCode(2), "^Fatal error: exception Out_of_memory\n$");
  EXPECT_EXIT(
      {
        install_terminate_handler();
        call_noexcept(&throw_not_found);
      },
      ::testing::ExitedWithCode(2), "^Fatal error: exception Not_found\n$");
}

}  // namespace
}  // namespace uav
