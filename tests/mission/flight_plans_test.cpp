// What is written for the aircraft and for maps about a planning of a
// geographic mission: the plan documents and waypoint lists compared with
// fixtures written by hand from the formats' documentation, the names of the
// files, durations as h:mm:ss, and GeoJSON routes cut at the antimeridian.

#include "mission/flight_plans.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mission/mission_output.hpp"
#include "scenario/scenario.hpp"

namespace uav {
namespace {

using nlohmann::json;

const std::string kData = TEST_DATA_DIR;

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Loaded {
  Mission mission;
  Scenario sc;
};

Loaded load(const std::string& name, const std::string& text) {
  Mission m = parse_mission_json(name, text);
  Scenario sc = Scenario::from_data(m.data);
  return {std::move(m), std::move(sc)};
}

// The quarry fixture: tasks "cut-1" (node 0) and 7 (node 1); machine "hexa"
// starts at node 2 and ends elsewhere (node 4), "quad" returns to its start.
const std::vector<std::vector<int>> kQuarryRoutes = {{2, 0, 1, 4}, {3, 5}};

TEST(FlightPlans, PlanDocumentsMatchTheFixturesFieldByField) {
  const Loaded q = load("quarry.json", read_file(kData + "/quarry.json"));
  const char* machines[] = {"hexa", "quad"};
  for (int k = 0; k < 2; ++k) {
    const json expected = json::parse(read_file(kData + "/" + machines[k] + ".plan"));
    const json written = json::parse(flight_plan(q.mission, q.sc, k, kQuarryRoutes[k]).dump());
    // An empty patch: every field of the fixture, and no other, with its value.
    EXPECT_EQ(json::diff(expected, written), json::array())
        << machines[k] << ": " << json::diff(expected, written).dump(1);
  }
}

TEST(FlightPlans, WaypointListMatchesTheFixture) {
  const Loaded q = load("quarry.json", read_file(kData + "/quarry.json"));
  EXPECT_EQ(waypoint_list(q.mission, q.sc, 0, kQuarryRoutes[0]),
            read_file(kData + "/hexa.waypoints"));
  // Returning to the start: a return to launch, with no position of its own.
  const std::string quad = waypoint_list(q.mission, q.sc, 1, kQuarryRoutes[1]);
  EXPECT_NE(quad.find("\n2\t0\t2\t20\t0\t0\t0\t0\t0\t0\t0\t1\n"), std::string::npos) << quad;
}

TEST(FlightPlans, CoordinatesAreTheMissionsDigitForDigit) {
  // Values that a print with few digits, or a projection and back, would change.
  const Loaded m = load("exact.json", R"({"tasks": [
      {"id": "t", "position": {"lat": -33.856784123456789, "lon": 151.215297000000001}}],
    "machines": [{"id": "m", "start": {"lat": -33.85, "lon": 151.21}, "airspeed": 10}]})");
  const std::vector<int> route = {1, 0, 2};
  const json plan = flight_plan(m.mission, m.sc, 0, route);
  const json& waypoint = plan["mission"]["items"][1]["params"];
  EXPECT_EQ(waypoint[4].get<double>(), -33.856784123456789);
  EXPECT_EQ(waypoint[5].get<double>(), 151.215297000000001);
  const std::string list = waypoint_list(m.mission, m.sc, 0, route);
  std::istringstream lines(list);
  std::string line;
  for (int i = 0; i < 4; ++i) std::getline(lines, line);  // header, home, take-off, task
  std::vector<std::string> fields;
  std::istringstream cells(line);
  for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
  ASSERT_EQ(fields.size(), 12U) << line;
  EXPECT_EQ(std::stod(fields[8]), -33.856784123456789);
  EXPECT_EQ(std::stod(fields[9]), 151.215297000000001);
}

TEST(FlightPlans, FileNamesComeFromTheMachineIds) {
  struct Case {
    const char* id;  // as JSON
    const char* stem;
  };
  const Case good[] = {{R"("alpha")", "alpha"}, {"12", "12"}, {R"("north east")", "north east"}};
  for (const Case& c : good) {
    const std::string text = std::string(R"({"tasks": [], "machines": [{"id": )") + c.id +
                             R"(}], "durations": [[0, 0], [0, 0]]})";
    const Loaded m = load("ids.json", text);
    EXPECT_EQ(flight_plan_stem(m.mission, 0), c.stem);
  }
  for (const char* bad : {R"("")", R"(".")", R"("..")", R"("a/b")", R"("tab\there")"}) {
    const std::string text = std::string(R"({"tasks": [], "machines": [{"id": )") + bad +
                             R"(}], "durations": [[0, 0], [0, 0]]})";
    const Loaded m = load("ids.json", text);
    try {
      (void)flight_plan_stem(m.mission, 0);
      ADD_FAILURE() << bad << ": accepted";
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find("ids.json: $.machines[0].id: "), std::string::npos)
          << e.what();
    }
  }
}

TEST(FlightPlans, DurationsAsHoursMinutesSeconds) {
  const std::pair<long long, const char*> cases[] = {
      {0, "0:00:00"},    {59, "0:00:59"},   {60, "0:01:00"},    {3599, "0:59:59"},
      {3600, "1:00:00"}, {1143, "0:19:03"}, {90061, "25:01:01"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(hours_minutes_seconds(seconds), text);
}

TEST(GeoJson, RoutesAcrossTheAntimeridianAreCut) {
  // Fiji to Samoa and back: the short way crosses longitude 180.
  const Loaded m = load("pacific.json", R"({"tasks": [
      {"id": "apia", "position": {"lat": -13.8, "lon": -171.8}}],
    "machines": [{"id": "m", "start": {"lat": -17.8, "lon": 178.2}, "airspeed": 200}]})");
  const std::vector<std::vector<int>> routes = {{1, 0, 2}};
  const json geo = json::parse(planning_geojson(m.mission, m.sc, Solution(m.sc, routes)).dump());
  const json& geometry = geo["features"][1]["geometry"];
  ASSERT_EQ(geometry["type"], "MultiLineString") << geometry.dump();
  const json& parts = geometry["coordinates"];
  ASSERT_EQ(parts.size(), 3U) << geometry.dump();
  // Out: 178.2 -> 180 | -180 -> -171.8; back: -171.8 -> -180 | 180 -> 178.2.
  EXPECT_EQ(parts[0][0], json::array({178.2, -17.8}));
  EXPECT_EQ(parts[0][1][0], 180.0);
  EXPECT_EQ(parts[1][0][0], -180.0);
  EXPECT_EQ(parts[1][1], json::array({-171.8, -13.8}));
  EXPECT_EQ(parts[1][2][0], -180.0);
  EXPECT_EQ(parts[2][0][0], 180.0);
  EXPECT_EQ(parts[2][1], json::array({178.2, -17.8}));
  // Both ends of a cut lie at the same latitude, between the leg's ends; the
  // crossing is 1.8 of the 10 degrees of longitude out: -17.8 + 0.18 * 4.
  EXPECT_EQ(parts[0][1][1], parts[1][0][1]);
  EXPECT_NEAR(parts[0][1][1].get<double>(), -17.08, 1e-9);
  EXPECT_EQ(parts[1][2][1], parts[2][0][1]);

  // A route that stays on one side is one LineString.
  const std::vector<std::vector<int>> home = {{1, 2}};
  EXPECT_EQ(
      planning_geojson(m.mission, m.sc, Solution(m.sc, home))["features"][1]["geometry"]["type"],
      "LineString");
}

}  // namespace
}  // namespace uav
