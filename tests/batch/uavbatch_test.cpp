// End-to-end tests of the uavbatch program: it is run as a user runs it, with
// its standard output and error in files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "batch/picture.hpp"
#include "picture_check.hpp"
#include "scenario/scenario.hpp"
#include "search/lns.hpp"
#include "search/planning_problem.hpp"
#include "support/png_image.hpp"
#include "support/program.hpp"
#include "support/report_lines.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"
#include "utils/cpu_time.hpp"

namespace uav {
namespace {

using nlohmann::json;

// uavbatch with args, its standard output and error in files of dir.
class Uavbatch : public testing::Program {
 public:
  Uavbatch(const testing::TempDir& dir, const std::vector<std::string>& args,
           bool reader_gone = false, const std::vector<std::string>& wrapper = {})
      : Program(dir, UAVBATCH_PATH, args, {reader_gone, wrapper, {}}) {}
};

// Every line of a JSON Lines file, parsed; fails the test on a bad line.
std::vector<json> read_json_lines(const std::string& path) {
  std::vector<json> objects;
  std::istringstream in(testing::read_text(path));
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "not JSON: " << line;
    objects.push_back(std::move(j));
  }
  return objects;
}

// Checks the structure of the records against the printed lines; returns the
// summary.
json check_records(const std::vector<json>& records, const std::string& lines, int machines) {
  EXPECT_FALSE(records.empty());
  if (records.empty()) return {};
  const json& summary = records.back();
  EXPECT_EQ(summary.value("type", ""), "summary");
  const auto printed = testing::durations_of_lines(lines);
  EXPECT_EQ(records.size(), printed.size() + 1);
  long previous_iteration = 0;
  for (std::size_t i = 0; i + 1 < records.size() && i < printed.size(); ++i) {
    const json& r = records[i];
    EXPECT_EQ(r.value("type", ""), "improvement");
    EXPECT_EQ(r["durations"].get<std::vector<std::int64_t>>(), printed[i]);
    EXPECT_EQ(r["routes"].size(), static_cast<std::size_t>(machines));
    EXPECT_EQ(r["longest"].get<std::int64_t>(),
              *std::max_element(printed[i].begin(), printed[i].end()));
    EXPECT_GE(r["time"].get<double>(), 0.0);
    EXPECT_GE(r["iteration"].get<long>(), previous_iteration);
    previous_iteration = r["iteration"].get<long>();
  }
  EXPECT_EQ(summary["improvements"].get<std::size_t>(), printed.size());
  if (!printed.empty()) {
    EXPECT_EQ(summary["durations"].get<std::vector<std::int64_t>>(), printed.back());
  }
  return summary;
}

// Times change from run to run; everything else must not.
json without_times(json record) {
  record.erase("time");
  record.erase("cpu_seconds");
  record.erase("lower_bound_seconds");
  return record;
}

TEST(Uavbatch, SameRouteDurationsAsTheSearchOfUavplan) {
  struct Case {
    int tasks, machines;
    long iterations;
  };
  for (const Case c : {Case{12, 2, 150}, Case{30, 3, 60}, Case{40, 4, 25}}) {
    SCOPED_TRACE(std::to_string(c.tasks) + " tasks, " + std::to_string(c.machines) + " machines");
    // The loop and the problem of uavplan, in this process.
    Rng rng;
    const Scenario sc = Scenario::generate(c.tasks, c.machines, rng);
    std::FILE* lines = std::tmpfile();
    PlanningProblem problem(sc, rng, Reporter{lines, {}, cpu_time()});
    Lns<PlanningProblem> search(problem);
    search.run([&](long k) { return k > c.iterations; });
    std::fflush(lines);
    std::rewind(lines);
    std::string expected;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, lines)) > 0;) expected.append(buf, n);
    std::fclose(lines);

    testing::TempDir dir;
    Uavbatch p(dir, {std::to_string(c.tasks), std::to_string(c.machines), "--iterations",
                     std::to_string(c.iterations)});
    const testing::Exit e = p.wait(120);
    ASSERT_TRUE(e.exited) << p.err();
    EXPECT_EQ(e.code, 0) << p.err();
    ASSERT_FALSE(testing::durations_of_lines(expected).empty());
    EXPECT_EQ(testing::durations_of_lines(p.out()), testing::durations_of_lines(expected));
  }
}

TEST(Uavbatch, AnIterationBoundedRunRepeats) {
  std::vector<std::vector<json>> runs;
  std::vector<std::string> outs;
  for (int i = 0; i < 2; ++i) {
    testing::TempDir dir;
    Uavbatch p(dir, {"25", "3", "--iterations", "80", "--json", dir.file("r.json")});
    const testing::Exit e = p.wait(120);
    ASSERT_TRUE(e.exited && e.code == 0) << p.err();
    runs.push_back(read_json_lines(dir.file("r.json")));
    outs.push_back(p.out());
    check_records(runs.back(), outs.back(), 3);
  }
  EXPECT_EQ(testing::durations_of_lines(outs[0]), testing::durations_of_lines(outs[1]));
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (std::size_t i = 0; i < runs[0].size(); ++i)
    EXPECT_EQ(without_times(runs[0][i]), without_times(runs[1][i])) << "record " << i;
}

