// uavbatch on mission and TSPLIB files, run as a user runs it: exported
// scenarios read back, the file's ids in the records, GeoJSON opened by
// ogrinfo, the schema checked by an independent validator, pictures fitted to
// the mission, and bad input refused with exit status 2 and nothing written.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/png_image.hpp"
#include "support/report_lines.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"

namespace uav {
namespace {

using nlohmann::json;
using testing::durations_of_lines;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A std::string rather than a literal, so that kDocs + "/name" concatenates in the tests below.
const std::string kDocs = DOCS_DIR;

// Puts the program's path in front of the arguments and returns exit status, standard output and
// standard error together. The helper judges nothing: each caller checks exit_code itself, because
// some tests expect success and others expect status 2.
testing::ProcessResult uavbatch(const std::vector<std::string>& args) {
  std::vector<std::string> argv{UAVBATCH_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::run_process(argv, 120.0);
}

// Reads a file of one JSON document per line, in file order. json::parse throws on a line that is
// not valid JSON, a blank one included, so a malformed record fails the calling test. An empty
// file gives an empty vector; callers that take back() rely on at least one record having been
// written.
std::vector<json> json_lines(const std::string& path) {
  std::vector<json> records;
  std::istringstream in(read_text(path));
  for (std::string line; std::getline(in, line);) records.push_back(json::parse(line));
  return records;
}

// Solves a generated scenario while exporting it, then solves the exported file with the same
// number of iterations. Equal output from both runs shows that the export lost nothing the search
// depends on.
TEST(ExportMission, ReadingBackGivesTheSameImprovements) {
  struct Case {
    // Kept as strings because they go straight into the argument list. The first two are
    // positional arguments of the generating run only; the second run takes the problem from the
    // file.
    const char* tasks;
    const char* machines;
    const char* iterations;
  };
  // The last case has more machines than tasks (4 for 3), so at least one machine has to stay
  // without a task.
  const Case cases[] = {
      {"8", "2", "300"}, {"20", "3", "1500"}, {"35", "5", "1500"}, {"3", "4", "50"}};
  for (const Case& c : cases) {
    // A fresh directory for each case, so scenario.json can't be left over from the case before.
    TempDir dir;
    const std::string file = dir.file("scenario.json");
    const auto generated =
        uavbatch({c.tasks, c.machines, "--iterations", c.iterations, "--export-mission", file});
    ASSERT_EQ(generated.exit_code, 0) << generated.err;
    const auto again = uavbatch({"--mission", file, "--iterations", c.iterations});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    const auto lines = durations_of_lines(generated.out);
    // Without this, two runs that both printed no durations would compare equal and the test would
    // pass on nothing.
    EXPECT_GT(lines.size(), 0U);
    EXPECT_EQ(durations_of_lines(again.out), lines) << c.tasks << " " << c.machines;
    // The same search: the same iterations and candidates in the summary.
    const auto summary_tail = [](const std::string& err) {
      // Cuts the summary before the processor time, which differs from run to run. If the phrase
      // is absent, find gives npos and substr keeps the whole text, so the comparison becomes
      // stricter, not looser.
      return err.substr(0, err.find("processor time"));
    };
    EXPECT_EQ(summary_tail(again.err), summary_tail(generated.err));
  }
}

// Checks that ids from the mission file, not internal indexes, reach both the message on standard
// error and the JSON records, and that the plan serves the file's tasks exactly.
TEST(Missions, RecordsUseTheFileIds) {
  TempDir dir;
  const auto r = uavbatch({"--mission", kDocs + "/mission-local.json", "--iterations", "2000",
                           "--json", dir.file("run.json")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("machines: \"alpha\" \"bravo\" \"charlie\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("durations: seconds"), std::string::npos) << r.err;
  const auto records = json_lines(dir.file("run.json"));
  ASSERT_FALSE(records.empty());
  // The summary is the last record of the file; the type check below confirms it before its fields
  // are used.
  const json& summary = records.back();
  ASSERT_EQ(summary["type"], "summary");
  EXPECT_EQ(summary["format"], "mission");
  const json mission = json::parse(read_text(kDocs + "/mission-local.json"));
  // A multiset keeps repeats, so a task served twice differs from the expected ids; a plain set
  // would hide it.
  std::multiset<std::string> served;
  std::vector<std::string> machines;
  for (const json& route : summary["routes"]) {
    machines.push_back(route["machine"]);
    for (const json& id : route["tasks"]) served.insert(id.get<std::string>());
  }
  // Vector comparison fixes the order too: routes must come in this order of machines, which the
  // per-index duration check below also relies on.
  EXPECT_EQ(machines, (std::vector<std::string>{"alpha", "bravo", "charlie"}));
  std::multiset<std::string> expected;
  for (const json& t : mission["tasks"]) expected.insert(t["id"].get<std::string>());
  EXPECT_EQ(served, expected);
  // Durations in routes agree with the cost vector.
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_EQ(summary["routes"][k]["duration"], summary["durations"][k]);
  // Each restricted tank on its own machine, none on charlie (limit 0).
  for (const json& route : summary["routes"]) {
    const auto& tasks = route["tasks"];
    // rfind with position 0 can only match at the start of the string, so this counts ids that
    // begin with "tank" and not ids that merely contain it.
    const auto tanks = std::count_if(tasks.begin(), tasks.end(), [](const json& id) {
      return id.get<std::string>().rfind("tank", 0) == 0;
    });
    EXPECT_EQ(tanks, route["machine"] == "charlie" ? 0 : 1) << route.dump();
  }
}

// Runs both example missions through three solvers, six runs in all. The solvers need not agree on
// a plan, so the checks are rules that every valid plan keeps: the number of tasks served and the
// limit on restricted tasks for each machine.
TEST(Missions, ExamplesAreSolvedByEverySolver) {
  for (const std::string example : {"mission-local.json", "mission-geographic.json"}) {
    const json mission = json::parse(read_text(kDocs + "/" + example));
    // Ids are held as their JSON text from dump(), which works for numbers and strings alike and
    // keeps 1 apart from "1". The lookup in the routes must use dump() as well, or nothing would
    // match.
    std::set<std::string> restricted;
    for (const json& t : mission["tasks"])
      if (t.value("restricted", false)) restricted.insert(t["id"].dump());
    for (const std::string solver : {"search", "cp", "cp-lns"}) {
      TempDir dir;
      const auto r = uavbatch({"--mission", kDocs + "/" + example, "--solver", solver,
                               "--iterations", "3000", "--json", dir.file("run.json")});
      ASSERT_EQ(r.exit_code, 0) << example << " " << solver << ": " << r.err;
      // The temporary vector ends with this statement, so the last record is copied into a json
      // value and not bound by reference.
      const json summary = json_lines(dir.file("run.json")).back();
      EXPECT_EQ(summary["solver"], solver);
      std::size_t served = 0;
      for (const json& route : summary["routes"]) {
        served += route["tasks"].size();
        // One restricted task at most per machine, none where the limit is 0.
        int taken = 0;
        for (const json& id : route["tasks"]) taken += restricted.contains(id.dump()) ? 1 : 0;
        // Starts at 0 and stays there if the machine has no restricted_limit, so a machine that
        // doesn't state a limit may take no restricted task.
        int limit = 0;
        for (const json& m : mission["machines"])
          if (m["id"] == route["machine"]) limit = m.value("restricted_limit", 0);
        EXPECT_LE(taken, limit) << example << " " << solver << ": " << route.dump();
      }
      EXPECT_EQ(served, mission["tasks"].size()) << example << " " << solver;
    }
  }
}

// Solves the same small TSPLIB file twice, with the default integer distances and with --precision
// 1000, where durations come out in thousandths.
TEST(Missions, TsplibOutputsSayTheConvention) {
  TempDir dir;
  const std::string file = dir.file("square.tsp");
  // Four corners of a square of side 10, and node 5 at its centre. A corner is sqrt(50) = 7.0711
  // from the centre, a value that tells the two conventions apart.
  write_text(file,
             "NAME: square\nTYPE: TSP\nDIMENSION: 5\nEDGE_WEIGHT_TYPE: EUC_2D\n"
             "NODE_COORD_SECTION\n1 0 0\n2 10 0\n3 10 10\n4 0 10\n5 5 5\nEOF\n");
  const auto integer = uavbatch(
      {"--mission", file, "--machines", "1", "--iterations", "200", "--json", dir.file("a.json")});
  ASSERT_EQ(integer.exit_code, 0) << integer.err;
  EXPECT_NE(integer.err.find("durations: TSPLIB EUC_2D distances (integer convention)"),
            std::string::npos);
  // One machine: the square with a detour through the centre, 10 + 10 + 10 + 7 + 7.
  EXPECT_EQ(json_lines(dir.file("a.json")).back()["durations"], json::array({44}));
  const auto real = uavbatch({"--mission", file, "--machines", "1", "--precision", "1000",
                              "--iterations", "200", "--json", dir.file("b.json")});
  ASSERT_EQ(real.exit_code, 0) << real.err;
  const json summary = json_lines(dir.file("b.json")).back();
  EXPECT_EQ(summary["precision"], 1000);
  // Scaling comes before rounding: each centre leg is 7071, so the tour is 3 x 10000 + 2 x 7071 =
  // 44142. Scaling the already rounded 7 would give 44000 instead.
  EXPECT_EQ(summary["durations"], json::array({44142}));  // 30 + 2 x 7.0711, x1000
}

// Legs near the top of int: routes of two and three legs pass 2^32, and the
// lines, the summary and the JSON records give their exact sums.
TEST(Missions, DurationsPastTheRangeOfIntAreExact) {
  TempDir dir;
  const std::string file = dir.file("wide.json");
  // Tasks a, b, c; machines m, n; nodes a b c, starts m n, ends m n: every
  // leg 2000000000, but 1000000000 into and out of c.
  std::string rows;
  // Builds the 7 x 7 matrix as text, the size being 3 tasks + 2 starts + 2 ends. The diagonal is
  // tested first, so c to itself is 0 although its index 2 matches the next test too. Row 0 begins
  // "0, 2000000000, 1000000000".
  for (int i = 0; i < 7; ++i) {
    // Only the opening bracket and separator of each row are written here; the brackets round the
    // whole matrix come from the strings passed to write_text.
    rows += i ? ", [" : "[";
    for (int j = 0; j < 7; ++j)
      rows += std::string(j ? ", " : "") + (i == j             ? "0"
                                            : i == 2 || j == 2 ? "1000000000"
                                                               : "2000000000");
    rows += "]";
  }
  write_text(file, R"({"tasks": [{"id": "a"}, {"id": "b"}, {"id": "c"}],
    "machines": [{"id": "m"}, {"id": "n"}], "durations": [)" +
                       rows + "]}");
  const auto r = uavbatch({"--mission", file, "--iterations", "200", "--json", dir.file("w.json")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<json> records = json_lines(dir.file("w.json"));
  const json summary = records.back();
  // The best: c with a or b on one machine (2 + 1 + 1) x 10^9, the other
  // task alone (2 + 2) x 10^9; a and b together make 6 x 10^9.
  const std::vector<std::int64_t> durations = summary["durations"].get<std::vector<std::int64_t>>();
  EXPECT_EQ(durations, (std::vector<std::int64_t>{4000000000, 4000000000}));
  EXPECT_EQ(summary["longest"].get<std::int64_t>(), 4000000000);
  // Recomputes each duration from the route's own tasks, so a sum is checked against the plan it
  // belongs to and not only against the optimum.
  for (const json& route : summary["routes"]) {
    const std::size_t tasks = route["tasks"].size();
    const bool has_c =
        std::find(route["tasks"].begin(), route["tasks"].end(), "c") != route["tasks"].end();
    // Into and out of c: 10^9 each; any other leg 2 x 10^9.
    const std::int64_t expected =
        has_c ? 2000000000LL * static_cast<std::int64_t>(tasks - 1) + 2000000000
              : 2000000000LL * static_cast<std::int64_t>(tasks + 1);
    EXPECT_EQ(route["duration"].get<std::int64_t>(), expected) << route.dump();
  }
  const auto lines = durations_of_lines(r.out);
  ASSERT_FALSE(lines.empty());
  // The last line on standard output must hold the same cost vector as the summary record, so the
  // text output is checked for exact sums as well as the JSON.
  EXPECT_EQ(lines.back(), durations);
  EXPECT_NE(r.err.find("best cost vector: " + std::to_string(durations[0]) + " " +
                       std::to_string(durations[1]) + " (longest 4000000000)"),
            std::string::npos)
      << r.err;
}

// Has GDAL's ogrinfo read the exported file, so the GeoJSON is judged by an independent reader:
// number of features, type of the duration field, order of coordinates and the durations
// themselves.
TEST(Missions, GeoJsonOpensInOgrinfo) {
  TempDir dir;
  const std::string out = dir.file("plan.geojson");
  const auto r = uavbatch({"--mission", kDocs + "/mission-geographic.json", "--iterations", "500",
                           "--geojson", out, "--json", dir.file("run.json")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // With -so ogrinfo prints only the layer summary, which holds the feature count and field types.
  // The second call leaves -so out to get the features with their geometry and values.
  const auto info = testing::run_process({"/usr/bin/ogrinfo", "-ro", "-al", "-so", out}, 60.0);
  ASSERT_EQ(info.exit_code, 0) << info.err;
  EXPECT_NE(info.out.find("Feature Count: 12"), std::string::npos) << info.out;  // 10 + 2
  EXPECT_NE(info.out.find("duration: Integer"), std::string::npos) << info.out;
  const auto features = testing::run_process({"/usr/bin/ogrinfo", "-ro", "-al", "-q", out}, 60.0);
  ASSERT_EQ(features.exit_code, 0) << features.err;
  // Longitude first: the first task at 4.7231 E, 45.9102 N.
  EXPECT_NE(features.out.find("POINT (4.7231 45.9102)"), std::string::npos) << features.out;
  // The comma after the pair ties it to the first vertex of a line that goes on, again with
  // longitude first.
  EXPECT_NE(features.out.find("LINESTRING (4.73 45.915,"), std::string::npos) << features.out;
  // The routes' durations are those of the summary.
  const json summary = json_lines(dir.file("run.json")).back();
  for (const json& route : summary["routes"]) {
    // ogrinfo writes an attribute as name, type and value. The number comes from the summary by
    // dump(), so plan file and record are compared digit for digit.
    const std::string line = "duration (Integer) = " + route["duration"].dump();
    EXPECT_NE(features.out.find(line), std::string::npos) << line;
  }
}

// Holds the published schema against the documentation's examples, a file the program exported and
// hand-written files. Two of these must be rejected; without them a schema that accepts everything
// would pass.
TEST(Missions, SchemaAcceptsTheExamplesAndExportedScenarios) {
  TempDir dir;
  const std::string exported = dir.file("exported.json");
  // No iterations are needed, because only the exported scenario matters here and not the quality
  // of the plan.
  ASSERT_EQ(uavbatch({"6", "2", "--iterations", "0", "--export-mission", exported}).exit_code, 0);
  write_text(dir.file("bad.json"), R"({"tasks": [], "machines": [{"id": 1, "colour": "red"}]})");
  // The start and airspeed are those of the machine accepted in whole.json below; what this one
  // adds is a turnaround, and the schema must not accept it in this form.
  write_text(dir.file("lone-turnaround.json"), R"({"tasks": [], "machines": [{"id": 1,
      "start": {"x": 0, "y": 0}, "airspeed": 20, "turnaround": 60}]})");
  // The schema's "integer" admits 60.0: so does the program.
  write_text(dir.file("whole.json"), R"({"service_time": 60.0, "tasks": [{"id": 1,
      "position": {"x": 100, "y": 0}, "restricted": true}], "machines": [{"id": 1.0,
      "start": {"x": 0, "y": 0}, "airspeed": 20, "restricted_limit": 1.0}]})");
  // The program has to accept the file as well as the schema, so the two can't drift apart on
  // whole numbers written with a decimal point. EXPECT lets the validator run even if this fails.
  const auto whole = uavbatch({"--mission", dir.file("whole.json"), "--iterations", "10"});
  EXPECT_EQ(whole.exit_code, 0) << whole.err;
  // check_schema raises an exception if the schema itself is malformed, which ends Python with a
  // nonzero status. An invalid mission file only prints "invalid" and the script still exits with
  // 0, so the verdicts must be read from the output.
  const std::string script =
      "import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "jsonschema.Draft202012Validator.check_schema(schema)\n"
      "v = jsonschema.Draft202012Validator(schema)\n"
      "for f in sys.argv[2:]:\n"
      "    errors = list(v.iter_errors(json.load(open(f))))\n"
      "    print(f, 'valid' if not errors else 'invalid')\n";
  // With -c, sys.argv[0] is "-c" itself, so the schema is sys.argv[1] and the files to judge
  // follow from sys.argv[2]. The schema must stay first in this list.
  const auto r =
      testing::run_process({"/usr/bin/python3", "-c", script, kDocs + "/mission.schema.json",
                            kDocs + "/mission-local.json", kDocs + "/mission-geographic.json",
                            kDocs + "/mission-endurance.json", exported, dir.file("bad.json"),
                            dir.file("whole.json"), dir.file("lone-turnaround.json")},
                           60.0);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The space before the verdict matters: "mission-local.json valid" does not occur inside
  // "mission-local.json invalid", so a rejected file can't satisfy a check for a valid one.
  EXPECT_NE(r.out.find("mission-local.json valid"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mission-geographic.json valid"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("exported.json valid"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("bad.json invalid"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("whole.json valid"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mission-endurance.json valid"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("lone-turnaround.json invalid"), std::string::npos) << r.out;
}

// Measures how far the drawing reaches from left to right by looking for pixels that are not
// white.
TEST(Missions, PictureFitsTheMissionExtent) {
  TempDir dir;
  const std::string png = dir.file("plan.png");
  const auto r =
      uavbatch({"--mission", kDocs + "/mission-local.json", "--iterations", "200", "--png", png});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  testing::PngImage image(png);
  ASSERT_TRUE(image.ok());
  // The positions span about 3.6 km: drawn unscaled, they would leave the
  // picture; fitted, the drawing reaches near both sides.
  int min_x = image.width(), max_x = -1;
  // The top 30 rows are left out, so anything drawn there can't count towards the extent.
  for (int y = 30; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.at(x, y) != 0xFFFFFF) {
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
      }
  // The drawing must begin in the first fifth of the width and end in the last: in a picture 1000
  // pixels wide, min_x below 200 and max_x above 800. Multiplying before dividing in the second
  // check keeps the integer rounding small.
  EXPECT_LT(min_x, image.width() / 5);
  EXPECT_GT(max_x, image.width() * 4 / 5);
}

// In a sanitized build, a run that draws (Cairo, and the system's fonts
// through it) is checked for leaks too; the suppressions name only the font
// library's caches, which live to the end of the process.
TEST(Missions, ARunThatDrawsLeaksNothing) {
#ifndef LSAN_SUPPRESSIONS
  // Reported as skipped and not as passed, so a run without the sanitizer doesn't look as if leaks
  // had been checked.
  GTEST_SKIP() << "leaks are checked in the sanitizer build";
#else
  TempDir dir;
  // Calls run_process directly because the uavbatch helper has no way to pass environment
  // variables, and the sanitizer takes its options from them. PNG and SVG are both requested so
  // that both drawing paths run.
  const auto r = testing::run_process(
      {UAVBATCH_PATH, "--mission", kDocs + "/mission-local.json", "--iterations", "50", "--png",
       dir.file("plan.png"), "--svg", dir.file("plan.svg"), "--json", dir.file("plan.json")},
      300.0,
      {{"ASAN_OPTIONS", "detect_leaks=1"},
       {"LSAN_OPTIONS", std::string("suppressions=") + LSAN_SUPPRESSIONS}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // LeakSanitizer names itself in its report, so this finds a report in the text as well as
  // through the exit status.
  EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
  // Shows that the picture was really produced; a run that drew nothing would have no drawing
  // leaks to find.
  EXPECT_TRUE(testing::PngImage(dir.file("plan.png")).ok());
#endif
}

// Bad input: exit status 2, a message naming the file, the place and the
// reason, and the output file neither created nor changed.
TEST(Missions, BadInputChangesNothing) {
  // One directory serves all the cases, so the checks after the loop can look for anything that
  // any of them left behind.
  TempDir dir;
  const std::string json_out = dir.file("out.json");
  const std::string geo_out = dir.file("out.geojson");
  // The output file exists beforehand with known text, so truncating, replacing or deleting it
  // would show. A file that was absent could only reveal its creation.
  write_text(json_out, "previous run\n");
  // Writes an input file and returns its path, so a case can hold its input inside its argument
  // list. The calls run while the table is built, before any case is tried, so every name must be
  // different or a later case would overwrite an earlier one's input.
  auto file = [&](const std::string& name, const std::string& text) {
    write_text(dir.file(name), text);
    return dir.file(name);
  };
  const std::string local_ok = kDocs + "/mission-local.json";
  const std::string tsp_ok = file("ok.tsp",
                                  "NAME: t\nTYPE: TSP\nDIMENSION: 3\nEDGE_WEIGHT_TYPE: EUC_2D\n"
                                  "NODE_COORD_SECTION\n1 0 0\n2 1 1\n3 2 0\nEOF\n");
  // 2 tasks and 1 machine, every leg 2 x 10^9: a route passes the model's range.
  const std::string wide = file("wide.json", R"({"tasks": [{"id": 1}, {"id": 2}],
    "machines": [{"id": 1}], "durations": [[0, 2000000000, 2000000000, 2000000000],
    [2000000000, 0, 2000000000, 2000000000], [2000000000, 2000000000, 0, 2000000000],
    [2000000000, 2000000000, 2000000000, 0]]})");
  // A path that exists but can't be read as a file, unlike none.json, which doesn't exist at all.
  mkdir(dir.file("a-directory").c_str(), 0755);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // Matched as a substring, so it may leave out the directory or the end of a long message.
    std::string expected;  // in the message, after "uavbatch: "
  };
  const std::vector<Case> cases = {
      {"missing file",
       {"--mission", dir.file("none.json")},
       dir.file("none.json") + ": cannot read"},
      {"unreadable file", {"--mission", dir.file("a-directory")}, ": cannot read"},
      {"not JSON",
       {"--mission", file("broken.json", "{\"tasks\": [}\n")},
       "broken.json: line 1, column 12: not valid JSON"},
      {"unknown field",
       {"--mission", file("u.json", R"({"tasks": [], "machines": [], "x": 1})")},
       "u.json: $.x: unknown field"},
      {"no machines",
       {"--mission", file("n.json", R"({"tasks": [], "machines": []})")},
       "n.json: $.machines: no machines"},
      {"infeasible",
       {"--mission", file("i.json", R"({"tasks": [{"id": 1, "restricted": true,
          "position": {"x": 0, "y": 0}}], "machines": [{"id": 1, "start": {"x": 0, "y": 0},
          "airspeed": 9}]})")},
       "i.json: $.tasks: infeasible: 1 restricted tasks"},
      {"leg that cannot be flown",
       {"--mission", file("w.json", R"({"wind": {"speed": 30, "from": 0},
          "tasks": [{"id": 1, "position": {"x": 0, "y": 500}}],
          "machines": [{"id": "slow", "start": {"x": 0, "y": 0}, "airspeed": 20}]})")},
       "w.json: $.wind: machine \"slow\" cannot fly the leg"},
      {"matrix of the wrong shape",
       {"--mission", file("m.json", R"({"tasks": [], "machines": [{"id": 1}],
          "durations": [[0, 0], [0]]})")},
       "m.json: $.durations[1]: wrong shape"},
      {"machines for a mission",
       {"--mission", local_ok, "--machines", "2"},
       "mission-local.json: --machines: a mission file names its own machines"},
      {"GeoJSON of a local mission",
       {"--mission", local_ok, "--geojson", geo_out},
       "mission-local.json: --geojson: GeoJSON needs geographic positions"},
      {"TSPLIB without --machines",
       {"--mission", tsp_ok},
       "ok.tsp: --machines: a TSPLIB file needs"},
      // Numbers that do not fit a leg are refused, not wrapped into a planning.
      {"TSPLIB weight too large",
       {"--mission",
        file("w.tsp",
             "TYPE: TSP\nDIMENSION: 3\nEDGE_WEIGHT_TYPE: EXPLICIT\nEDGE_WEIGHT_FORMAT: "
             "UPPER_ROW\nEDGE_WEIGHT_SECTION\n1e30 1\n1\nEOF\n"),
        "--machines", "1", "--solver", "cp"},
       "w.tsp: line 6: weight 1e30 is too large: a leg may last at most"},
      {"TSPLIB precision too large",
       {"--mission", tsp_ok, "--machines", "1", "--precision", "9223372036854775807"},
       "ok.tsp: the distance from node 1 to node 2 x precision 9223372036854775807 is"},
      {"positions too far apart",
       {"--mission", file("far.json", R"({"tasks": [{"id": 1, "position": {"x": 1e308, "y": 0}}],
          "machines": [{"id": 1, "start": {"x": -1e308, "y": 0}, "airspeed": 20}]})")},
       "far.json: $: machine 1 cannot plan the leg from task 1 to the end of 1: its flight time is "
       "not a finite number"},
      {"duplicate key",
       {"--mission", file("dup.json", R"({"tasks": [], "machines": [{"id": 1, "id": 2,
          "start": {"x": 0, "y": 0}, "airspeed": 20}]})")},
       "dup.json: $.machines[0].id: duplicate key \"id\""},
      {"binary data", {"--mission", "/dev/zero"}, "/dev/zero: byte 1: not a text file"},
      {"TSPLIB unknown section",
       {"--mission",
        file("s.tsp", "NAME: t\nTYPE: TSP\nDIMENSION: 1\nEDGE_WEIGHT_TYPE: EUC_2D\nNODES\n"),
        "--machines", "1"},
       "s.tsp: line 5: unknown keyword or section"},
      {"TSPLIB DIMENSION not matching",
       {"--mission",
        file("d.tsp",
             "TYPE: TSP\nDIMENSION: 4\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n"
             "1 0 0\n2 1 1\nEOF\n"),
        "--machines", "2"},
       "d.tsp: line 7: NODE_COORD_SECTION holds 2 nodes, but DIMENSION (line 2) is 4"},
      {"TSPLIB too large for memory",
       {"--mission", file("big.tsp", "TYPE: TSP\nDIMENSION: 3000000\n"), "--machines", "3"},
       "big.tsp: line 2: Out_of_memory"},
      {"neither kind", {"--mission", file("text.txt", "hello\n")}, "text.txt: neither a mission"},
      // Legs of an int each, whose sums pass what the constraint model holds.
      {"durations past the constraint model",
       {"--mission", wide, "--solver", "cp", "--export-mission", dir.file("exported.json")},
       "wide.json: --solver cp: the constraint model holds durations up to 2147483646, and the "
       "routes of this problem may add up to 6000000000"},
      {"durations past the constraint model, large neighbourhood search",
       {"--mission", wide, "--solver", "cp-lns", "--svg", dir.file("out.svg")},
       "wide.json: --solver cp-lns: the constraint model holds durations up to 2147483646"},
      {"durations past the constraint model, warm start",
       {"--mission", wide, "--solver", "cp", "--warm-start", "1"},
       "wide.json: --solver cp: the constraint model holds"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Every case also asks for the JSON output, so each one is a chance to damage the existing
    // file. The few iterations keep a run short should an input be accepted by mistake.
    args.insert(args.end(), {"--iterations", "10", "--json", json_out});
    const auto r = uavbatch(args);
    // EXPECT and not ASSERT, so one failing case doesn't hide the others; c.what in each message
    // tells which case it was.
    EXPECT_EQ(r.exit_code, 2) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("uavbatch: "), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
    // Checked after each case and not once at the end, so a changed file is first reported with
    // the case that changed it.
    EXPECT_EQ(read_text(json_out), "previous run\n") << c.what;
  }
  // Looks at the whole directory after all cases. The input files are still in it, so the test
  // names the outputs that must be missing instead of expecting it to be empty.
  const std::set<std::string> left = dir.entries();
  EXPECT_FALSE(left.contains("out.geojson"));
  EXPECT_FALSE(left.contains("exported.json"));
  EXPECT_FALSE(left.contains("out.svg"));
  // A refused run must not leave a partly written temporary file behind either, whatever output it
  // was meant for.
  for (const auto& name : left) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

}  // namespace
}  // namespace uav
