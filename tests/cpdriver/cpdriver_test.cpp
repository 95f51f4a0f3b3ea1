/*
 * Starts the uavcp program as a child process and checks its exit status, its output lines and its
 * exact error text; the option parser and the model size estimate are called directly. Arguments
 * pass through run_uavcp to run_process and come back as a Result, whose lines the tests match
 * against the patterns below. Status 0 stands for a finished search or a help request, 2 for the
 * failures provoked here. Every run is a new process, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cpdriver/model_size.hpp"
#include "cpdriver/options.hpp"
#include "support/run_process.hpp"
#include "support/text_files.hpp"
#include "utils/failure.hpp"

namespace uav {
namespace {

TEST(CpOptions, ParsesTheFlagAndIgnoresPlainArguments) {
  struct Case {
    std::vector<const char*> argv;
    CpOptions::Action action;
    bool local;
    std::string unknown;
  };
  using A = CpOptions::Action;
  // The order of the arguments matters: "--help" ends the parse, so the "-bad" after it goes
  // unreported, while a "-local" before an unknown option has already taken effect and stays set.
  // A lone "-" counts as a plain argument.
  const std::vector<Case> cases = {
      {{"uavcp", "5", "2"}, A::run, false, ""},
      {{"uavcp", "5", "2", "-local"}, A::run, true, ""},
      {{"uavcp", "5", "2", "-local", "-local"}, A::run, true, ""},
      {{"uavcp", "5", "2", "more", "-local", "text"}, A::run, true, ""},
      {{"uavcp", "5", "2", "-"}, A::run, false, ""},
      {{"uavcp", "5", "2", "-help"}, A::help, false, ""},
      {{"uavcp", "5", "2", "--help", "-bad"}, A::help, false, ""},
      {{"uavcp", "5", "2", "-loc"}, A::unknown_option, false, "-loc"},
      {{"uavcp", "5", "2", "-local", "--local"}, A::unknown_option, true, "--local"},
  };
  for (const Case& c : cases) {
    // The vector holds no terminating null pointer, so the parser has to stop by the count.
    const CpOptions o = parse_cp_options(static_cast<int>(c.argv.size()), c.argv.data());
    std::string args;
    for (const char* a : c.argv) args += std::string(a) + " ";
    EXPECT_EQ(o.action, c.action) << args;
    EXPECT_EQ(o.local, c.local) << args;
    EXPECT_EQ(o.unknown, c.unknown) << args;
  }
}

struct Result {
  int status = -1;
  std::vector<std::string> out;
  std::string err;
};

// How long a run may take before the test calls it a hang: far more than any
// of these small runs needs.
constexpr double kHangGuard = 300.0;

// Runs uavcp with the arguments (separated by spaces), on the display of the
// environment unless env says otherwise, through the wrapper if any (found on
// the PATH).
Result run_uavcp(const std::string& args,
                 const std::map<std::string, std::optional<std::string>>& env = {},
                 const std::vector<std::string>& wrapper = {}) {
  // The wrapper goes first because it is the program that gets started, with uavcp and its
  // arguments as its own: prlimit --as=1000000000 uavcp 3000 4.
  std::vector<std::string> argv = wrapper;
  argv.push_back(UAVCP_PATH);
  // Splitting is by white space without quoting, so an argument passed this way can neither be
  // empty nor contain a space.
  std::istringstream words(args);
  for (std::string w; words >> w;) argv.push_back(w);
  const testing::ProcessResult p = testing::run_process(argv, kHangGuard, env);
  // The ASSERT macros need a void function, so a timeout is only recorded here and the caller
  // still gets a Result to check.
  EXPECT_FALSE(p.timed_out) << args;
  Result r;
  r.status = p.exit_code;
  r.out = testing::lines_of(p.out);
  r.err = p.err;
  return r;
}

const std::regex kEnd(R"(^end: [0-9]+\.[0-9] s$)");
// A report ends with one number per machine, each followed by a tab, so the two patterns differ
// only in that tail. "0.05\t120\t\t120\t" matches the first.
const std::regex kReport1(R"(^[0-9]+\.[0-9]{2}\t[0-9]+\t\t[0-9]+\t$)");
const std::regex kReport2(R"(^[0-9]+\.[0-9]{2}\t[0-9]+\t\t[0-9]+\t[0-9]+\t$)");

// Nine tasks on one machine: the exact search proves the optimum ("optimal"),
// the local search never frees all nine tasks and ends on its bound.
TEST(Uavcp, ExactSearchReportsProvesAndPrintsItsTime) {
  for (const char* args : {"9 1", "9 1 extra words"}) {
    const Result r = run_uavcp(args);
    EXPECT_EQ(r.status, 0) << args << r.err;
    // At least one report, "optimal" and the end line; the indexing from the back below relies on
    // this.
    ASSERT_GE(r.out.size(), 3u) << args;
    EXPECT_TRUE(std::regex_match(r.out.back(), kEnd)) << r.out.back();
    EXPECT_EQ(r.out[r.out.size() - 2], "optimal");
    for (std::size_t i = 0; i + 2 < r.out.size(); ++i)
      EXPECT_TRUE(std::regex_match(r.out[i], kReport1)) << r.out[i];
    EXPECT_EQ(r.err, "");
  }
}

TEST(Uavcp, LocalFlagRunsTheLocalSearch) {
  const Result exact = run_uavcp("9 1");
  for (const char* args : {"9 1 -local", "9 1 -local -local", "9 1 x -local y"}) {
    const Result r = run_uavcp(args);
    EXPECT_EQ(r.status, 0) << args << r.err;
    ASSERT_GE(r.out.size(), 2u) << args;
    EXPECT_TRUE(std::regex_match(r.out.back(), kEnd)) << r.out.back();
    for (std::size_t i = 0; i + 1 < r.out.size(); ++i)
      EXPECT_TRUE(std::regex_match(r.out[i], kReport1)) << args << ": " << r.out[i];
    // Same optimum as the proof, reached without one.
    ASSERT_GE(exact.out.size(), 3u);
    // The text before the first tab is a time that differs between runs, so the comparison starts
    // at the tab: "0.12\t340\t\t340\t" and "0.50\t340\t\t340\t" both leave "\t340\t\t340\t". The
    // last report is second from the end here but third in the exact run, where "optimal" follows
    // it.
    EXPECT_EQ(r.out[r.out.size() - 2].substr(r.out[r.out.size() - 2].find('\t')),
              exact.out[exact.out.size() - 3].substr(exact.out[exact.out.size() - 3].find('\t')));
  }
}

TEST(Uavcp, TwoMachines) {
  const Result r = run_uavcp("5 2");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.out.size(), 3u);
  EXPECT_TRUE(std::regex_match(r.out.back(), kEnd)) << r.out.back();
  EXPECT_TRUE(std::regex_match(r.out.front(), kReport2)) << r.out.front();
}

TEST(Uavcp, WithoutADisplayFailsAfterTheFirstReport) {
  const Result r = run_uavcp("5 2", {{"DISPLAY", ":9999"}});
  EXPECT_EQ(r.status, 2);
  // Exactly one line: the first report is out before the display is opened, and no end line
  // follows the failure.
  ASSERT_EQ(r.out.size(), 1u);
  EXPECT_TRUE(std::regex_match(r.out[0], kReport2)) << r.out[0];
  EXPECT_EQ(r.err,
            "Fatal error: exception Graphics.Graphic_failure(\"Cannot open display :9999\")\n");
}

TEST(Uavcp, LocalInPlaceOfANumberFailsInTheScenario) {
  for (const char* args : {"-local 2", "5 -local"}) {
    const Result r = run_uavcp(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(r.out.empty()) << args;
    // The message comes from the number conversion and not from the option check: the flag keeps
    // its place among the arguments and is read there as a number.
    EXPECT_EQ(r.err, "Fatal error: exception Failure(\"int_of_string\")\n") << args;
  }
}

TEST(Uavcp, UnknownOptionPrintsUsageOnStandardError) {
  const Result r = run_uavcp("5 2 -fast");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("unknown option '-fast'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(cp_usage()), std::string::npos) << r.err;
}

// Lines that cannot be written end the program, whether they are reports,
// the last line or the usage.
TEST(Uavcp, AnOutputThatCannotBeWrittenEndsTheProgram) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"8", "2"}, std::vector<std::string>{"5", "2", "-help"}}) {
    std::vector<std::string> argv{UAVCP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // Writes to /dev/full fail with "no space left". As display :9999 cannot be opened either, the
    // expected message also shows that the first report's write fails before the display is tried.
    const auto r = testing::run_process(argv, kHangGuard, {{"DISPLAY", ":9999"}}, "/dev/full");
    const std::string name = ::testing::PrintToString(args);
    ASSERT_FALSE(r.timed_out) << name;
    EXPECT_EQ(r.exit_code, 2) << name;
    EXPECT_EQ(r.err, "Fatal error: exception Sys_error(\"No space left on device\")\n") << name;
  }
}

TEST(UavcpModelSize, GrowsWithTheSquareOfTheNodesAndIsChecked) {
  EXPECT_EQ(model_bytes(0, 0), 0U);
  EXPECT_EQ(model_bytes(10, 0), 0U);
  // Doubling the nodes gives exactly four times the bytes, so the estimate has no constant or
  // linear part.
  EXPECT_EQ(model_bytes(100, 2), 4 * model_bytes(50, 2));
  EXPECT_LT(model_bytes(100, 2), model_bytes(100, 3));
  EXPECT_GT(model_bytes(3008, 4), 1000000000U);
  // The square of 3e9 is 9e18 and still fits 64 bits; the factor 1e9 then overflows. The result
  // must stick at the maximum, since a wrapped, small value would pass the size check.
  EXPECT_EQ(model_bytes(3'000'000'000LL, 1'000'000'000LL), UINT64_MAX);
  EXPECT_NO_THROW(check_model_size(3008, 4, 16ULL << 30));
  EXPECT_THROW(check_model_size(3008, 4, 1ULL << 30), OutOfMemory);
}

// Under an address space limit too small for its model, uavcp fails before it
// builds it, with nothing on standard output.
TEST(Uavcp, AModelTooLargeForTheProcessFailsAtOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps more than any such limit";
#endif
  if (testing::run_process({"prlimit", "--version"}, kHangGuard).exit_code != 0)
    GTEST_SKIP() << "needs prlimit";
  // 3000 tasks and two terminals for each of 4 machines make the 3008 nodes of the test above,
  // whose estimate exceeds the limit of 1000000000 bytes.
  const Result r = run_uavcp("3000 4", {{"DISPLAY", ":9999"}}, {"prlimit", "--as=1000000000"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(r.err, "Fatal error: exception Out_of_memory\n");
}

TEST(Uavcp, HelpPrintsUsageOnStandardOutput) {
  for (const char* args : {"5 2 -help", "5 2 --help", "5 2 -local -help"}) {
    const Result r = run_uavcp(args);
    EXPECT_EQ(r.status, 0) << args;
    std::string out;
    for (const std::string& l : r.out) out += l + "\n";
    EXPECT_EQ(out,
              "Usage\n"
              "  -local Toggle local search\n"
              "  -help  Display this list of options\n"
              "  --help Display this list of options\n")
        << args;
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace uav