TEST(Uavbatch, TheStrongStrategyRepeatsForASeedAndReportsItsBound) {
  for (const std::string threads : {"1", "2"}) {
    SCOPED_TRACE(threads + " threads");
    std::vector<std::vector<json>> runs;
    std::vector<std::string> outs;
    for (int i = 0; i < 2; ++i) {
      testing::TempDir dir;
      Uavbatch p(dir, {"25", "3", "--strategy", "strong", "--seed", "7", "--threads", threads,
                       "--iterations", "300", "--json", dir.file("r.json")});
      const testing::Exit e = p.wait(120);
      ASSERT_TRUE(e.exited && e.code == 0) << p.err();
      runs.push_back(read_json_lines(dir.file("r.json")));
      outs.push_back(p.out());
      const json summary = check_records(runs.back(), outs.back(), 3);
      const int longest = summary["longest"].get<int>();
      const int bound = summary["lower_bound"].get<int>();
      EXPECT_GT(bound, 0);
      EXPECT_LE(bound, longest);
      EXPECT_NEAR(summary["gap_percent"].get<double>(), 100.0 * (longest - bound) / bound, 1e-9);
      EXPECT_EQ(summary["optimal"].get<bool>(), longest == bound);
      EXPECT_TRUE(summary["lower_bound_seconds"].is_number());  // a time: its value is not checked
      EXPECT_NE(p.err().find("lower bound on the longest: " + std::to_string(bound)),
                std::string::npos)
          << p.err();
      EXPECT_NE(p.err().find("), computed in "), std::string::npos) << p.err();
    }
    EXPECT_EQ(testing::durations_of_lines(outs[0]), testing::durations_of_lines(outs[1]));
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (std::size_t i = 0; i < runs[0].size(); ++i)
      EXPECT_EQ(without_times(runs[0][i]), without_times(runs[1][i])) << "record " << i;
  }
}

// The bound line and the optimality line agree: a bound met by the longest
// route proves that route, never the whole planning.
TEST(Uavbatch, TheSummarySaysWhatTheBoundProves) {
  struct Case {
    std::vector<std::string> args;
    const char* bound_line;  // from the gap to the bound's time
    const char* optimality;  // the whole line
  };
  const Case cases[] = {
      {{"3", "5", "--strategy", "strong", "--seed", "1", "--iterations", "100"},
       "(gap 0.00 %, the longest route is optimal), computed in ",
       "optimality: not proved (the longest route is optimal, the routes below it are not "
       "proved)\n"},
      {{"20", "3", "--strategy", "strong", "--seed", "1", "--iterations", "100"},
       "(gap 13.19 %), computed in ",
       "optimality: not proved\n"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    Uavbatch p(dir, c.args);
    const testing::Exit e = p.wait(120);
    ASSERT_TRUE(e.exited && e.code == 0) << p.err();
    EXPECT_NE(p.err().find(c.bound_line), std::string::npos) << p.err();
    EXPECT_NE(p.err().find(c.optimality), std::string::npos) << p.err();
    EXPECT_EQ(p.err().find(", optimal)"), std::string::npos) << p.err();
  }
}

TEST(Uavbatch, EachLimitStopsTheRun) {
  struct Case {
    std::vector<std::string> limits;
    std::string stopped_by;
    long iterations;    // expected, or -1 when it depends on the clock
    long improvements;  // expected, or -1
  };
  const std::vector<Case> cases = {
      {{"--iterations", "30"}, "iterations", 30, -1},
      {{"--iterations", "0"}, "iterations", 0, 0},
      {{"--improvements", "4"}, "improvements", -1, 4},
      {{"--improvements", "0", "--iterations", "5"}, "improvements", 0, 0},
      {{"--cpu-seconds", "0.5"}, "cpu-seconds", -1, -1},
      {{"--iterations", "1000000", "--improvements", "3", "--cpu-seconds", "60"},
       "improvements",
       -1,
       3},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.limits) shown += " " + a;
    SCOPED_TRACE(shown);
    testing::TempDir dir;
    std::vector<std::string> args = {"20", "3", "--json", dir.file("r.json")};
    args.insert(args.end(), c.limits.begin(), c.limits.end());
    Uavbatch p(dir, args);
    const testing::Exit e = p.wait(120);
    ASSERT_TRUE(e.exited && e.code == 0) << p.err();
    const json summary = check_records(read_json_lines(dir.file("r.json")), p.out(), 3);
    EXPECT_EQ(summary["stopped_by"], c.stopped_by);
    if (c.iterations >= 0) {
      EXPECT_EQ(summary["iterations"].get<long>(), c.iterations);
    }
    if (c.improvements >= 0) {
      EXPECT_EQ(summary["improvements"].get<long>(), c.improvements);
    }
    if (c.stopped_by == "cpu-seconds") {
      EXPECT_GE(summary["cpu_seconds"].get<double>(), 0.5);
    }
    // The summary on standard error says the same.
    const std::string err = p.err();
    EXPECT_NE(err.find("stopped by: " + c.stopped_by), std::string::npos) << err;
    EXPECT_NE(err.find("iterations: " + std::to_string(summary["iterations"].get<long>())),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("candidates examined: "), std::string::npos) << err;
    EXPECT_NE(err.find("processor time: "), std::string::npos) << err;
    std::string best = "best cost vector:";
    for (const std::int64_t d : summary["durations"].get<std::vector<std::int64_t>>())
      best += " " + std::to_string(d);
    EXPECT_NE(err.find(best), std::string::npos) << err;
  }
}

