// uavbatch's files of a planning whose machines fly sorties, read back by the
// programs that use them: GeoJSON by GDAL's ogrinfo, GPX and KML by gpsbabel,
// the flight plans as JSON, pictures by their pixels, exported missions
// planned again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "batch/mission_picture.hpp"
#include "batch/picture.hpp"
#include "draw/canvas.hpp"
#include "draw/painter.hpp"
#include "mission/mission.hpp"
#include "scenario/scenario.hpp"
#include "support/png_image.hpp"
#include "support/report_lines.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"
#include "utils/rng.hpp"

namespace uav {
namespace {

using nlohmann::json;
using testing::read_text;
using testing::TempDir;

// DOCS_DIR, TEST_DATA_DIR and UAVBATCH_PATH are macros that the build must define. kEndurance is
// built from kDocs when the program starts, so kDocs has to stay above it.
const std::string kDocs = DOCS_DIR;
const std::string kEndurance = kDocs + "/mission-endurance.json";
// The path is joined by the compiler from two adjacent literals, so TEST_DATA_DIR must expand to a
// string literal and not to a variable.
const std::string kLocal = TEST_DATA_DIR "/sorties-local.json";

// Puts the program's path before the arguments and hands back the result without judging it, so
// that tests which expect a failure can use it as well as those which expect success.
testing::ProcessResult run(const std::vector<std::string>& args) {
  std::vector<std::string> argv{UAVBATCH_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::run_process(argv, 120.0);
}

// The report holds one JSON record per line and the summary comes last, so the loop keeps
// overwriting until the last line remains. An empty report leaves an empty string, on which
// json::parse throws, and the test fails there.
json summary_of(const std::string& path) {
  std::string last;
  for (const std::string& line : testing::lines_of(read_text(path))) last = line;
  return json::parse(last);
}

// Ids may be strings or numbers in the JSON. A string comes back without its quotes and a number
// as its digits, so 7 and "7" give the same text and would be the same key in the maps below.
std::string text(const json& id) {
  return id.is_string() ? id.get<std::string>() : id.dump();
}

using LonLat = std::pair<double, double>;

// One sortie as the summary reports it, with the places of the mission file.
struct ExpectedSortie {
  std::string machine;
  int index = 0;  // from 1
  // Copied from the summary and not worked out again, so comparing with it shows that the files
  // agree with the summary, not that the duration is right.
  long long duration = 0;
  std::string from, to;  // "start", "base", "end"
  // Where the sortie leaves, its tasks in flying order, where it lands: two points more than it
  // has tasks.
  std::vector<LonLat> points;
};

// Joins the two documents: the summary tells which tasks each sortie flies, the mission file where
// they are. The result runs machine by machine and, within a machine, sortie by sortie; the
// GeoJSON check relies on that order.
std::vector<ExpectedSortie> expected_sorties(const json& mission, const json& summary) {
  const auto at = [](const json& p) {
    return LonLat{p["lon"].get<double>(), p["lat"].get<double>()};
  };
  std::map<std::string, LonLat> task;
  for (const json& t : mission["tasks"]) task[text(t["id"])] = at(t["position"]);
  std::vector<ExpectedSortie> out;
  // Route k is paired with machine k by position and not by id, so the summary must list its
  // routes in the order of the mission file's machines.
  for (std::size_t k = 0; k < summary["routes"].size(); ++k) {
    const json& route = summary["routes"][k];
    const json& m = mission["machines"][k];
    const LonLat start = at(m["start"]);
    // A machine without an end or a base of its own uses its start for it. The key is looked for
    // first because [] on a const json object is undefined for a key that is absent.
    const LonLat end = m.contains("end") ? at(m["end"]) : start;
    const LonLat base = m.contains("base") ? at(m["base"]) : start;
    const std::size_t n = route["sorties"].size();
    // With three sorties the places are start to base, base to base, base to end. With a single
    // one both conditions hold at once and it goes from start to end without touching the base.
    for (std::size_t i = 0; i < n; ++i) {
      ExpectedSortie s{text(route["machine"]),
                       static_cast<int>(i) + 1,
                       route["sorties"][i]["duration"].get<long long>(),
                       i == 0 ? "start" : "base",
                       i + 1 == n ? "end" : "base",
                       {}};
      s.points.push_back(i == 0 ? start : base);
      // An id in the summary that the mission file does not have makes at() throw, where [] would
      // quietly add a point at 0, 0.
      for (const json& t : route["sorties"][i]["tasks"]) s.points.push_back(task.at(text(t)));
      s.points.push_back(i + 1 == n ? end : base);
      out.push_back(s);
    }
  }
  return out;
}

// The features that ogrinfo lists: their fields as text, their geometry's
// coordinates.
struct OgrFeature {
  // Values stay as the text ogrinfo prints, which is why the tests compare numbers after
  // std::to_string.
  std::map<std::string, std::string> fields;
  std::vector<LonLat> points;
};

// Reads ogrinfo's listing line by line: a line starting with OGRFeature opens a new feature, and
// the field and geometry lines after it fill that one. The where clause lets GDAL do the
// filtering, so the kind field is tested as a real attribute too.
std::vector<OgrFeature> ogrinfo(const std::string& file, const std::string& where) {
  const auto r =
      testing::run_process({"/usr/bin/ogrinfo", "-ro", "-al", "-q", "-where", where, file}, 60.0);
  // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a function
  // that returns one.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<OgrFeature> out;
  // Group 1 is the name and group 3 the value; group 2 is an optional width. "  sortie (Integer) =
  // 2" gives sortie and 2, and a type written as Integer(10) matches as well.
  const std::regex field(R"(^\s+(\w+) \(\w+(\(\d+\))?\) = (.*)$)");
  const std::regex geometry(R"(^\s+(LINESTRING|POINT) \((.*)\)$)");
  std::istringstream lines(r.out);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (line.rfind("OGRFeature", 0) == 0) out.emplace_back();
    // Lines ahead of the first feature belong to none, and back() on an empty vector would be
    // undefined.
    if (out.empty()) continue;
    if (std::regex_match(line, m, field)) out.back().fields[m[1]] = m[3];
    if (std::regex_match(line, m, geometry)) {
      std::istringstream pairs(m[2].str());
      std::string pair;
      // Commas part the points and blanks the two numbers: "4.73 45.915,4.765 45.905" gives two
      // points, longitude first.
      while (std::getline(pairs, pair, ',')) {
        std::istringstream xy(pair);
        LonLat p;
        xy >> p.first >> p.second;
        out.back().points.push_back(p);
      }
    }
  }
  return out;
}

// The tolerance is in degrees and applies to longitude and latitude separately. The size check
// must be an ASSERT because the loop indexes both lists; it leaves this helper only, and the
// calling test goes on.
void expect_points(const std::vector<LonLat>& read, const std::vector<LonLat>& expected,
                   double tolerance, const std::string& what) {
  ASSERT_EQ(read.size(), expected.size()) << what;
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_NEAR(read[i].first, expected[i].first, tolerance) << what << " point " << i;
    EXPECT_NEAR(read[i].second, expected[i].second, tolerance) << what << " point " << i;
  }
}

// The named LineStrings and Points of a GeoJSON document written by gpsbabel.
std::map<std::string, std::vector<LonLat>> named_geometries(const std::string& geojson,
                                                            const char* type) {
  // Keyed by name, so two geometries with the same name leave one entry. The caller's comparison
  // of the map's size with the number of sorties therefore also notices duplicates.
  std::map<std::string, std::vector<LonLat>> out;
  const json document = json::parse(geojson);
  for (const json& f : document["features"]) {
    if (f["geometry"]["type"] != std::string(type)) continue;
    std::vector<LonLat> points;
    const json& c = f["geometry"]["coordinates"];
    // A Point's coordinates are one flat pair and a LineString's a list of pairs; whether the
    // first element is itself an array tells them apart. More deeply nested types such as Polygon
    // would not fit here.
    if (c[0].is_array()) {
      for (const json& p : c) points.emplace_back(p[0].get<double>(), p[1].get<double>());
    } else {
      points.emplace_back(c[0].get<double>(), c[1].get<double>());
    }
    out[f["properties"].value("name", "")] = points;
  }
  return out;
}

TEST(SortieMapFiles, GeoJsonGpxAndKmlHaveOneLinePerSortieAndTheBases) {
  TempDir dir;
  const auto r = run({"--mission", kEndurance, "--strategy", "strong", "--iterations", "300",
                      "--json", dir.file("run.json"), "--geojson", dir.file("plan.geojson"),
                      "--gpx", dir.file("plan.gpx"), "--kml", dir.file("plan.kml")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json mission = json::parse(read_text(kEndurance));
  // The mission has two machines, so the check below for more than two sorties means that at least
  // one of them flies again from its base. Without that, the base places would go untested.
  const std::vector<ExpectedSortie> expected =
      expected_sorties(mission, summary_of(dir.file("run.json")));
  // "south" has a base of its own: some sortie leaves or lands there.
  ASSERT_GT(expected.size(), 2U);

  // GeoJSON through GDAL: a LineString per sortie with its machine, index
  // and duration, then a Point per base.
  const std::vector<OgrFeature> lines = ogrinfo(dir.file("plan.geojson"), "kind = 'sortie'");
  ASSERT_EQ(lines.size(), expected.size());
  // Features are matched with the expected sorties by position, so the order in the GeoJSON file
  // is checked too. The equal sizes asserted above keep the index valid.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ExpectedSortie& e = expected[i];
    const std::string what = e.machine + " sortie " + std::to_string(e.index);
    EXPECT_EQ(lines[i].fields.at("machine"), e.machine) << what;
    EXPECT_EQ(lines[i].fields.at("sortie"), std::to_string(e.index)) << what;
    EXPECT_EQ(lines[i].fields.at("duration"), std::to_string(e.duration)) << what;
    // 1e-9 degree is about a tenth of a millimetre on the ground. The files read through gpsbabel
    // below are given 1e-6, about a tenth of a metre.
    expect_points(lines[i].points, e.points, 1e-9, what);
  }
  // Sorties take the place of whole routes: a reader that drew both kinds would see the same
  // flights twice.
  EXPECT_TRUE(ogrinfo(dir.file("plan.geojson"), "kind = 'route'").empty());
  const std::vector<OgrFeature> bases = ogrinfo(dir.file("plan.geojson"), "kind = 'base'");
  // One base per machine, in machine order. "north" names none in its mission and gets its start,
  // which shows that the default is written out as well.
  ASSERT_EQ(bases.size(), 2U);
  EXPECT_EQ(bases[0].fields.at("machine"), "north");
  expect_points(bases[0].points, {{4.73, 45.915}}, 1e-9, "north's base, its start");
  EXPECT_EQ(bases[1].fields.at("machine"), "south");
  expect_points(bases[1].points, {{4.765, 45.905}}, 1e-9, "south's own base");

  // GPX routes (as tracks) and KML lines through gpsbabel, by name.
  const auto gpx =
      testing::run_process({"/usr/bin/gpsbabel", "-i", "gpx", "-f", dir.file("plan.gpx"), "-x",
                            "transform,trk=rte,del", "-o", "geojson", "-F", "-"},
                           60.0);
  ASSERT_EQ(gpx.exit_code, 0) << gpx.err;
  const auto kml = testing::run_process(
      {"/usr/bin/gpsbabel", "-i", "kml", "-f", dir.file("plan.kml"), "-o", "geojson", "-F", "-"},
      60.0);
  ASSERT_EQ(kml.exit_code, 0) << kml.err;
  // Both outputs are now GeoJSON from gpsbabel and take the same check. Lines are found by name
  // here, so their order does not matter; the ASSERT on contains keeps at() from throwing.
  for (const std::string& read : {gpx.out, kml.out}) {
    const auto routes = named_geometries(read, "LineString");
    EXPECT_EQ(routes.size(), expected.size()) << read;
    for (const ExpectedSortie& e : expected) {
      const std::string name = e.machine + " sortie " + std::to_string(e.index);
      ASSERT_TRUE(routes.contains(name)) << name << ": " << read;
      expect_points(routes.at(name), e.points, 1e-6, name);
    }
  }
  const auto kml_points = named_geometries(kml.out, "Point");
  ASSERT_TRUE(kml_points.contains("south base")) << kml.out;
  expect_points(kml_points.at("south base"), {{4.765, 45.905}}, 1e-6, "south base");

  // The GPX route points' names: where each sortie leaves, its tasks, where it lands.
  const auto names =
      testing::run_process({"/usr/bin/gpsbabel", "-i", "gpx", "-f", dir.file("plan.gpx"), "-x",
                            "transform,wpt=rte,del", "-o", "unicsv", "-F", "-"},
                           60.0);
  ASSERT_EQ(names.exit_code, 0) << names.err;
  const json summary = summary_of(dir.file("run.json"));
  std::string expected_names;
  for (const json& route : summary["routes"]) {
    const std::size_t n = route["sorties"].size();
    for (std::size_t i = 0; i < n; ++i) {
      const std::string id = text(route["machine"]);
      // Two sorties of "north" with tasks 3 and 5 give north start, 3, north base, north base, 5,
      // north end. The base stands twice in a row because one sortie lands there and the next
      // leaves from it.
      expected_names += "\"" + id + (i == 0 ? " start" : " base") + "\"\n";
      // dump() writes a numeric id bare, and the quotes are added around it. A string id would
      // bring quotes of its own, so this line needs a mission with numeric task ids.
      for (const json& t : route["sorties"][i]["tasks"]) expected_names += "\"" + t.dump() + "\"\n";
      expected_names += "\"" + id + (i + 1 == n ? " end" : " base") + "\"\n";
    }
  }
  // Comparing one whole text checks the names, their order and their number together.
  EXPECT_EQ(testing::last_fields(names.out), expected_names);
}

// One plan and one waypoint list per sortie: take-off where it leaves, a
// waypoint per task, back to launch when it lands where it left, else a
// landing where it lands.
TEST(SortieMapFiles, OneFlightPlanPerSortie) {
  TempDir dir;
  const std::string folder = dir.file("plans");
  const auto r = run({"--mission", kEndurance, "--strategy", "strong", "--iterations", "300",
                      "--json", dir.file("run.json"), "--flight-plans", folder});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json mission = json::parse(read_text(kEndurance));
  const std::vector<ExpectedSortie> expected =
      expected_sorties(mission, summary_of(dir.file("run.json")));
  // Collects each name the run ought to write, for the comparison with the folder's content at the
  // end.
  std::set<std::string> files;
  for (const ExpectedSortie& e : expected) {
    const std::string stem = e.machine + "-sortie-" + std::to_string(e.index);
    files.insert(stem + ".plan");
    files.insert(stem + ".waypoints");
    const json plan = json::parse(read_text(folder + "/" + stem + ".plan"));
    const json& items = plan["mission"]["items"];
    // A sortie of three tasks has five points and five items: the take-off, three waypoints and
    // the last item. The ASSERT guards the indexing of e.points below.
    ASSERT_EQ(items.size(), e.points.size()) << stem << ": " << items.dump();
    EXPECT_EQ(items.front()["command"], 22) << stem;
    const LonLat home = e.points.front();
    // The plan gives latitude before longitude, whereas LonLat holds longitude first, hence second
    // against index 0. In an item's params the same order holds, latitude at 4 and longitude at 5.
    // The comparison is exact, so coordinates must be written with enough digits to read back as
    // the same double.
    EXPECT_EQ(plan["mission"]["plannedHomePosition"][0].get<double>(), home.second) << stem;
    EXPECT_EQ(plan["mission"]["plannedHomePosition"][1].get<double>(), home.first) << stem;
    // Stops before the last item, whose position is checked below only when it is a landing at
    // another place.
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
      EXPECT_EQ(items[i]["params"][5].get<double>(), e.points[i].first) << stem << " " << i;
      EXPECT_EQ(items[i]["params"][4].get<double>(), e.points[i].second) << stem << " " << i;
    }
    const json& last = items.back();
    // Exact equality works because both places come from the same numbers of the mission file. For
    // a machine with a base away from its start and end, the first sortie ends in 21, a middle one
    // from base to base in 20, and the last in 21.
    if (e.points.back() == home) {
      EXPECT_EQ(last["command"], 20) << stem;
    } else {
      EXPECT_EQ(last["command"], 21) << stem;
      EXPECT_EQ(last["params"][5].get<double>(), e.points.back().first) << stem;
      EXPECT_EQ(last["params"][4].get<double>(), e.points.back().second) << stem;
    }
    const std::string list = read_text(folder + "/" + stem + ".waypoints");
    // The waypoint list has two lines more than the plan has items, so three tasks make five items
    // and seven lines. Newlines are counted, so the last line must end in one too.
    EXPECT_EQ(static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n')),
              items.size() + 2)
        << list;
  }
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    written.insert(entry.path().filename().string());
  // Equality of the sets finds a missing file as well as one too many, such as a plan for a whole
  // route beside its sorties.
  EXPECT_EQ(written, files);
}

// A sortie's file named as another machine's: the set is not written (the
// folder stays as it was), the other files are, and the run fails.
TEST(SortieMapFiles, FlightPlansThatWouldShareANameAreRefused) {
  TempDir dir;
  json mission = json::parse(read_text(kEndurance));
  json& other = mission["machines"][1];
  // A machine without endurance has a single file named by its id alone. This id makes that name
  // the same as the one for the first sortie of "north".
  other["id"] = "north-sortie-1";
  for (const char* key : {"endurance", "turnaround", "base"}) other.erase(key);
  testing::write_text(dir.file("clash.json"), mission.dump());
  const auto r = run({"--mission", dir.file("clash.json"), "--strategy", "strong", "--iterations",
                      "100", "--flight-plans", dir.file("plans"), "--json", dir.file("run.json")});
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_NE(r.err.find("two of them would be north-sortie-1.plan"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("plans")));
  // The summary is read to show that the refusal touches the flight plans alone: the JSON report
  // is still complete.
  EXPECT_EQ(summary_of(dir.file("run.json"))["type"], "summary");
}

// Pixels along a line of the page from a to b, leaving out its ends (where
// markers lie): how many are exactly the colour and how many are white.
struct Along {
  // Pixels that are neither this colour nor white, as where another line crosses, count in samples
  // alone, so the two counts need not add up to it.
  int colour = 0;
  int white = 0;
  int samples = 0;
};

Along along(const testing::PngImage& image, double ax, double ay, double bx, double by,
            unsigned colour) {
  Along a;
  const double length = std::hypot(bx - ax, by - ay);
  // Steps one pixel at a time and leaves out 12 at both ends: a leg of 100 pixels gives 76
  // samples. A leg of 24 pixels or less, even one of length 0, never enters the loop, so nothing
  // is divided by zero.
  for (double d = 12.0; d < length - 12.0; d += 1.0) {
    const int x = static_cast<int>(std::floor(ax + (bx - ax) * d / length));
    const int y = static_cast<int>(std::floor(ay + (by - ay) * d / length));
    ++a.samples;
    a.colour += image.at(x, y) == colour;
    a.white += image.at(x, y) == 0xFFFFFFU;
  }
  return a;
}

// Every leg of a machine's sorties: dashed when it lands at the base or
// leaves it between two sorties (gaps of white along it), else solid (its
// colour all along but where another line crosses it).
template <class Page>
void expect_legs_drawn(const testing::PngImage& image, const json& sorties, unsigned colour,
                       const Page& page, const std::string& what) {
  int dashed = 0, solid = 0;
  const std::size_t n = sorties.size();
  for (std::size_t i = 0; i < n; ++i) {
    // page turns a place into page coordinates. It takes a task number with "task" and ignores the
    // -1 passed with the other places, so the sorties handed in must hold task numbers and not
    // ids.
    std::vector<std::pair<double, double>> points{page(i == 0 ? "start" : "base", -1)};
    for (const json& t : sorties[i]["tasks"]) points.push_back(page("task", t.get<int>()));
    points.push_back(page(i + 1 == n ? "end" : "base", -1));
    for (std::size_t j = 1; j < points.size(); ++j) {
      // Leg 1 leaves the base in sorties after the first, and the last leg lands there in sorties
      // before the last. For start-a-b-base and then base-c-end, the dashed legs are b-base and
      // base-c.
      const bool at_base = (j == 1 && i > 0) || (j + 1 == points.size() && i + 1 < n);
      const Along a = along(image, points[j - 1].first, points[j - 1].second, points[j].first,
                            points[j].second, colour);
      // Fewer than 30 samples means a leg of 53 pixels or less, too few dashes for the shares
      // below.
      if (a.samples < 30) continue;  // too short to tell
      const std::string leg =
          what + " sortie " + std::to_string(i + 1) + " leg " + std::to_string(j);
      if (at_base) {
        ++dashed;
        // Shares leave room for crossings and for where the dashes fall. Of 100 samples a dashed
        // leg needs more than 20 white and more than 33 coloured, a solid one more than 80
        // coloured.
        EXPECT_GT(a.white, a.samples / 5) << leg;
        EXPECT_GT(a.colour, a.samples / 3) << leg;
      } else {
        ++solid;
        EXPECT_GT(a.colour, a.samples * 8 / 10) << leg;
      }
    }
  }
  // Without these two checks the test would pass when the legs of one kind were all skipped as too
  // short.
  EXPECT_GT(dashed, 0) << what;
  EXPECT_GT(solid, 0) << what;
}

TEST(SortiePictures, MissionPictureDashesTheFlightsAtTheBaseAndMarksIt) {
  TempDir dir;
  const auto r =
      run({"--mission", kLocal, "--strategy", "strong", "--iterations", "300", "--png",
           dir.file("plan.png"), "--svg", dir.file("plan.svg"), "--json", dir.file("run.json")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json summary = summary_of(dir.file("run.json"));
  // The mission is loaded here a second time, in the test's own process, so that the program's
  // functions for layout and page position tell where to look in the picture the run wrote.
  const Mission mission = load_mission(kLocal, std::nullopt, std::nullopt);
  const Scenario sc = Scenario::from_data(mission.data);
  testing::PngImage image(dir.file("plan.png"));
  ASSERT_TRUE(image.ok());
  // The flag asks for the layout of a planning with sorties. The next check shows that it makes
  // the page taller, so the height compared here would not fit a picture laid out without it.
  ASSERT_EQ(image.height(), mission_picture_layout(sc, true).height());
  ASSERT_GT(mission_picture_layout(sc, true).height(), mission_picture_layout(sc).height());
  // "fast" (machine 1) lands at a base of its own: a hexagon in its colour.
  ASSERT_TRUE(mission.bases[1].has_value());
  const PagePoint base = mission_page_point(mission, sc, *mission.bases[1]);
  EXPECT_EQ(image.at(static_cast<int>(base.x), static_cast<int>(base.y)), kMissionColours[1]);
  // Six pixels beside the centre must have the colour too, which a line merely passing through the
  // centre would not ensure.
  EXPECT_EQ(image.at(static_cast<int>(base.x) + 6, static_cast<int>(base.y)), kMissionColours[1]);
  // Task ids to task numbers, by the file's order.
  std::map<std::string, int> number;
  for (std::size_t t = 0; t < mission.task_ids.size(); ++t)
    number[text(mission.task_ids[t])] = static_cast<int>(t);
  for (std::size_t k = 0; k < 2; ++k) {
    // A copy, since the loop below replaces its task ids by task numbers; the summary keeps the
    // ids.
    json sorties = summary["routes"][k]["sorties"];
    for (json& s : sorties)
      for (json& t : s["tasks"]) t = number.at(text(t));
    const auto page = [&](const std::string& place, int task) {
      const int machine = static_cast<int>(k);
      // A task's number is also its index among the scenario's positions, while starts and ends
      // have to be asked for by machine. A base is no node: it first takes the start's position,
      // which the mission's own base then replaces if there is one.
      const int node = place == "task"  ? task
                       : place == "end" ? sc.end_node(machine)
                                        : sc.start_node(machine);
      Point p = sc.positions()[static_cast<std::size_t>(node)];
      if (place == "base") p = mission.bases[k].value_or(p);
      const PagePoint q = mission_page_point(mission, sc, p);
      return std::pair{q.x, q.y};
    };
    // A machine with one sortie has no flight at the base, and the check for at least one dashed
    // leg would fail on it.
    if (sorties.size() > 1)
      expect_legs_drawn(image, sorties, kMissionColours[k], page, text(mission.machine_ids[k]));
  }
  const std::string svg = read_text(dir.file("plan.svg"));
  for (const char* words : {"base between sorties", "flight to or from the base between sorties"})
    EXPECT_NE(svg.find(words), std::string::npos) << words;
  for (const json& route : summary["routes"]) {
    const std::size_t n = route["sorties"].size();
    // Singular and plural are told apart: " in 1 sortie" but " in 3 sorties".
    const std::string entry = " in " + std::to_string(n) + (n == 1 ? " sortie" : " sorties");
    EXPECT_NE(svg.find(text(route["machine"])), std::string::npos);
    EXPECT_NE(svg.find(entry), std::string::npos) << entry;
  }
}

TEST(SortiePictures, GeneratedPictureDrawsSortiesAsTheWindowDrawsRoutes) {
  TempDir dir;
  const auto r =
      run({"8", "3", "--strategy", "strong", "--endurance", "250", "--turnaround", "60",
           "--iterations", "300", "--png", dir.file("plan.png"), "--json", dir.file("run.json")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json summary = summary_of(dir.file("run.json"));
  // The scenario is generated again from a default Rng. It matches the program's only as long as a
  // run without --seed starts from the same state and draws in the same order.
  Rng rng;
  const Scenario sc = Scenario::generate(8, 3, rng);
  testing::PngImage image(dir.file("plan.png"));
  ASSERT_TRUE(image.ok());
  const PictureLayout layout = picture_layout(sc, true);
  ASSERT_EQ(image.height(), layout.height());
  int checked = 0;
  // Machine 0 is black, as the task markers: the others are told by colour.
  for (std::size_t k = 1; k < 3; ++k) {
    // For a generated scenario the sorties stand beside the routes and name tasks by number, so
    // they need no translation from ids as in the test above.
    const json& sorties = summary["sorties"][k];
    if (sorties.size() < 2) continue;
    const int machine = static_cast<int>(k);
    const auto page = [&](const std::string& place, int task) {
      const int node = place == "task"  ? task
                       : place == "end" ? sc.end_node(machine)
                                        : sc.start_node(machine);
      const WindowPoint w = trans(sc, sc.positions()[static_cast<std::size_t>(node)]);
      // Window rows count upwards and page rows downwards: w.y = 0 falls on the last row of the
      // map, layout.top + map_height - 1. Adding 0.5 aims at the pixel's centre, so that the floor
      // in along() comes back to that pixel.
      return std::pair{w.x + 0.5, layout.top + layout.map_height - 1 - w.y + 0.5};
    };
    expect_legs_drawn(image, sorties, kPlanColours[k], page, "machine " + std::to_string(k));
    // The base, here the start: a hexagon in the machine's colour.
    const auto b = page("base", -1);
    EXPECT_EQ(image.at(static_cast<int>(b.first) + 3, static_cast<int>(b.second)), kPlanColours[k]);
    ++checked;
  }
  // Machines with fewer than two sorties are skipped, so at least one must remain or the test
  // would have looked at nothing.
  EXPECT_GT(checked, 0) << summary.dump();
}

// The README's example draws docs/mission-endurance.png as committed.
TEST(SortiePictures, TheDocumentedPictureIsWhatTheExampleDraws) {
  TempDir dir;
  // Seed and iterations are fixed because the comparison is pixel by pixel. A change to the search
  // or to the drawing that alters the picture needs docs/mission-endurance.png drawn and committed
  // again.
  const auto r = run({"--mission", kEndurance, "--strategy", "strong", "--seed", "1",
                      "--iterations", "2000", "--png", dir.file("plan.png")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("sorties per machine: 2 3\n"), std::string::npos) << r.err;
  const testing::PngImage drawn(dir.file("plan.png"));
  const testing::PngImage committed(kDocs + "/mission-endurance.png");
  ASSERT_TRUE(drawn.ok() && committed.ok());
  ASSERT_EQ(drawn.width(), committed.width());
  ASSERT_EQ(drawn.height(), committed.height());
  int different = 0;
  // Both sizes are asserted equal above, so one pair of bounds serves both pictures.
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) different += drawn.at(x, y) != committed.at(x, y);
  EXPECT_EQ(different, 0);
}

// Export, load, plan again: the same scenario (the same lines) and the same
// plan with its sorties; endurance, turnaround and base kept.
TEST(SortieExport, ExportedMissionsPlanTheSameSorties) {
  TempDir dir;
  struct Case {
    const char* what;
    std::vector<std::string> source;
  };
  const std::vector<Case> cases = {
      {"geographic, an own base", {"--mission", kEndurance}},
      {"local metres, an own base and an end away", {"--mission", kLocal}},
      {"generated", {"8", "2", "--endurance", "400", "--turnaround", "60"}},
  };
  // The cases share one folder and the same file names, so each run writes over the files of the
  // case before it.
  for (const Case& c : cases) {
    const std::string exported = dir.file("exported.json");
    std::vector<std::string> first_args = c.source;
    first_args.insert(first_args.end(),
                      {"--strategy", "strong", "--iterations", "300", "--export-mission", exported,
                       "--json", dir.file("first.json")});
    const auto first = run(first_args);
    ASSERT_EQ(first.exit_code, 0) << c.what << ": " << first.err;
    const auto again = run({"--mission", exported, "--strategy", "strong", "--iterations", "300",
                            "--json", dir.file("again.json")});
    ASSERT_EQ(again.exit_code, 0) << c.what << ": " << again.err;
    // Compares the durations in the printed lines of both runs, and so the course of the search as
    // well as its final plan.
    EXPECT_EQ(testing::durations_of_lines(again.out), testing::durations_of_lines(first.out))
        << c.what;
    const json a = summary_of(dir.file("first.json"));
    const json b = summary_of(dir.file("again.json"));
    const json out = json::parse(read_text(exported));
    for (std::size_t k = 0; k < b["routes"].size(); ++k) {
      // The first run of the generated case lists its sorties beside the routes, the others inside
      // each route. The second run loads a mission file, so b has the latter form. Equality here
      // also needs the export to use the task numbers as ids.
      const json& sorties = a.contains("sorties") ? a["sorties"][k] : a["routes"][k]["sorties"];
      EXPECT_EQ(b["routes"][k]["sorties"], sorties) << c.what << " machine " << k;
    }
    if (c.source[0] == "--mission") {
      const json in = json::parse(read_text(c.source[1]));
      for (std::size_t k = 0; k < in["machines"].size(); ++k) {
        const json& m = in["machines"][k];
        const json& e = out["machines"][k];
        EXPECT_EQ(e["endurance"], m["endurance"]) << c.what;
        // An absent turnaround counts as 0, so the export may write it or leave it out. A base is
        // stricter: the next check wants it exactly where the source has one.
        EXPECT_EQ(e.value("turnaround", 0), m.value("turnaround", 0)) << c.what;
        EXPECT_EQ(e.contains("base"), m.contains("base")) << c.what;
        if (m.contains("base")) {
          EXPECT_EQ(e["base"], m["base"]) << c.what;
        }
      }
    } else {
      for (const json& e : out["machines"]) {
        // The values are those given on the command line of the generated case and must change
        // with them.
        EXPECT_EQ(e["endurance"], 400) << c.what;
        EXPECT_EQ(e["turnaround"], 60) << c.what;
      }
    }
    const auto valid = testing::run_process(
        {"/usr/bin/python3", "-c",
         "import json, sys, jsonschema\n"
         "jsonschema.validate(json.load(open(sys.argv[2])), json.load(open(sys.argv[1])),\n"
         "                    cls=jsonschema.Draft202012Validator)\n",
         kDocs + "/mission.schema.json", exported},
        60.0);
    // validate() raises an exception on a mission that breaks the schema, and Python then exits
    // with a status other than 0. After -c, argv[1] is the schema and argv[2] the exported
    // mission.
    EXPECT_EQ(valid.exit_code, 0) << c.what << ": " << valid.err;
  }
}

// Every improvement record carries its sorties as the summary does: they
// add up, with a turnaround between each two, to the route's duration.
TEST(SortieRecords, ImprovementsCarryTheirSorties) {
  TempDir dir;
  struct Case {
    std::vector<std::string> source;
    // Must agree with the source beside it: with the --turnaround of the generated case and with
    // what the mission file gives its machines.
    long long turnaround;  // of every machine
  };
  const std::vector<Case> cases = {
      {{"--mission", kEndurance}, 300},
      {{"8", "2", "--endurance", "400", "--turnaround", "60"}, 60},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.source;
    args.insert(args.end(),
                {"--strategy", "strong", "--iterations", "300", "--json", dir.file("run.json")});
    const auto r = run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    int improvements = 0;
    for (const std::string& line : testing::lines_of(read_text(dir.file("run.json")))) {
      const json record = json::parse(line);
      if (record["type"] != "improvement") continue;
      ++improvements;
      for (std::size_t k = 0; k < record["routes"].size(); ++k) {
        // The same two forms as in the summary: beside the routes for a generated scenario, inside
        // each route for a mission file.
        const json& sorties =
            record.contains("sorties") ? record["sorties"][k] : record["routes"][k]["sorties"];
        ASSERT_TRUE(sorties.is_array() && !sorties.empty()) << line;
        // Three sorties have two turnarounds between them: with 60 s each and flights of 200 s,
        // the total is 120 + 600 = 720 s. The ASSERT above rules out an empty list, for which the
        // unsigned size() - 1 would wrap round.
        long long total = c.turnaround * static_cast<long long>(sorties.size() - 1);
        for (const json& s : sorties) total += s["duration"].get<long long>();
        EXPECT_EQ(total, record["durations"][k].get<long long>()) << line;
      }
    }
    // A run that recorded no improvement would skip the checks in the loop and pass without this
    // line.
    EXPECT_GT(improvements, 0);
  }
}

}  // namespace
}  // namespace uav
