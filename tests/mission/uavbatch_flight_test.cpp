// uavbatch's files for the aircraft and for maps, read back by the programs
// that use them: GPX and KML through gpsbabel and GDAL, the folder of flight
// plans, resolved missions planned again, pictures of missions by their
// pixels, and refusals that leave every file as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "batch/mission_picture.hpp"
#include "mission/mission.hpp"
#include "scenario/scenario.hpp"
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

// Runs the built uavbatch as a separate program, each test in its own temporary folder, and checks
// the exit status, the messages and the files left behind. Where routes matter, the expected
// values come from the run itself: the mission file gives the positions, the last line of the
// --json file gives each machine's tasks, and expected_lines joins the two. The tests therefore
// hold whichever routes the search finds. No test depends on another, and what they share is
// constant. DOCS_DIR and UAVBATCH_PATH must be defined as string literals by the build.
const std::string kDocs = DOCS_DIR;
// Must stay below kDocs: objects at namespace scope in one source file are initialised in the
// order of their definition.
const std::string kGeographic = kDocs + "/mission-geographic.json";

// Puts the program's path ahead of the options, so callers give options only. The exit status is
// left to the caller, since the refusal tests expect 2 and the others 0.
testing::ProcessResult uavbatch(const std::vector<std::string>& args) {
  std::vector<std::string> argv{UAVBATCH_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::run_process(argv, 120.0);
}

// Keeps overwriting last, so the final line of the file remains. A newline at the end adds no
// empty line, as getline then reads nothing and fails. An empty file, or a blank last line, makes
// json::parse throw, which fails the test.
json summary_of(const std::string& json_lines_path) {
  std::istringstream in(read_text(json_lines_path));
  std::string line, last;
  while (std::getline(in, line)) last = line;
  return json::parse(last);
}

// [lon, lat] of every node of a geographic mission file, by id: tasks by
// their id, machines' starts and ends by "<id> start" and "<id> end".
std::map<std::string, std::pair<double, double>> positions_of(const json& mission) {
  // Ids may be strings or numbers. dump() alone would put quotes around a string, so only other
  // values go through it: "north" stays north and 107 becomes "107". expected_lines uses the same
  // rule, and its keys must match these.
  auto text = [](const json& id) { return id.is_string() ? id.get<std::string>() : id.dump(); };
  // Longitude comes first, the order of GeoJSON coordinates, so the pairs compare with the
  // programs' output index by index.
  auto at = [](const json& p) { return std::pair{p["lon"].get<double>(), p["lat"].get<double>()}; };
  std::map<std::string, std::pair<double, double>> out;
  for (const json& t : mission["tasks"]) out[text(t["id"])] = at(t["position"]);
  for (const json& m : mission["machines"]) {
    out[text(m["id"]) + " start"] = at(m["start"]);
    // A machine without an "end" returns to its start. The contains check has to come first: the
    // json is const here, and operator[] with an absent key is undefined on a const object.
    out[text(m["id"]) + " end"] = at(m.contains("end") ? m["end"] : m["start"]);
  }
  return out;
}

// What each machine flies, by the summary: [lon, lat] of its start, its
// tasks, its end.
std::vector<std::vector<std::pair<double, double>>> expected_lines(const json& mission,
                                                                   const json& summary) {
  const auto where = positions_of(mission);
  auto text = [](const json& id) { return id.is_string() ? id.get<std::string>() : id.dump(); };
  std::vector<std::vector<std::pair<double, double>>> lines;
  for (const json& route : summary["routes"]) {
    // at() throws when the summary names an id that the mission lacks, where operator[] on a plain
    // map would quietly add the point 0, 0. A machine with three tasks gives five points, one with
    // no tasks gives two.
    std::vector<std::pair<double, double>> line{where.at(text(route["machine"]) + " start")};
    for (const json& t : route["tasks"]) line.push_back(where.at(text(t)));
    line.push_back(where.at(text(route["machine"]) + " end"));
    lines.push_back(line);
  }
  return lines;
}

// The LineStrings of a GeoJSON document, in order, with their names.
std::vector<std::pair<std::string, json>> line_strings(const json& geo, const char* name_key) {
  std::vector<std::pair<std::string, json>> out;
  // Points and other geometry are passed over and the order is kept, so callers can match line k
  // with route k. A feature without the name property gives an empty name, which then fails the
  // caller's comparison.
  for (const json& f : geo["features"])
    if (f["geometry"]["type"] == "LineString")
      out.emplace_back(f["properties"].value(name_key, ""), f["geometry"]["coordinates"]);
  return out;
}

// ASSERT_EQ returns from this function only, before the loop could index past the end of read; the
// calling test goes on. A tolerance of 0 asks for equal doubles. A third coordinate, if there is
// one, is not looked at.
void expect_same_points(const json& read, const std::vector<std::pair<double, double>>& expected,
                        double tolerance, const std::string& what) {
  ASSERT_EQ(read.size(), expected.size()) << what << ": " << read.dump();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(read[i][0].get<double>(), expected[i].first, tolerance) << what << " point " << i;
    EXPECT_NEAR(read[i][1].get<double>(), expected[i].second, tolerance) << what << " point " << i;
  }
}