TEST(Uavbatch, AStopSignalStillWritesEverything) {
  // SIGHUP (the terminal closed) is a stop request too.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    testing::TempDir dir;
    testing::write_text(dir.file("r.png"), "an older picture");
    Uavbatch p(dir, {"40", "4", "--json", dir.file("r.json"), "--svg", dir.file("r.svg"), "--png",
                     dir.file("r.png")});
    ASSERT_TRUE(p.wait_for_lines(3, 60)) << p.err();
    p.send(sig);
    const testing::Exit e = p.wait(60);
    ASSERT_FALSE(e.timed_out);
    // It ends by the signal itself once everything is written, so that a
    // calling shell sees the interrupt.
    EXPECT_EQ(e.signal, sig) << p.err();

    const json summary = check_records(read_json_lines(dir.file("r.json")), p.out(), 4);
    EXPECT_EQ(summary["stopped_by"], "interrupted");
    EXPECT_NE(p.err().find("stopped by: interrupted"), std::string::npos);
    const testing::PngImage img(dir.file("r.png"));
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(img.width(), 600);
    Rng rng;
    EXPECT_EQ(img.height(), picture_layout(Scenario::generate(40, 4, rng)).height());
    const std::string svg = testing::read_text(dir.file("r.svg"));
    EXPECT_EQ(svg.rfind("<?xml", 0), 0U);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // Nothing else is left behind.
    EXPECT_EQ(dir.entries(),
              (std::set<std::string>{"r.json", "r.svg", "r.png", "stdout", "stderr"}));
  }
}

TEST(Uavbatch, PicturesShowTheBestPlanning) {
  testing::TempDir dir;
  Uavbatch p(dir, {"16", "2", "--iterations", "100", "--json", dir.file("r.json"), "--svg",
                   dir.file("r.svg"), "--png", dir.file("r.png")});
  const testing::Exit e = p.wait(120);
  ASSERT_TRUE(e.exited && e.code == 0) << p.err();
  const json summary = check_records(read_json_lines(dir.file("r.json")), p.out(), 2);
  const auto plans = summary["routes"].get<Plans>();
  Rng rng;
  const Scenario sc = Scenario::generate(16, 2, rng);
  testing::expect_picture_shows(testing::PngImage(dir.file("r.png")), sc, plans);

  const std::string svg = testing::read_text(dir.file("r.svg"));
  EXPECT_NE(svg.find(title_line(sc, summary["durations"].get<CostVector>())), std::string::npos);
  for (std::size_t k = 0; k < plans.size(); ++k) {
    std::string points;
    for (int node : plans[k]) {
      const WindowPoint w = trans(sc, sc.positions()[static_cast<std::size_t>(node)]);
      if (!points.empty()) points += ' ';
      char text[64];
      std::snprintf(text, sizeof text, "%g,%g", w.x + 0.5, kTitleBand + 599 - w.y + 0.5);
      points += text;
    }
    EXPECT_NE(svg.find("<polyline points=\"" + points + "\""), std::string::npos) << "plan " << k;
  }
}

