// End-to-end tests of the uavplan binary. The window tests need an X display:
// scripts/test starts a private Xvfb and exports DISPLAY.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "search/lns.hpp"
#include "search/planning_problem.hpp"
#include "support/program.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"

namespace uav {
namespace {

using testing::lines_of;
using testing::run_process;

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

// How long a run that should end (or print the lines a test waits for) may
// take before the test calls it a hang: far more than any run needs.
constexpr double kHangGuard = 120.0;

bool have_display() {
  return std::getenv("DISPLAY") != nullptr;
}

std::vector<std::vector<int>> durations_of(const std::string& out, int machines) {
  std::vector<std::vector<int>> all;
  for (const auto& line : lines_of(out)) all.push_back(parse(line, machines).durations);
  return all;
}

TEST(Uavplan, ImprovingLinesInTheReportFormat) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  // The search runs for ever: it is stopped after five lines (the bound on
  // wall time only guards against a hang).
  const auto r = run_process({UAVPLAN_PATH, "20", "3"}, kHangGuard, {}, std::nullopt, 5);
  EXPECT_TRUE(r.stopped) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 5u) << r.out;
  std::vector<int> previous;
  for (const auto& line : lines) {
    const Report rep = parse(line, 3);
    ASSERT_EQ(rep.durations.size(), 3u);
    EXPECT_EQ(rep.largest, *std::max_element(rep.durations.begin(), rep.durations.end())) << line;
    if (!previous.empty()) {
      EXPECT_TRUE(leximin_less(rep.durations, previous)) << line;
    }
    previous = rep.durations;
  }
}

TEST(Uavplan, RepeatsAndMatchesTheSearchRunInProcess) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  const auto a = durations_of(
      run_process({UAVPLAN_PATH, "30", "4", "ignored"}, kHangGuard, {}, std::nullopt, 4).out, 4);
  const auto b =
      durations_of(run_process({UAVPLAN_PATH, "30", "4"}, kHangGuard, {}, std::nullopt, 4).out, 4);
  const std::size_t common = std::min(a.size(), b.size());
  ASSERT_GE(common, 4u);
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
  EXPECT_EQ(r.err,
            "Fatal error: exception Graphics.Graphic_failure(\"Cannot open display :4242\")\n");
}

TEST(Uavplan, AnOutputThatCannotBeWrittenEndsTheProgram) {
  const auto r = run_process({UAVPLAN_PATH, "20", "3"}, 20.0, {{"DISPLAY", ":4242"}}, "/dev/full");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "Fatal error: exception Sys_error(\"No space left on device\")\n");
}

// A private X server that the test can take away.
class PrivateXServer {
 public:
  PrivateXServer() {
    int ends[2];
    if (pipe(ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ends[0]);
      dup2(ends[1], 3);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "640x640x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ends[1]);
    // Xvfb writes its display number once it accepts connections.
    char text[32] = {};
    std::size_t n = 0;
    pollfd p{ends[0], POLLIN, 0};
    while (n < sizeof text - 1 && poll(&p, 1, 20000) > 0) {
      const ssize_t got = read(ends[0], text + n, sizeof text - 1 - n);
      if (got <= 0) break;
      n += static_cast<std::size_t>(got);
      if (std::memchr(text, '\n', n) != nullptr) break;
    }
    close(ends[0]);
    if (n > 0 && text[0] >= '0' && text[0] <= '9') display_ = ":" + std::to_string(std::atoi(text));
  }
  ~PrivateXServer() { stop(); }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  const std::string& display() const { return display_; }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(Uavplan, LosingTheXServerIsADrawingFailure) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs Xvfb";
  PrivateXServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  testing::TempDir dir;
  testing::Program p(dir, UAVPLAN_PATH, {"40", "4"}, {false, {}, {{"DISPLAY", server.display()}}});
  // The window is open once two lines are out (the second drawing waits on
  // the first); then the server goes away.
  ASSERT_TRUE(p.wait_for_lines(2, kHangGuard)) << p.err();
  server.stop();
  const testing::Exit e = p.wait(kHangGuard);
  ASSERT_FALSE(e.timed_out) << "still running after the server went away";
  ASSERT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(e.code, 2);
  EXPECT_EQ(p.err(),
            "Fatal error: exception Graphics.Graphic_failure(\"Connection "
            "to display " +
                server.display() + " lost\")\n");
  // Every line written before is complete.
  for (const auto& line : lines_of(p.out())) parse(line, 4);
}

}  // namespace
}  // namespace uav