// Two files read by two programs give four readings, each compared with the same expected lines. A
// mistake that one reader tolerates can still show in the other.
TEST(MapFiles, GpxAndKmlReadBackByGpsbabelAndGdalGiveTheRoutesPoints) {
  TempDir dir;
  const auto r =
      uavbatch({"--mission", kGeographic, "--iterations", "2000", "--json", dir.file("run.json"),
                "--gpx", dir.file("plan.gpx"), "--kml", dir.file("plan.kml")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json mission = json::parse(read_text(kGeographic));
  const json summary = summary_of(dir.file("run.json"));
  const auto expected = expected_lines(mission, summary);
  // The loops below index expected, ids and the lines read with k = 0 and 1, so anything but two
  // routes has to stop the test here.
  ASSERT_EQ(expected.size(), 2U);
  // In the order of the summary's routes, since line k is compared with both ids[k] and
  // expected[k].
  const char* ids[] = {"north", "south"};

  // gpsbabel: the GPX routes (as tracks) and the KML lines, as GeoJSON.
  struct Read {
    // Labels the failure messages and also picks the tolerance: a first letter of 'o' means exact
    // comparison. A new entry's label must follow that rule.
    const char* what;
    // The property that holds the line's name; GDAL's KML layer spells it with a capital N.
    const char* name_key;
    std::vector<std::string> argv;
  };
  // Every command writes GeoJSON to its standard output, for which "/vsistdout/" is GDAL's virtual
  // file name, so one loop can parse them all. In the first, del drops the routes once they are
  // copied to tracks, so no route is left beside its track.
  const Read reads[] = {
      {"gpsbabel gpx",
       "name",
       {"/usr/bin/gpsbabel", "-i", "gpx", "-f", dir.file("plan.gpx"), "-x", "transform,trk=rte,del",
        "-o", "geojson", "-F", "-"}},
      {"gpsbabel kml",
       "name",
       {"/usr/bin/gpsbabel", "-i", "kml", "-f", dir.file("plan.kml"), "-o", "geojson", "-F", "-"}},
      {"ogr gpx routes",
       "name",
       {"/usr/bin/ogr2ogr", "-f", "GeoJSON", "/vsistdout/", dir.file("plan.gpx"), "routes"}},
      {"ogr kml",
       "Name",
       {"/usr/bin/ogr2ogr", "-f", "GeoJSON", "/vsistdout/", dir.file("plan.kml")}},
  };
  for (const Read& read : reads) {
    const auto out = testing::run_process(read.argv, 60.0);
    ASSERT_EQ(out.exit_code, 0) << read.what << ": " << out.err;
    const auto lines = line_strings(json::parse(out.out), read.name_key);
    // Stops before lines[k] could run past the end. The tolerance of 1e-6 degrees used for
    // gpsbabel is about 0.11 m of latitude.
    ASSERT_EQ(lines.size(), 2U) << read.what << ": " << out.out;
    // GDAL keeps every digit; gpsbabel writes a fixed number of decimals.
    const double tolerance = read.what[0] == 'o' ? 0.0 : 1e-6;
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(lines[k].first, ids[k]) << read.what;
      expect_same_points(lines[k].second, expected[k], tolerance, read.what);
    }
  }

  // The route points' names: the tasks' ids in route order between the start and the end.
  const auto names =
      testing::run_process({"/usr/bin/gpsbabel", "-i", "gpx", "-f", dir.file("plan.gpx"), "-x",
                            "transform,wpt=rte,del", "-o", "unicsv", "-F", "-"},
                           60.0);
  ASSERT_EQ(names.exit_code, 0) << names.err;
  std::string expected_names;
  for (const json& route : summary["routes"]) {
    const std::string id = route["machine"].get<std::string>();
    expected_names += "\"" + id + " start\"\n";
    // dump() writes the numeric id 107 as 107, and the quotes around it are those of the CSV
    // field. A string id would bring quotes of its own and no longer match, so this suits missions
    // whose task ids are numbers.
    for (const json& t : route["tasks"]) expected_names += "\"" + t.dump() + "\"\n";
    expected_names += "\"" + id + " end\"\n";
  }
  // One comparison of the whole text covers the names, their order, and any point missing or
  // written twice.
  EXPECT_EQ(testing::last_fields(names.out), expected_names);

  // KML: one point per task, the restricted ones said so.
  const auto kml_points =
      testing::run_process({"/usr/bin/ogrinfo", "-ro", "-al", "-q", "-where",
                            "description = 'restricted task'", dir.file("plan.kml")},
                           60.0);
  ASSERT_EQ(kml_points.exit_code, 0) << kml_points.err;
  EXPECT_NE(kml_points.out.find("Name (String) = 107"), std::string::npos) << kml_points.out;
  EXPECT_NE(kml_points.out.find("Name (String) = 108"), std::string::npos) << kml_points.out;
  EXPECT_EQ(kml_points.out.find("Name (String) = 101"), std::string::npos) << kml_points.out;
}

TEST(MapFiles, NamesThatNeedEscapingReadBackAsWritten) {
  TempDir dir;
  const std::string mission = dir.file("odd.json");
  // In the raw string the backslashes reach the JSON parser unchanged, so the mission's name holds
  // real double quotes. A bare & or < in the output would make the XML malformed, and GDAL could
  // not read it.
  write_text(mission, R"({"name": "Fish & <chips> \"run\"",
    "tasks": [{"id": "a<b>&'c'", "position": {"lat": 50.1, "lon": -1.2}}],
    "machines": [{"id": "m&m", "start": {"lat": 50.0, "lon": -1.0}, "airspeed": 15}]})");
  const auto r = uavbatch({"--mission", mission, "--iterations", "10", "--gpx", dir.file("odd.gpx"),
                           "--kml", dir.file("odd.kml")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // GDAL reads the route's name from the GPX routes layer and the KML lines.
  const std::vector<std::vector<std::string>> reads = {
      {"/usr/bin/ogr2ogr", "-f", "GeoJSON", "/vsistdout/", dir.file("odd.gpx"), "routes"},
      {"/usr/bin/ogr2ogr", "-f", "GeoJSON", "/vsistdout/", dir.file("odd.kml")}};
  for (const auto& argv : reads) {
    const auto info = testing::run_process(argv, 60.0);
    ASSERT_EQ(info.exit_code, 0) << argv[4] << ": " << info.err;
    // The double quotes are part of the search, so the whole value has to be m&m. A name escaped
    // twice would read back as m&amp;m and not be found. argv[4] is the file being read.
    EXPECT_NE(info.out.find(R"("m&m")"), std::string::npos) << argv[4] << ": " << info.out;
  }
  const auto kml = testing::run_process(
      {"/usr/bin/ogr2ogr", "-f", "GeoJSON", "/vsistdout/", dir.file("odd.kml")}, 60.0);
  EXPECT_NE(kml.out.find(R"(a<b>&'c')"), std::string::npos) << kml.out;
  // GDAL puts the points of GPX routes in a layer of their own, so the task's id needs a reading
  // apart from the "routes" layer above.
  const auto gpx = testing::run_process(
      {"/usr/bin/ogr2ogr", "-f", "GeoJSON", "/vsistdout/", dir.file("odd.gpx"), "route_points"},
      60.0);
  EXPECT_NE(gpx.out.find(R"(a<b>&'c')"), std::string::npos) << gpx.out;
}

TEST(FlightPlanFolder, OnePlanAndOneWaypointListPerMachine) {
  TempDir dir;
  const std::string folder = dir.file("plans");  // created by the run
  write_text(dir.file("keep.txt"), "x");
  const auto r = uavbatch({"--mission", kGeographic, "--iterations", "2000", "--json",
                           dir.file("run.json"), "--flight-plans", folder});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json mission = json::parse(read_text(kGeographic));
  const json summary = summary_of(dir.file("run.json"));
  const auto expected = expected_lines(mission, summary);
  // Flight plan files are named after the machine's id, so each is found through the summary's
  // route and not by listing the folder.
  for (std::size_t k = 0; k < 2; ++k) {
    const std::string id = summary["routes"][k]["machine"];
    const json plan = json::parse(read_text(folder + "/" + id + ".plan"));
    EXPECT_EQ(plan["fileType"], "Plan");
    const json& items = plan["mission"]["items"];
    // Take-off above the start, a waypoint per task, then back to launch.
    ASSERT_EQ(items.size(), expected[k].size()) << items.dump();
    // MAVLink command numbers: 22 is take-off and 20 is return to launch.
    EXPECT_EQ(items.front()["command"], 22);
    EXPECT_EQ(items.back()["command"], 20);
    // Leaves out the last item, return to launch, which has no position to compare. The indices
    // count from 0, so params[4] and params[5] are MAVLink's parameters 5 and 6, latitude and
    // longitude.
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
      EXPECT_EQ(items[i]["params"][5].get<double>(), expected[k][i].first) << id << " " << i;
      EXPECT_EQ(items[i]["params"][4].get<double>(), expected[k][i].second) << id << " " << i;
      // The two machines fly at different altitudes, so a plan written with one altitude for both
      // would fail.
      EXPECT_EQ(items[i]["Altitude"].get<double>(), id == "south" ? 60.0 : 40.0);
    }
    // Service times as hold times: 45 s by default, 90 s for task 110.
    for (std::size_t i = 1; i + 1 < items.size(); ++i) {
      // Item 0 is the take-off, so item i belongs to task i - 1: item 1 holds for the service time
      // of the route's first task.
      const json& task = summary["routes"][k]["tasks"][i - 1];
      EXPECT_EQ(items[i]["params"][0].get<double>(), task == 110 ? 90.0 : 45.0);
    }
    const std::string list = read_text(folder + "/" + id + ".waypoints");
    // rfind with position 0 can match only at the very start, so this tests the prefix without
    // searching the rest.
    EXPECT_EQ(list.rfind("QGC WPL 110\n", 0), 0U) << list;
    // Home, then the same items.
    EXPECT_EQ(static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n')),
              items.size() + 2)
        << list;
  }
  // A file beside the new folder must come through the run untouched.
  EXPECT_EQ(read_text(dir.file("keep.txt")), "x");
}

// Every refusal: exit status 2, a message, and nothing created or changed.
TEST(FlightPlanFolder, RefusalsLeaveEverythingAsItWas) {
  TempDir dir;
  write_text(dir.file("a-file"), "not a folder\n");
  const std::string existing = dir.file("existing");
  ASSERT_EQ(mkdir(existing.c_str(), 0755), 0);
  // The plan for north could be replaced while the waypoint list for south could not, so the old
  // text surviving shows that the set is refused as a whole and not file by file.
  write_text(existing + "/north.plan", "old plan\n");
  ASSERT_EQ(mkdir((existing + "/south.waypoints").c_str(), 0755), 0);  // cannot be replaced
  const std::string slash = dir.file("slash.json");
  // Ids become file names, and this one would lead out of the chosen folder, as in new/../up.plan.
  write_text(slash, R"({"tasks": [], "machines": [
      {"id": "../up", "start": {"lat": 1, "lon": 1}, "airspeed": 5}]})");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // Only a fragment of the message, so the text around it may change without breaking the case.
    const char* message;
  };
  // Several cases name the same target, which works because none of them may create it. The checks
  // after the loop would show that something was created, but not by which case.
  const std::vector<Case> cases = {
      {"a file",
       {"--mission", kGeographic, "--flight-plans", dir.file("a-file")},
       "is not a directory"},
      {"no parent",
       {"--mission", kGeographic, "--flight-plans", dir.file("no/such")},
       "neither does its parent"},
      {"a local mission",
       {"--mission", kDocs + "/mission-local.json", "--flight-plans", dir.file("new")},
       "needs geographic positions"},
      {"a generated scenario",
       {"5", "2", "--flight-plans", dir.file("new")},
       "is for --mission files"},
      {"a plan that is a folder",
       {"--mission", kGeographic, "--flight-plans", existing},
       "south.waypoints"},
      {"an id with a slash",
       {"--mission", slash, "--flight-plans", dir.file("new")},
       "cannot name a flight plan file"},
      {"gpx of a local mission",
       {"--mission", kDocs + "/mission-local.json", "--gpx", dir.file("new.gpx")},
       "needs geographic positions"},
      {"kml of a generated scenario",
       {"5", "2", "--kml", dir.file("new.kml")},
       "is for --mission files"},
      {"gpx and kml in one file",
       {"--mission", kGeographic, "--gpx", dir.file("new.x"), "--kml", dir.file("new.x")},
       "name the same file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // A low count bounds the time a case takes should the program plan before it refuses.
    args.insert(args.end(), {"--iterations", "100"});
    const auto r = uavbatch(args);
    // EXPECT and not ASSERT, so one failing case does not hide the others; c.what says which one
    // it was.
    EXPECT_EQ(r.exit_code, 2) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
  }
  struct stat st {};
  // stat fails on a path that does not exist. "no" is the missing parent from the "no/such" case,
  // which must not have been created on the way.
  for (const char* absent : {"new", "new.gpx", "new.kml", "new.x", "no", "up"})
    EXPECT_NE(stat(dir.file(absent).c_str(), &st), 0) << absent;
  EXPECT_EQ(read_text(existing + "/north.plan"), "old plan\n");
  EXPECT_EQ(read_text(dir.file("a-file")), "not a folder\n");
}