// The constraint model's solvers: the exact one proves the optimum of a
// small scenario and says so; the local one ends on its own; a node limit
// stops the exact one without a proof.
TEST(Uavbatch, ModelSolversReportTheirPlanningsAndWhetherTheyProvedOptimality) {
  struct Case {
    std::vector<std::string> args;
    std::string solver;
    bool proved;
    std::string stopped_by;
  };
  const std::vector<Case> cases = {
      {{"7", "2", "--solver", "cp"}, "cp", true, "exhausted"},
      {{"7", "2", "--solver", "cp-lns", "--cpu-seconds", "100"}, "cp-lns", true, "exhausted"},
      {{"16", "3", "--solver", "cp", "--iterations", "300"}, "cp", false, "iterations"},
      {{"16", "3", "--solver", "cp", "--improvements", "2"}, "cp", false, "improvements"},
      {{"7", "2", "--solver", "cp", "--warm-start", "300"}, "cp", true, "exhausted"},
      {{"7", "2", "--solver", "cp-lns", "--warm-start", "0", "--seed", "4", "--cpu-seconds", "100"},
       "cp-lns",
       true,
       "exhausted"},
  };
  std::vector<std::int64_t> optimum;
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += " " + a;
    SCOPED_TRACE(shown);
    testing::TempDir dir;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--json", dir.file("r.json"), "--svg", dir.file("r.svg")});
    Uavbatch p(dir, args);
    const testing::Exit e = p.wait(120);
    ASSERT_TRUE(e.exited && e.code == 0) << p.err();
    const int machines = std::stoi(c.args[1]);
    const json summary = check_records(read_json_lines(dir.file("r.json")), p.out(), machines);
    EXPECT_EQ(summary["solver"], c.solver);
    EXPECT_EQ(summary["proved"], c.proved);
    EXPECT_EQ(summary["stopped_by"], c.stopped_by);
    // A proof is a bound on the longest route: the route itself, gap 0,
    // whether or not the warm start computed a weaker one.
    if (c.proved) {
      EXPECT_EQ(summary["lower_bound"], summary["longest"]);
      EXPECT_EQ(summary["gap_percent"], 0.0);
      EXPECT_EQ(summary["optimal"], true);
      EXPECT_NE(p.err().find("(gap 0.00 %, the longest route is optimal)"), std::string::npos)
          << p.err();
    }
    EXPECT_NE(p.err().find(c.proved ? "optimality: proved" : "optimality: not proved"),
              std::string::npos)
        << p.err();
    EXPECT_NE(p.err().find("solver: " + c.solver), std::string::npos) << p.err();
    // Strictly improving plannings.
    const auto printed = testing::durations_of_lines(p.out());
    ASSERT_FALSE(printed.empty());
    for (std::size_t i = 1; i < printed.size(); ++i)
      EXPECT_TRUE(leximin_less(printed[i], printed[i - 1])) << i;
    if (c.args[0] == "7") {
      // Both model solvers end on the same proved optimum.
      std::vector<std::int64_t> sorted = printed.back();
      std::sort(sorted.begin(), sorted.end(), std::greater<>());
      if (optimum.empty()) optimum = sorted;
      EXPECT_EQ(sorted, optimum);
    }
    if (c.stopped_by == "iterations") {
      EXPECT_GE(summary["iterations"].get<long>(), 300);
      EXPECT_LE(summary["iterations"].get<long>(), 301);
    }
    EXPECT_TRUE(std::filesystem::exists(dir.file("r.svg")));
  }
}

// --warm-start: the model starts from the strong search's best planning (its
// first line is that planning) and the lower bound of the strong search
// comes with the summary.
TEST(Uavbatch, WarmStartHandsTheStrongSearchsBestToTheModel) {
  testing::TempDir dir;
  Uavbatch strong(dir, {"18", "3", "--strategy", "strong", "--seed", "2", "--iterations", "50"});
  ASSERT_EQ(strong.wait(120).code, 0) << strong.err();
  Uavbatch cp(dir, {"18", "3", "--solver", "cp", "--warm-start", "50", "--seed", "2",
                    "--iterations", "2000", "--json", dir.file("cp.json")});
  const testing::Exit e = cp.wait(120);
  ASSERT_TRUE(e.exited && e.code == 0) << cp.err();
  const auto from_strong = testing::durations_of_lines(strong.out());
  const auto from_cp = testing::durations_of_lines(cp.out());
  ASSERT_FALSE(from_strong.empty());
  ASSERT_FALSE(from_cp.empty());
  EXPECT_EQ(from_cp.front(), from_strong.back());
  const json summary = check_records(read_json_lines(dir.file("cp.json")), cp.out(), 3);
  EXPECT_EQ(summary["solver"], "cp");
  ASSERT_TRUE(summary.contains("lower_bound"));
  const std::vector<std::int64_t> best = from_cp.back();
  EXPECT_LE(summary["lower_bound"].get<std::int64_t>(),
            *std::max_element(best.begin(), best.end()));
  EXPECT_EQ(summary["optimal"],
            summary["proved"].get<bool>() || summary["lower_bound"] == summary["longest"]);

  // With no node for the model, the warm start's planning is the run's one
  // planning, with its files, not "no planning found".
  Uavbatch none(dir, {"18", "3", "--solver", "cp", "--warm-start", "50", "--seed", "2",
                      "--iterations", "0", "--json", dir.file("none.json")});
  const testing::Exit n = none.wait(120);
  ASSERT_TRUE(n.exited && n.code == 0) << none.err();
  EXPECT_EQ(testing::durations_of_lines(none.out()),
            (std::vector<std::vector<std::int64_t>>{from_strong.back()}));
  const json only = check_records(read_json_lines(dir.file("none.json")), none.out(), 3);
  EXPECT_EQ(only["iterations"], 0);
  EXPECT_EQ(only["improvements"], 1);
}

