// End-to-end tests of the uavplan binary. The window tests need an X display:
// scripts/test starts a private Xvfb and exports DISPLAY.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.hpp"
#include "search/lns.hpp"
#include "search/planning_problem.hpp"

namespace uav {
namespace {

using testing::run_process;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Report {
  double time = 0;
  int largest = 0;
  std::vector<int> durations;
};

// Parses one line "t\tmax\t\td0\td1\t...\t"; fails the test on a bad format.
Report parse(const std::string& line, int machines) {
  std::string pattern = R"(^[0-9]+\.[0-9]{2}\t[0-9]+\t\t)";
  for (int m = 0; m < machines; ++m) pattern += R"([0-9]+\t)";
  pattern += "$";
  EXPECT_TRUE(std::regex_match(line, std::regex(pattern))) << "line: " << line;
  Report r;
  std::istringstream in(line);
  in >> r.time >> r.largest;
  for (int d; in >> d;) r.durations.push_back(d);
  return r;
}

bool have_display() { return std::getenv("DISPLAY") != nullptr; }

std::vector<std::vector<int>> durations_of(const std::string& out, int machines) {
  std::vector<std::vector<int>> all;
  for (const auto& line : lines_of(out)) all.push_back(parse(line, machines).durations);
  return all;
}

TEST(Uavplan, ImprovingLinesInTheReportFormat) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  const auto r = run_process({UAVPLAN_PATH, "20", "3"}, 4.0);
  EXPECT_TRUE(r.timed_out) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 5u) << r.out;
  std::vector<int> previous;
  for (const auto& line : lines) {
    const Report rep = parse(line, 3);
    ASSERT_EQ(rep.durations.size(), 3u);
    EXPECT_EQ(rep.largest, *std::max_element(rep.durations.begin(), rep.durations.end())) << line;
    if (!previous.empty()) {
      EXPECT_TRUE(leximin_better(rep.durations, previous)) << line;
    }
    previous = rep.durations;
  }
}

TEST(Uavplan, RepeatsAndMatchesTheSearchRunInProcess) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  const auto a = durations_of(run_process({UAVPLAN_PATH, "30", "4", "ignored"}, 3.0).out, 4);
  const auto b = durations_of(run_process({UAVPLAN_PATH, "30", "4"}, 3.0).out, 4);
  const std::size_t common = std::min(a.size(), b.size());
  ASSERT_GE(common, 3u);
  for (std::size_t i = 0; i < common; ++i) EXPECT_EQ(a[i], b[i]) << "line " << i;

  // The same search in this process, reported to a file instead of the window.
  std::FILE* f = std::tmpfile();
  {
    Rng rng;
    const Scenario sc = Scenario::generate(30, 4, rng);
    std::size_t printed = 0;
    PlanningProblem problem(sc, rng, Reporter{f, [&printed](const Plans&) { ++printed; }, 0.0});
    Lns<PlanningProblem> lns(problem);
    lns.run([&](long) { return printed >= common; });
  }
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(f);
  const auto in_process = durations_of(text, 4);
  ASSERT_GE(in_process.size(), common);
  for (std::size_t i = 0; i < common; ++i) EXPECT_EQ(in_process[i], a[i]) << "line " << i;
}

TEST(Uavplan, ZeroTasksPrintNothingAndRunOn) {
  const auto r = run_process({UAVPLAN_PATH, "0", "2"}, 1.5);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(Uavplan, StartUpFailures) {
  const struct {
    std::vector<std::string> args;
    std::string failure;
  } cases[] = {
      {{}, "Invalid_argument(\"index out of bounds\")"},
      {{"5"}, "Invalid_argument(\"index out of bounds\")"},
      {{"x"}, "Failure(\"int_of_string\")"},
      {{"5", "2x"}, "Failure(\"int_of_string\")"},
      {{"5", "-local"}, "Failure(\"int_of_string\")"},
      {{"-1", "2"}, "Invalid_argument(\"Array.make\")"},
      {{"5", "-3"}, "Invalid_argument(\"Array.make\")"},
      {{"3", "0"}, "Invalid_argument(\"Random.int\")"},
      {{"2000000", "4"}, "Out_of_memory"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{UAVPLAN_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto r = run_process(argv, 20.0, {{"DISPLAY", ":4242"}});
    EXPECT_EQ(r.exit_code, 2) << c.failure;
    EXPECT_EQ(r.out, "") << c.failure;
    EXPECT_EQ(r.err, "Fatal error: exception " + c.failure + "\n");
  }
}

TEST(Uavplan, WithoutADisplayTheFirstLineIsPrintedThenTheDrawingFails) {
  const auto r = run_process({UAVPLAN_PATH, "20", "3"}, 20.0, {{"DISPLAY", ":4242"}});
  EXPECT_EQ(r.exit_code, 2);
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  parse(lines[0], 3);
  EXPECT_EQ(r.err, "Fatal error: exception Graphics.Graphic_failure(\"Cannot open display :4242\")\n");
}

}  // namespace
}  // namespace uav