// A failure while the set is written (here: syncing the third of the four
// files) leaves the folder as it was: the old plans, no temporary file; a
// folder the run created is removed again.
TEST(FlightPlanFolder, AFailureLeavesNoHalfSet) {
  // strace is what makes fsync fail on demand, so without it there is nothing to test and the test
  // is skipped, not failed.
  if (testing::run_process({"strace", "-V"}, 60.0).exit_code != 0)
    GTEST_SKIP() << "needs strace (scripts/install-deps installs it)";
  TempDir dir;
  const std::string existing = dir.file("existing");
  ASSERT_EQ(mkdir(existing.c_str(), 0755), 0);
  write_text(existing + "/north.plan", "old plan\n");
  // Covers a folder that was there before and one that the run has to create. Both values of when
  // use the same folder, so the second run also depends on the first having cleaned up.
  for (const std::string& folder : {existing, dir.file("created")}) {
    for (const char* when : {"1", "3"}) {
      // when=N makes only the Nth fsync fail, with EIO: 1 fails before any file is synced, 3 after
      // two have been. strace ends with the status of the program it traced, so the 2 checked
      // below is uavbatch's own.
      const auto r = testing::run_process(
          {"strace", "-f", "-o", "/dev/null", "-e", "trace=fsync", "-e",
           std::string("inject=fsync:error=EIO:when=") + when, UAVBATCH_PATH, "--mission",
           kGeographic, "--iterations", "200", "--flight-plans", folder},
          120.0);
      EXPECT_EQ(r.exit_code, 2) << folder << " " << when << ": " << r.err;
      EXPECT_NE(r.err.find("Input/output error"), std::string::npos) << r.err;
    }
  }
  // -A also lists names that start with a dot, so a hidden temporary file left behind would show
  // up here.
  EXPECT_EQ(testing::run_process({"/bin/ls", "-A", existing}, 60.0).out, "north.plan\n");
  EXPECT_EQ(read_text(existing + "/north.plan"), "old plan\n");
  struct stat st {};
  EXPECT_NE(stat(dir.file("created").c_str(), &st), 0);
}