TEST(Uavbatch, BadCommandLinesTouchNoFile) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"20", "3", "--iterations", "-5"}, "--iterations"},
      {{"20", "3", "--cpu-seconds", "soon"}, "--cpu-seconds"},
      {{"20", "3", "--improvements", "x"}, "--improvements"},
      {{"20", "3", "--png", "/nonexistent-dir/r.png"}, "nonexistent-dir"},
      {{"20", "3", "--window"}, "--window"},
      {{"20", "3", "--solver", "exact"}, "--solver"},
      {{"20", "3", "--solver", "cp", "--strategy", "strong"}, "needs --solver search"},
      {{"20"}, "N_MACHINES"},
      // The numbers fail as in uavplan, before anything is written.
      {{"twenty", "3"}, "Fatal error: exception Failure(\"int_of_string\")"},
      {{"5", "0", "--iterations", "3"}, "Fatal error: exception Invalid_argument(\"Random.int\")"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += " " + a;
    SCOPED_TRACE(shown);
    testing::TempDir dir;
    for (const char* name : {"r.json", "r.svg", "r.png"}) testing::write_text(dir.file(name), name);
    std::vector<std::string> args = c.args;
    for (const char* option : {"json", "svg", "png"}) {
      if (std::find(args.begin(), args.end(), std::string("--") + option) != args.end()) continue;
      args.push_back(std::string("--") + option);
      args.push_back(dir.file(std::string("r.") + option));
    }
    Uavbatch p(dir, args);
    const testing::Exit e = p.wait(60);
    ASSERT_TRUE(e.exited);
    EXPECT_EQ(e.code, 2);
    EXPECT_NE(p.err().find(c.message), std::string::npos) << p.err();
    EXPECT_TRUE(p.out().empty()) << p.out();
    for (const char* name : {"r.json", "r.svg", "r.png"})
      EXPECT_EQ(testing::read_text(dir.file(name)), name);
    EXPECT_EQ(dir.entries(),
              (std::set<std::string>{"r.json", "r.svg", "r.png", "stdout", "stderr"}));
  }
}

TEST(Uavbatch, AReaderThatGoesAwayDoesNotLoseTheFiles) {
  testing::TempDir dir;
  Uavbatch p(
      dir,
      {"20", "3", "--iterations", "50", "--json", dir.file("r.json"), "--png", dir.file("r.png")},
      /*reader_gone=*/true);
  const testing::Exit e = p.wait(120);
  ASSERT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(e.code, 0) << p.err();
  const std::vector<json> records = read_json_lines(dir.file("r.json"));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back()["type"], "summary");
  EXPECT_EQ(records.back()["iterations"], 50);
  EXPECT_TRUE(testing::PngImage(dir.file("r.png")).ok());
}

// Lines that cannot be written are a failure, told once the files are written;
// a reader that went away is not (see above).
TEST(Uavbatch, AnOutputThatCannotBeWrittenIsAFailure) {
  testing::TempDir dir;
  Uavbatch p(dir, {"40", "4", "--iterations", "3000", "--json", dir.file("r.json")}, false,
             {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"});
  const testing::Exit e = p.wait(120);
  ASSERT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(e.code, 2);
  EXPECT_NE(p.err().find("standard output: No space left on device"), std::string::npos) << p.err();
  EXPECT_NE(p.err().find("stopped by: iterations"), std::string::npos) << p.err();
  const std::vector<json> records = read_json_lines(dir.file("r.json"));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back()["type"], "summary");
}

// Ctrl-C while a large scenario is built ends the program at once: the
// search never starts, nothing is written.
TEST(Uavbatch, AStopWhileTheScenarioIsBuiltEndsAtOnce) {
  testing::TempDir dir;
  Uavbatch p(dir, {"12000", "2", "--json", dir.file("r.json")});
  // The table is being filled once the process holds a good part of it
  // (576 MB in all).
  bool building = false;
  for (int i = 0; i < 6000 && !building; ++i) {
    std::ifstream statm("/proc/" + std::to_string(p.pid()) + "/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    building = resident * sysconf(_SC_PAGESIZE) > 64L * 1024 * 1024;
    if (!building) usleep(5000);
  }
  ASSERT_TRUE(building);
  p.send(SIGINT);
  const testing::Exit e = p.wait(120);
  ASSERT_FALSE(e.timed_out);
  EXPECT_EQ(e.signal, SIGINT);
  EXPECT_TRUE(p.out().empty()) << p.out();
  EXPECT_EQ(p.err().find("iterations:"), std::string::npos) << p.err();
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"stdout", "stderr"}));
}