TEST(ResolvedMission, PlanningTheExportGivesTheSameLines) {
  TempDir dir;
  // Two airspeeds (two groups), an end away from the start, a restricted task.
  const std::string local = dir.file("two-speeds.json");
  write_text(local, R"({"name": "two speeds", "wind": {"speed": 4, "from": 90}, "altitude": 30,
    "tasks": [{"id": "a", "position": {"x": 0, "y": 1000}},
              {"id": "b", "position": {"x": 800, "y": 200}, "restricted": true},
              {"id": "c", "position": {"x": -500, "y": -300}, "service_time": 12},
              {"id": "d", "position": {"x": 300, "y": -900}},
              {"id": "e", "position": {"x": -50, "y": 420}}],
    "machines": [
      {"id": "m1", "start": {"x": 0, "y": 0}, "airspeed": 12, "restricted_limit": 1},
      {"id": "m2", "start": {"x": 0, "y": 0}, "airspeed": 15, "altitude": 80},
      {"id": "m3", "start": {"x": 10, "y": 0}, "end": {"x": -600, "y": 500}, "airspeed": 12}]})");
  // Each source goes through the same two runs: plan and export, then plan the export. The
  // iteration count must be equal in both, as a search of another length could end in other
  // routes. The files in dir are written anew on every pass.
  for (const std::string& source : {local, kGeographic, kDocs + "/mission-local.json"}) {
    const std::string exported = dir.file("exported.json");
    const auto first = uavbatch({"--mission", source, "--iterations", "3000", "--export-mission",
                                 exported, "--json", dir.file("first.json")});
    ASSERT_EQ(first.exit_code, 0) << source << ": " << first.err;
    const auto again =
        uavbatch({"--mission", exported, "--iterations", "3000", "--json", dir.file("again.json")});
    ASSERT_EQ(again.exit_code, 0) << source << ": " << again.err;
    // Without this, two empty lists would compare equal and the next check would prove nothing.
    EXPECT_FALSE(durations_of_lines(first.out).empty());
    EXPECT_EQ(durations_of_lines(again.out), durations_of_lines(first.out)) << source;
    // The same ids in the records, the same routes.
    EXPECT_EQ(summary_of(dir.file("again.json"))["routes"],
              summary_of(dir.file("first.json"))["routes"])
        << source;
    // The positions as read are kept; one table per group of machines.
    const json in = json::parse(read_text(source));
    const json out = json::parse(read_text(exported));
    EXPECT_EQ(out["tasks"][0]["position"], in["tasks"][0]["position"]) << source;
    EXPECT_EQ(out["machines"][0]["start"], in["machines"][0]["start"]) << source;
    // Valid by the schema, checked by an independent validator.
    const auto valid = testing::run_process(
        {"/usr/bin/python3", "-c",
         "import json, sys, jsonschema\n"
         "jsonschema.validate(json.load(open(sys.argv[2])), json.load(open(sys.argv[1])),\n"
         "                    cls=jsonschema.Draft202012Validator)\n",
         kDocs + "/mission.schema.json", exported},
        60.0);
    EXPECT_EQ(valid.exit_code, 0) << source << ": " << valid.err;
    if (source == local) {
      ASSERT_TRUE(out["durations"].is_array() && out["durations"][0].is_object())
          << out["durations"].dump().substr(0, 200);
      // One table per airspeed: m1 and m3 fly at 12, m2 at 15. The machines of the first group are
      // not neighbours in the file, so each table has to list its machines by id.
      ASSERT_EQ(out["durations"].size(), 2U);
      EXPECT_EQ(out["durations"][0]["machines"], json::array({"m1", "m3"}));
      EXPECT_EQ(out["durations"][1]["machines"], json::array({"m2"}));
      // m2 keeps its own 80. m3 names no altitude and gets the mission's 30, so the export writes
      // the default out for each machine.
      EXPECT_EQ(out["machines"][1]["altitude"], 80.0);
      EXPECT_EQ(out["machines"][2]["altitude"], 30.0);
    }
  }
}

TEST(MissionPicture, LegendPromisesWhatTheDrawingShows) {
  TempDir dir;
  const std::string png = dir.file("plan.png");
  const std::string mission_file = dir.file("square.json");
  // 1000 m across: a scale bar of 200 m (the longest of 1, 2, 5 x 10^k
  // within a quarter of the width) is 200 * 0.9 * 600 / 1000 = 108 pixels.
  write_text(mission_file, R"({"name": "Square", "wind": {"speed": 7.5, "from": 225},
    "tasks": [{"id": 1, "position": {"x": 0, "y": 1000}},
              {"id": 2, "position": {"x": 1000, "y": 1000}, "restricted": true},
              {"id": 3, "position": {"x": 1000, "y": 0}},
              {"id": 4, "position": {"x": 500, "y": 800}}],
    "machines": [
      {"id": "one", "start": {"x": 0, "y": 0}, "airspeed": 20, "restricted_limit": 1},
      {"id": "two", "start": {"x": 0, "y": 0}, "end": {"x": 500, "y": 100}, "airspeed": 20},
      {"id": "three", "start": {"x": 100, "y": 0}, "airspeed": 20}]})");
  const auto r = uavbatch({"--mission", mission_file, "--iterations", "500", "--png", png, "--json",
                           dir.file("run.json")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  testing::PngImage image(png);
  ASSERT_TRUE(image.ok());
  const json summary = summary_of(dir.file("run.json"));
  // Loads the same mission inside the test, to get the layout and the nodes' page positions from
  // the picture code instead of fixed pixel numbers.
  const Mission mission = load_mission(mission_file, std::nullopt, std::nullopt);
  const Scenario sc = Scenario::from_data(mission.data);
  const MissionPictureLayout layout = mission_picture_layout(sc);
  // Every pixel position below rests on this layout, so a picture of another size has to stop the
  // test.
  ASSERT_EQ(image.width(), layout.width);
  ASSERT_EQ(image.height(), layout.height());

  // Counts the pixels of exactly this colour with x0 <= x < x1 and y0 <= y < y1. Blended pixels at
  // the edge of a shape do not count, which is why the checks below ask for a minimum and not an
  // exact number.
  auto count = [&](unsigned colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += image.at(x, y) == colour;
    return n;
  };
  // Each machine's colour: a swatch in the legend, and its route in the
  // drawing area when it has tasks; distinct colours.
  for (std::size_t k = 0; k < 3; ++k) {
    const unsigned colour = kMissionColours[k];
    EXPECT_GT(count(colour, 0, layout.legend_top(), layout.width, layout.height()), 100) << k;
    // The search may leave a machine without tasks, and then no route in its colour can be
    // expected. The swatch in the legend is required either way.
    if (!summary["routes"][k]["tasks"].empty()) {
      EXPECT_GT(count(colour, 0, layout.map_top(), layout.width, layout.map_top() + layout.map), 20)
          << k;
    }
  }
  // The restricted task is a filled black square; an ordinary task a ring
  // with a white centre.
  const PagePoint restricted = mission_page_point(sc, 1);
  EXPECT_EQ(image.at(static_cast<int>(restricted.x), static_cast<int>(restricted.y)), 0x000000U);
  EXPECT_EQ(image.at(static_cast<int>(restricted.x) + 3, static_cast<int>(restricted.y) - 3),
            0x000000U);
  const PagePoint task = mission_page_point(sc, 0);
  EXPECT_EQ(image.at(static_cast<int>(task.x), static_cast<int>(task.y)), 0xFFFFFFU);
  // The end of "two" (away from its start) is filled with its colour.
  const PagePoint end_two = mission_page_point(sc, sc.end_node(1));
  EXPECT_EQ(image.at(static_cast<int>(end_two.x), static_cast<int>(end_two.y)), kMissionColours[1]);
  // The scale bar: a black run of 108 pixels near the lower left corner.
  int longest_run = 0;
  // Searches the lowest 40 rows of the drawing, left half only. The run starts again at 0 in every
  // row and at every pixel that is not black, so separate marks do not add up to one bar.
  for (int y = layout.map_top() + layout.map - 40; y < layout.map_top() + layout.map; ++y) {
    int run = 0;
    for (int x = 0; x < layout.width / 2; ++x) {
      run = image.at(x, y) == 0x000000U ? run + 1 : 0;
      longest_run = std::max(longest_run, run);
    }
  }
  // 1000 m take up 540 pixels, so 200 m take up 108; the margin of 2 allows for rounding at the
  // ends.
  EXPECT_NEAR(longest_run, 108, 2);
  // The north arrow: dark pixels in the upper right corner of the drawing.
  int dark = 0;
  for (int y = layout.map_top(); y < layout.map_top() + 70; ++y)
    for (int x = layout.width - 50; x < layout.width; ++x) dark += image.at(x, y) == 0x000000U;
  EXPECT_GT(dark, 20);
  // The title band has text.
  EXPECT_GT(layout.title * layout.width - count(0xFFFFFF, 0, 0, layout.width, layout.title), 50);
}

TEST(MissionPicture, TextsSayNamesUnitsAndDirections) {
  TempDir dir;
  const auto r = uavbatch({"--mission", kGeographic, "--iterations", "2000", "--svg",
                           dir.file("plan.svg"), "--json", dir.file("run.json")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string svg = read_text(dir.file("plan.svg"));
  const json summary = summary_of(dir.file("run.json"));
  // Each text must stand in the SVG in one unbroken piece. ">N<" matches an element whose whole
  // content is N, the north arrow's letter, and not an N inside a word.
  for (const char* text : {"Vineyard survey near Lyon (WGS84)", "wind 5.5 m/s from 340\u00B0",
                           "restricted task", "base (start and end)", "1 km", ">N<"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  for (const json& route : summary["routes"]) {
    const int d = route["duration"];
    char hms[32];
    // Hours are not padded, minutes and seconds are: 4205 s gives 4205 / 3600 = 1, 4205 / 60 % 60
    // = 10 and 4205 % 60 = 5, so "1:10:05".
    std::snprintf(hms, sizeof hms, "%d:%02d:%02d", d / 3600, d / 60 % 60, d % 60);
    const std::string entry = route["machine"].get<std::string>() + ": " + hms;
    EXPECT_NE(svg.find(entry), std::string::npos) << entry;
  }
  // Labels made from an index must not appear where the mission gives names.
  EXPECT_EQ(svg.find("machine 0"), std::string::npos);
  EXPECT_EQ(svg.find("kind 0"), std::string::npos);
}

TEST(Help, SolverAndStrategyShowTheirNamesOnly) {
  const auto r = uavbatch({"--help"});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("--strategy NAME:{classic,strong}"), std::string::npos) << r.out;
  // Only the first solver name is fixed here, so the rest of the list may differ.
  EXPECT_NE(r.out.find("--solver NAME:{search,"), std::string::npos) << r.out;
  // Searches the whole help text, so an arrow in the description of any other option fails this
  // too.
  EXPECT_EQ(r.out.find("->"), std::string::npos) << r.out;
  for (const char* option : {"--flight-plans DIR", "--gpx FILE", "--kml FILE"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace uav