// Only regular files are replaced, links are followed and kept, and one file
// cannot take two outputs.
TEST(Uavbatch, OutputsAreRegularFilesNamedOnce) {
  testing::TempDir dir;
  testing::write_text(dir.file("x.json"), "kept");
  testing::write_text(dir.file("real.png"), "an older picture");
  ASSERT_EQ(symlink("real.png", dir.file("link.png").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  const std::vector<std::vector<std::string>> refused = {
      {"--svg", "/dev/null"},
      {"--png", dir.file("fifo")},
      {"--json", dir.file("x.json"), "--png", dir.path().string() + "/./x.json"},
      {"--json", "-"},
  };
  for (const auto& outputs : refused) {
    std::vector<std::string> args = {"10", "2", "--iterations", "50"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    SCOPED_TRACE(outputs.back());
    Uavbatch p(dir, args);
    const testing::Exit e = p.wait(60);
    ASSERT_TRUE(e.exited);
    EXPECT_EQ(e.code, 2);
    // Refused before the search starts.
    EXPECT_TRUE(p.out().empty()) << p.out();
    EXPECT_EQ(p.err().find("iterations:"), std::string::npos) << p.err();
  }
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(lstat(dir.file("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(testing::read_text(dir.file("x.json")), "kept");

  Uavbatch p(dir, {"10", "2", "--iterations", "50", "--png", dir.file("link.png")});
  const testing::Exit e = p.wait(60);
  ASSERT_TRUE(e.exited && e.code == 0) << p.err();
  ASSERT_EQ(lstat(dir.file("link.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(testing::PngImage(dir.file("real.png")).ok());
  EXPECT_EQ(dir.entries(),
            (std::set<std::string>{"x.json", "real.png", "link.png", "fifo", "stdout", "stderr"}));
}

bool have_strace() {
  return testing::run_process({"strace", "-V"}, 60.0).exit_code == 0;
}

// Kills uavbatch (SIGKILL) at the when-th call of syscall, through strace;
// false when the run ended by itself first.
bool killed_at(const testing::TempDir& dir, const std::vector<std::string>& args,
               const std::string& syscall, int when) {
  Uavbatch p(dir, args, false,
             {"strace", "-f", "-o", "/dev/null", "-e", "trace=" + syscall, "-e",
              "inject=" + syscall + ":signal=SIGKILL:when=" + std::to_string(when)});
  const testing::Exit e = p.wait(120);
  EXPECT_FALSE(e.timed_out);
  if (e.exited && e.code == 0) return false;
  // strace ends by the signal that ended its program.
  EXPECT_EQ(e.signal, SIGKILL) << "status " << e.code;
  return true;
}

// A record longer than a page goes out whole: a kill between two writes
// never leaves half a line.
TEST(Uavbatch, ARecordIsWrittenWhole) {
  if (!have_strace()) GTEST_SKIP() << "needs strace (scripts/install-deps installs it)";
  testing::TempDir dir;
  const std::string path = dir.file("big.json");
  const std::vector<std::string> args = {"1500", "3", "--improvements", "2", "--json", path};
  bool cut_a_record = false;
  for (int when = 1; killed_at(dir, args, "write", when); ++when) {
    SCOPED_TRACE("killed at write " + std::to_string(when));
    const std::string text = testing::read_text(path);
    if (text.empty()) continue;
    EXPECT_EQ(text.back(), '\n');
    const std::vector<json> records = read_json_lines(path);
    for (const json& r : records) EXPECT_GT(r.dump().size(), 4096U);
    cut_a_record = cut_a_record || !records.empty();
  }
  EXPECT_TRUE(cut_a_record) << "no kill fell while the file was written";
}

// Killed at any point of a run, the file at the target path is either the
// previous run's complete file, or the first lines of this run, each whole.
// The same for a picture: the previous one, or this run's complete one.
TEST(Uavbatch, AKilledRunLeavesThePreviousFileOrCompleteLines) {
  if (!have_strace()) GTEST_SKIP() << "needs strace (scripts/install-deps installs it)";
  testing::TempDir dir;
  const std::vector<std::string> args = {
      "10", "2", "--iterations", "30", "--json", dir.file("r.json"), "--svg", dir.file("r.svg")};
  // The complete run, for reference.
  {
    Uavbatch p(dir, args);
    const testing::Exit e = p.wait(60);
    ASSERT_TRUE(e.exited && e.code == 0) << p.err();
  }
  std::vector<json> reference = read_json_lines(dir.file("r.json"));
  ASSERT_GE(reference.size(), 3U);
  for (json& r : reference) r = without_times(r);
  const std::string new_svg = testing::read_text(dir.file("r.svg"));
  const std::string old_json = "{\"type\":\"summary\",\"from\":\"the previous run\"}\n";
  const std::string old_svg = "<svg>the previous picture</svg>\n";

  int kills = 0;
  int switched = 0;
  for (const char* syscall :
       {"openat", "write", "fsync", "rename", "close", "unlink", "fchmod", "getrusage"}) {
    for (int when = 1;; ++when) {
      testing::write_text(dir.file("r.json"), old_json);
      testing::write_text(dir.file("r.svg"), old_svg);
      if (!killed_at(dir, args, syscall, when)) break;
      ++kills;
      SCOPED_TRACE(std::string("killed at ") + syscall + " " + std::to_string(when));
      const std::string text = testing::read_text(dir.file("r.json"));
      if (text != old_json) {
        ++switched;
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        const std::vector<json> records = read_json_lines(dir.file("r.json"));
        ASSERT_LE(records.size(), reference.size());
        for (std::size_t i = 0; i < records.size(); ++i)
          EXPECT_EQ(without_times(records[i]), reference[i]) << "line " << i;
      }
      const std::string svg = testing::read_text(dir.file("r.svg"));
      EXPECT_TRUE(svg == old_svg || svg == new_svg) << svg.substr(0, 200);
    }
  }
  EXPECT_GT(kills, 50);
  EXPECT_GT(switched, 0);
}

// Runs uavbatch through strace with its when-th write failing as on a full
// disk (ENOSPC). file is where that write went (a temporary next to an
// output is named as the output), empty when the run made fewer writes.
struct DiskFull {
  std::string file;
  testing::Exit exit;
  std::string out;
  std::string err;
};

DiskFull disk_full_at(const testing::TempDir& dir, const std::vector<std::string>& args, int when) {
  const std::string log = dir.file("strace.log");
  Uavbatch p(dir, args, false,
             {"strace", "-f", "-y", "-o", log, "-e", "trace=write", "-e",
              "inject=write:error=ENOSPC:when=" + std::to_string(when)});
  DiskFull r;
  r.exit = p.wait(120);
  r.out = p.out();
  r.err = p.err();
  for (const std::string& line : testing::lines_of(testing::read_text(log))) {
    if (line.find("(INJECTED)") == std::string::npos) continue;
    const std::size_t open = line.find('<');
    const std::size_t close = line.find('>', open);
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string name = std::filesystem::path(line.substr(open + 1, close - open - 1)).filename();
    // ".r.json.tmp.XXXXXX" is written for r.json.
    if (name.front() == '.' && name.find(".tmp.") != std::string::npos)
      name = name.substr(1, name.find(".tmp.") - 1);
    r.file = name;
  }
  std::filesystem::remove(log);
  return r;
}

// A full disk while the JSON lines are written: the file is still the
// previous one or this run's first lines, each whole; the run goes on, the
// summary is printed, and the run fails naming the file.
TEST(Uavbatch, DiskFullOnTheJsonKeepsWholeLinesAndTheSummary) {
  if (!have_strace()) GTEST_SKIP() << "needs strace (scripts/install-deps installs it)";
  testing::TempDir dir;
  const std::string path = dir.file("r.json");
  const std::vector<std::string> args = {"10", "2", "--iterations", "100", "--json", path};
  std::vector<json> reference;
  {
    Uavbatch p(dir, args);
    ASSERT_EQ(p.wait(60).code, 0) << p.err();
    reference = read_json_lines(path);
    for (json& r : reference) r = without_times(r);
  }
  ASSERT_GE(reference.size(), 3U);
  const std::string previous = "{\"type\":\"summary\",\"from\":\"the previous run\"}\n";
  int json_failures = 0;
  for (int when = 1; when < 100; ++when) {
    testing::write_text(path, previous);
    const DiskFull r = disk_full_at(dir, args, when);
    if (r.file.empty()) break;
    SCOPED_TRACE("write " + std::to_string(when) + " to " + r.file + " failed");
    // Standard error keeps no promise; other writes are not the program's own
    // (a sanitizer's runtime probes memory by writing to a pipe).
    if (r.file != "stdout" && r.file != "r.json") continue;
    ASSERT_TRUE(r.exit.exited) << "signal " << r.exit.signal;
    EXPECT_EQ(r.exit.code, 2) << r.err;
    EXPECT_NE(r.err.find("stopped by: iterations"), std::string::npos) << r.err;
    const std::string text = testing::read_text(path);
    if (r.file != "r.json") {
      EXPECT_EQ(read_json_lines(path).size(), reference.size());
      continue;
    }
    ++json_failures;
    EXPECT_NE(r.err.find("cannot write " + path + ": No space left on device"), std::string::npos)
        << r.err;
    if (text == previous) continue;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::vector<json> records = read_json_lines(path);
    // The line that failed is not there, nor any later one.
    ASSERT_LT(records.size(), reference.size());
    for (std::size_t i = 0; i < records.size(); ++i)
      EXPECT_EQ(without_times(records[i]), reference[i]) << "line " << i;
  }
  EXPECT_GE(json_failures, 3);
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"r.json", "stdout", "stderr"}));
}

// A file size limit cuts a line short (a write that puts in part of its
// bytes, as a disk that fills up does): the part is taken out again.
TEST(Uavbatch, AShortWriteLeavesNoCutLine) {
  testing::TempDir dir;
  const std::string path = dir.file("r.json");
  Uavbatch p(dir, {"10", "2", "--iterations", "100", "--json", path}, false,
             {"sh", "-c", "trap '' XFSZ; exec prlimit --fsize=600 \"$0\" \"$@\""});
  const testing::Exit e = p.wait(60);
  ASSERT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(e.code, 2);
  EXPECT_NE(p.err().find("cannot write " + path + ": File too large"), std::string::npos)
      << p.err();
  EXPECT_NE(p.err().find("stopped by: iterations"), std::string::npos) << p.err();
  const std::string text = testing::read_text(path);
  ASSERT_FALSE(text.empty());
  EXPECT_LT(text.size(), 600U);
  EXPECT_EQ(text.back(), '\n');
  for (const json& r : read_json_lines(path)) EXPECT_EQ(r["type"], "improvement");
}

// A full disk while a picture or an exported mission is written: the message
// names the file, which keeps its previous content; the other files are
// still written.
TEST(Uavbatch, DiskFullOnAPictureOrAnExportNamesTheFile) {
  if (!have_strace()) GTEST_SKIP() << "needs strace (scripts/install-deps installs it)";
  testing::TempDir dir;
  const std::vector<std::string> names = {"m.json", "r.svg", "r.png"};
  const std::vector<std::string> args = {"10",
                                         "2",
                                         "--iterations",
                                         "30",
                                         "--svg",
                                         dir.file("r.svg"),
                                         "--png",
                                         dir.file("r.png"),
                                         "--export-mission",
                                         dir.file("m.json")};
  std::set<std::string> failed;
  for (int when = 1; when < 100; ++when) {
    for (const std::string& name : names) testing::write_text(dir.file(name), "old");
    const DiskFull r = disk_full_at(dir, args, when);
    if (r.file.empty()) break;
    if (std::find(names.begin(), names.end(), r.file) == names.end()) continue;
    SCOPED_TRACE("write " + std::to_string(when) + " to " + r.file + " failed");
    failed.insert(r.file);
    ASSERT_TRUE(r.exit.exited) << "signal " << r.exit.signal;
    EXPECT_EQ(r.exit.code, 2);
    EXPECT_NE(r.err.find("cannot write " + dir.file(r.file) + ": No space left on device"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(testing::read_text(dir.file(r.file)), "old");
    if (r.file != "m.json") {
      // The run went on to its end; the other picture is this run's.
      EXPECT_NE(r.err.find("stopped by: iterations"), std::string::npos) << r.err;
      const std::string other = r.file == "r.svg" ? "r.png" : "r.svg";
      EXPECT_NE(testing::read_text(dir.file(other)), "old");
    }
  }
  EXPECT_EQ(failed, std::set<std::string>(names.begin(), names.end()));
}

// An output that is the run's own standard output or error, however spelt,
// would be replaced under the lines written there: refused before anything
// is written, as "-" is.
TEST(Uavbatch, AnOutputThatIsStandardOutputOrErrorIsRefused) {
  testing::TempDir dir;
  testing::write_text(dir.file("stdout"), "");
  ASSERT_EQ(link(dir.file("stdout").c_str(), dir.file("same-as-stdout").c_str()), 0);
  const std::vector<std::vector<std::string>> outputs = {
      {"--json", "/dev/stdout"},      {"--json", "/proc/self/fd/1"},
      {"--json", dir.file("stdout")}, {"--png", dir.file("same-as-stdout")},
      {"--svg", "/dev/stderr"},       {"--json", "/proc/self/fd/2"},
  };
  for (const auto& output : outputs) {
    SCOPED_TRACE(output[0] + " " + output[1]);
    std::vector<std::string> args = {"10", "2", "--iterations", "50"};
    args.insert(args.end(), output.begin(), output.end());
    Uavbatch p(dir, args);
    const testing::Exit e = p.wait(60);
    ASSERT_TRUE(e.exited) << "signal " << e.signal;
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(p.out(), "");
    const bool to_error = output[1].find("err") != std::string::npos || output[1].back() == '2';
    EXPECT_EQ(p.err().rfind("uavbatch: " + output[0] + ": ", 0), 0U) << p.err();
    EXPECT_NE(p.err().find(to_error ? "standard error" : "standard output"), std::string::npos)
        << p.err();
    EXPECT_EQ(p.err().find("iterations:"), std::string::npos) << p.err();
  }
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"stdout", "stderr", "same-as-stdout"}));
}

// A solver that stops before its first planning leaves every output as it
// was (a new JSON beside the previous run's pictures would disagree with
// them), prints its summary and says so by its exit status.
TEST(Uavbatch, ARunWithoutAPlanningTouchesNoFile) {
  testing::TempDir dir;
  const std::vector<std::string> names = {"r.json", "r.svg", "r.png"};
  for (const std::string& name : names) testing::write_text(dir.file(name), "previous run");
  Uavbatch p(dir, {"30", "3", "--solver", "cp", "--iterations", "1", "--json", dir.file("r.json"),
                   "--svg", dir.file("r.svg"), "--png", dir.file("r.png")});
  const testing::Exit e = p.wait(120);
  ASSERT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(e.code, 3) << p.err();
  EXPECT_EQ(p.out(), "");
  EXPECT_NE(p.err().find("stopped by: iterations"), std::string::npos) << p.err();
  EXPECT_NE(p.err().find("no planning found"), std::string::npos) << p.err();
  for (const std::string& name : names)
    EXPECT_EQ(testing::read_text(dir.file(name)), "previous run") << name;
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"r.json", "r.svg", "r.png", "stdout", "stderr"}));
}

TEST(Uavbatch, HelpListsTheOptions) {
  testing::TempDir dir;
  Uavbatch p(dir, {"--help"});
  const testing::Exit e = p.wait(30);
  ASSERT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0);
  for (const char* word :
       {"N_TASKS", "--iterations", "--cpu-seconds", "--improvements", "--json", "--svg", "--png"})
    EXPECT_NE(p.out().find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace uav
