// Reading missions and TSPLIB files into scenario data: durations, ids,
// kinds, and a message naming the file, the place and the reason for every
// kind of bad input.

#include "mission/mission.hpp"

#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "mission/mission_internal.hpp"
#include "scenario/scenario.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"

// The largest single allocation made through operator new
// (largest_allocation.cpp), for the checks that a reader allocates a table
// only once its data is there.
extern std::atomic<std::size_t> g_largest_allocation;

namespace uav {
namespace {

using nlohmann::json;

// Reads one duration the way the tests count nodes: tasks come first from 0, then one start per
// machine, then one end per machine. With 2 tasks and 2 machines, node 0 is the first task, 2 and
// 3 are the starts, 4 and 5 the ends. Nothing is bounds-checked, so callers assert the task and
// machine counts first or use a mission whose size they know.
int leg(const ScenarioData& d, int k, int i, int j) {
  const auto n = static_cast<std::size_t>(d.nb_tasks + 2 * d.nb_machines);
  // Table choice goes in this order: machine_table, when filled, maps machine k to its table;
  // otherwise a single table serves the whole fleet; otherwise table k belongs to machine k.
  // Testing machine_table first matters, because with three machines and two tables neither
  // fallback would index correctly.
  const std::size_t t = !d.machine_table.empty()
                            ? static_cast<std::size_t>(d.machine_table[static_cast<std::size_t>(k)])
                        : d.legs.size() == 1 ? 0
                                             : static_cast<std::size_t>(k);
  const auto& table = d.legs[t];
  // Tables are flat and row-major, with the row as the departure node. With n = 6, the leg from
  // node 2 to node 0 is element 2 * 6 + 0 = 12.
  return table[static_cast<std::size_t>(i) * n + static_cast<std::size_t>(j)];
}

// ---------------------------------------------------------------- wind

TEST(WindTriangle, GroundSpeedAndFlyability) {
  // One flight from the origin. Speeds are in m/s and `from` is the compass bearing in degrees the
  // wind comes from, so 270 pushes towards the east. `seconds` has a meaning for flyable cases and
  // is a mere 0 in the others.
  struct Case {
    const char* what;
    Point to;
    double airspeed, wind, from;
    bool flyable;
    double seconds;
  };
  // Expected times are distance over ground speed. The calm leg is 500 m long (300, 400), so 500 /
  // 20 = 25 s; the tailwind leg is 1000 / (20 + 5) = 40 s. The two "equal to the airspeed" cases
  // sit exactly on the limit, where the ground speed is 0 and the leg must count as not flyable. A
  // leg of length 0 is the exception: it needs no ground speed, so even a wind of 50 against an
  // airspeed of 20 leaves it flyable in 0 s.
  const Case cases[] = {
      {"calm", {300, 400}, 20, 0, 0, true, 25.0},
      {"tailwind: east with wind from the west", {1000, 0}, 20, 5, 270, true, 40.0},
      {"headwind: east with wind from the east", {1000, 0}, 20, 5, 90, true, 1000.0 / 15.0},
      // Crosswind 12 from the north on an eastward track: sqrt(400 - 144) = 16.
      {"pure crosswind", {1600, 0}, 20, 12, 0, true, 100.0},
      {"crosswind equal to the airspeed", {1000, 0}, 20, 20, 0, false, 0},
      {"headwind equal to the airspeed", {1000, 0}, 20, 20, 90, false, 0},
      {"headwind above the airspeed", {1000, 0}, 20, 25, 90, false, 0},
      {"leg of length 0 flies in any wind", {0, 0}, 20, 50, 90, true, 0.0},
  };
  for (const Case& c : cases) {
    const LegTravel t = travel_time(Point{0, 0}, c.to, c.airspeed, c.wind, c.from);
    EXPECT_EQ(t.flyable, c.flyable) << c.what;
    // The time of a leg that cannot be flown is left unchecked, so travel_time is free to return
    // anything there.
    if (c.flyable) {
      EXPECT_NEAR(t.seconds, c.seconds, 1e-9) << c.what;
    }
  }
}

// Ties two conventions together. The meteorological direction is a clockwise bearing in degrees
// telling where the wind comes from; the drawing angle is in radians, counterclockwise from east,
// telling where it blows to. Both checks fit 270 - from: 270 gives 0, and 180 gives 90 degrees,
// written as acos(0).
TEST(WindTriangle, DirectionForDrawingRoundTrips) {
  // From the west: blows towards the east, angle 0.
  EXPECT_NEAR(wind_angle_from_meteorological(270.0), 0.0, 1e-12);
  // From the south: blows north, angle pi/2.
  EXPECT_NEAR(wind_angle_from_meteorological(180.0), std::acos(0.0), 1e-12);
  // The comparison is plain, not modulo 360, so the way back has to normalise its result: 359 must
  // return as 359 and not as -1, and 0 must not return as 360.
  for (double from : {0.0, 10.0, 135.5, 359.0})
    EXPECT_NEAR(meteorological_from_wind_angle(wind_angle_from_meteorological(from)), from, 1e-9);
}

// ---------------------------------------------------------------- missions

const char* const kLocal = R"({
  "name": "two machines",
  "service_time": 10,
  "wind": {"speed": 5, "from": 270},
  "tasks": [
    {"id": "a", "position": {"x": 1000, "y": 0}, "restricted": true},
    {"id": 7, "position": {"x": 0, "y": 1000}, "service_time": 0}
  ],
  "machines": [
    {"id": "m1", "start": {"x": 0, "y": 0}, "airspeed": 20, "restricted_limit": 1},
    {"id": "m2", "start": {"x": 0, "y": 0}, "end": {"x": -500, "y": 0}, "airspeed": 10}
  ]
})";

// Walks through the small mission above, whose wind of 5 m/s from the west makes eastward legs
// faster than westward ones. The second task sets its own service time of 0, which must win over
// the mission's 10.
TEST(MissionJson, LocalMissionDurationsIdsAndKinds) {
  const Mission m = parse_mission_json("local.json", kLocal);
  const ScenarioData& d = m.data;
  EXPECT_EQ(m.coordinates, Coordinates::local);
  ASSERT_EQ(d.nb_tasks, 2);
  ASSERT_EQ(d.nb_machines, 2);
  // Ids keep their JSON type: the text "a" and the number 7 come back as they were written.
  EXPECT_EQ(m.task_ids, (std::vector<json>{"a", 7}));
  EXPECT_EQ(m.machine_ids, (std::vector<json>{"m1", "m2"}));
  EXPECT_EQ(d.task_kind, (std::vector<int>{kRestrictedKind, kFreeKind}));
  // A machine without a restricted_limit gets 0, so m2 may take no restricted task.
  EXPECT_EQ(d.kind0_capacity, (std::vector<int>{1, 0}));
  ASSERT_EQ(d.legs.size(), 2U) << "different airspeeds: one table each";
  // Two tasks, two starts and two ends give 6 positions. The size is asserted because elements 4
  // and 5 are read next.
  ASSERT_EQ(d.positions.size(), 6U);
  EXPECT_EQ(d.positions[5], (Point{-500, 0})) << "the end of m2";
  EXPECT_EQ(d.positions[4], (Point{0, 0})) << "the end of m1 defaults to its start";
  // Names for the node numbers after the two tasks 0 and 1; they hold for exactly 2 tasks and 2
  // machines.
  const int start1 = 2, start2 = 3, end1 = 4, end2 = 5;
  // m1 at 20 m/s, tailwind 5 east: 1000 m in 40 s, plus task a's 10 s.
  EXPECT_EQ(leg(d, 0, start1, 0), 50);
  // m1 north with a crosswind of 5: 1000 / sqrt(375) = 51.64 -> 52, no service.
  EXPECT_EQ(leg(d, 0, start1, 1), 52);
  // m1 back west from a into a headwind of 5: 1000 / 15 = 66.7 -> 67, no service at the end.
  EXPECT_EQ(leg(d, 0, 0, end1), 67);
  // m2 at 10 m/s from a to its end 1500 m west: 1500 / 5 = 300.
  EXPECT_EQ(leg(d, 1, 0, end2), 300);
  // The integer division 1000 / 15 gives 66, the 1 rounds it up to 67, and the 10 is task a's
  // service time, so the leg lasts 77. The ground speed is 10 + 5 = 15 m/s.
  EXPECT_EQ(leg(d, 1, start2, 0), 1000 / 15 + 10 + 1) << "ceil(66.67) + 10";
  // The return link from an end to its own start is never flown.
  EXPECT_EQ(leg(d, 0, end1, start1), 0);
}

// Sharing is possible although m1 and m2 end in different places, because a table spans the starts
// and ends of the whole fleet. Durations then depend on the airspeed alone, and m2 raised to 20
// m/s matches m1.
TEST(MissionJson, EqualAirspeedsShareOneTable) {
  json j = json::parse(kLocal);
  j["machines"][1]["airspeed"] = 20;
  const Mission m = parse_mission_json("shared.json", j.dump());
  EXPECT_EQ(m.data.legs.size(), 1U);
}

TEST(MissionJson, OneTablePerAirspeedGivesEveryMachineItsOwnDurations) {
  // m1 and m3 fly at 20 m/s and share a table; m2 at 10 m/s has its own.
  // Each machine's legs must be those of a mission where it flies alone.
  json j = json::parse(kLocal);
  // m3 starts away from the other two, so a mix-up between machines' start nodes changes the
  // durations. It gives no end and therefore ends where it starts.
  j["machines"].push_back({{"id", "m3"}, {"start", {{"x", 300}, {"y", 400}}}, {"airspeed", 20}});
  const Mission m = parse_mission_json("three.json", j.dump());
  const ScenarioData& d = m.data;
  ASSERT_EQ(d.legs.size(), 2U);
  // Tables are not in machine order here: m3 is machine 2 but points back to table 0. Reading
  // legs[k] directly would run past the two tables.
  EXPECT_EQ(d.machine_table, (std::vector<int>{0, 1, 0}));
  const Scenario sc = Scenario::from_data(d);
  for (int k = 0; k < 3; ++k) {
    // Builds the reference for machine k: the same tasks and wind with that one machine, whose
    // legs need no table lookup among several.
    json alone = j;
    alone["machines"] = json::array({j["machines"][static_cast<std::size_t>(k)]});
    // The restriction has to go: m2 and m3 have no restricted_limit, so alone they could not take
    // task a and the mission would be infeasible. Durations do not depend on it.
    alone["tasks"][0]["restricted"] = false;
    const Scenario one = Scenario::from_data(parse_mission_json("alone.json", alone.dump()).data);
    // Number of tasks, from which the node pairs below are built. For k = 1 the start is node 3 in
    // the three-machine mission and 2 in the lone one; the end is node 6 against 3.
    const int n = 2;
    // Node maps: tasks stay, start and end move with the machine count.
    const std::vector<std::pair<int, int>> nodes = {{0, 0}, {1, 1}, {n + k, n}, {n + 3 + k, n + 1}};
    // The first of each pair is the node in the full mission, the second the same place in the
    // lone mission.
    for (const auto& [from, from1] : nodes)
      for (const auto& [to, to1] : nodes) {
        // Legs into a start or out of an end are never flown, so their stored values are not
        // compared. What remains is departure from a task or the machine's start, and arrival at a
        // task or its end.
        if (to >= n && to < n + 3) continue;  // into a start node
        if (from >= n + 3) continue;          // out of an end node
        if (from >= n && from < n + 3 && to >= n + 3 && to - 3 != from) continue;
        EXPECT_EQ(sc.leg(k, from, to), one.leg(0, from1, to1))
            << "machine " << k << ", leg " << from << " -> " << to;
      }
  }
}

// Computes the expected durations with GeographicLib itself instead of fixed numbers, then
// compares them with the parsed table. There is no service time in this mission, so a leg is
// flight time alone.
TEST(MissionJson, GeographicLegsFollowTheEllipsoid) {
  // About 11 km north, then 7 km east, near Lyon; calm air at 25 m/s.
  const char* text = R"({
    "tasks": [{"id": 1, "position": {"lat": 45.85, "lon": 4.85}},
              {"id": 2, "position": {"lat": 45.85, "lon": 4.94}}],
    "machines": [{"id": "m", "start": {"lat": 45.75, "lon": 4.85}, "airspeed": 25}]})";
  const Mission m = parse_mission_json("geo.json", text);
  EXPECT_EQ(m.coordinates, Coordinates::geographic);
  // Two tasks, the start, and the end, which defaults to the start.
  ASSERT_EQ(m.lon_lat.size(), 4U);
  // Points hold longitude in x and latitude in y, the reverse of the order in which the mission
  // text gives them.
  EXPECT_EQ(m.lon_lat[0], (Point{4.85, 45.85}));
  const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
  auto expected = [&](Point a, Point b) {
    double s = 0;
    // Inverse takes latitude before longitude, hence y before x. It writes the geodesic distance
    // in metres to s, which divided by 25 m/s gives seconds.
    g.Inverse(a.y, a.x, b.y, b.x, s);
    return s / 25.0;
  };
  const int start = 2;
  const double north = expected(m.lon_lat[2], m.lon_lat[0]);
  const double east = expected(m.lon_lat[0], m.lon_lat[1]);
  // The tolerance of one second covers the rounding up of a leg to whole seconds; the expected
  // value is not rounded.
  EXPECT_NEAR(leg(m.data, 0, start, 0), north, 1.0);
  EXPECT_NEAR(leg(m.data, 0, 0, 1), east, 1.0);
  // Guards the comparison itself: 0.1 degree of latitude is about 11.1 km, or some 445 s at 25
  // m/s, so an expected value near 0 would show that the helper went wrong.
  EXPECT_GT(north, 400.0);
}

// Covers two ways of giving durations directly: one matrix for the whole fleet, or an object with
// one matrix per machine id. Neither needs positions or airspeeds.
TEST(MissionJson, ExplicitDurationsSharedOrPerMachine) {
  const char* shared = R"({"tasks": [{"id": "t"}], "machines": [{"id": "m"}],
    "durations": [[1, 2, 3], [4, 5, 6], [7, 8, 9]]})";
  // One task and one machine make 3 nodes (task, start, end), hence a 3 x 3 matrix. Its rows are
  // stored one after another.
  const Mission a = parse_mission_json("shared.json", shared);
  ASSERT_EQ(a.data.legs.size(), 1U);
  EXPECT_EQ(a.data.legs[0], (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Without positions there is no coordinate system to report, and the positions stay empty
  // instead of being filled with zeros.
  EXPECT_EQ(a.coordinates, Coordinates::none);
  EXPECT_TRUE(a.data.positions.empty());

  const char* per_machine = R"({"tasks": [], "machines": [{"id": 1}, {"id": "b"}],
    "durations": {"b": [[0,1,2,3],[4,5,6,7],[8,9,10,11],[12,13,14,15]],
                  "1": [[1,1,1,1],[1,1,1,1],[1,1,1,1],[1,1,1,1]]}})";
  // The object's keys are text, so the numeric id 1 is looked up as "1". The text lists "b" first
  // on purpose: the tables must still come out in the order of the machines array.
  const Mission b = parse_mission_json("per.json", per_machine);
  ASSERT_EQ(b.data.legs.size(), 2U);
  EXPECT_EQ(b.data.legs[0], std::vector<int>(16, 1)) << "tables follow the machines' order";
  // With 4 nodes, element 5 is row 1, column 1, which holds 5 in the table of "b".
  EXPECT_EQ(b.data.legs[1][5], 5);
}

// A leg is an int of seconds, service time included; no bound depends on the
// number of nodes (a route's duration is 64-bit). 2147483647 is accepted
// wherever a leg is read (one more is refused: see the tests of bad input).
TEST(MissionJson, EveryLegUpToTheRangeOfIntIsAccepted) {
  // The largest value of a 32-bit int, 2^31 - 1.
  constexpr int kMax = 2147483647;
  std::string row = "[";
  // Writes a row of 6 equal cells, with a comma before each cell but the first. Two tasks and two
  // machines need 2 + 2 * 2 = 6 nodes, so 6 such rows make the 36 entries checked below.
  for (int j = 0; j < 6; ++j) row += std::string(j ? ", " : "") + "2147483647";
  row += "]";
  std::string rows;
  for (int i = 0; i < 6; ++i) rows += std::string(i ? ", " : "") + row;
  const Mission table = parse_mission_json(
      "table.json", R"({"tasks": [{"id": 1}, {"id": 2}], "machines": [{"id": 1}, {"id": 2}],
      "durations": [)" + rows +
                        "]}");
  EXPECT_EQ(table.data.legs.at(0), std::vector<int>(36, kMax));
  // 1 s of flight (10 m at 20 m/s, rounded up) and 2147483646 s of service.
  const Mission served =
      parse_mission_json("served.json", R"({"tasks": [{"id": 1, "position": {"x": 10, "y": 0},
      "service_time": 2147483646}], "machines": [{"id": "m", "start": {"x": 0, "y": 0},
      "airspeed": 20}]})");
  EXPECT_EQ(leg(served.data, 0, 1, 0), kMax) << "start to the task, served";
  // Going back, 10 m at 20 m/s takes 0.5 s and is rounded up to 1. Service belongs to the arrival
  // at a task, so none is added at the end node.
  EXPECT_EQ(leg(served.data, 0, 0, 2), 1) << "the task to the end";
}

// Third form of explicit durations: an array of groups, each naming its machines and one table.
// Ids in a group are JSON values, so 2 is written as a number here, unlike the text keys of the
// object form.
TEST(MissionJson, GroupsOfMachinesShareTheirTable) {
  const char* grouped = R"({"tasks": [], "machines": [{"id": "a"}, {"id": 2}, {"id": "c"}],
    "durations": [{"machines": ["a", "c"], "table": [[1,1,1,1,1,1],[1,1,1,1,1,1],[1,1,1,1,1,1],
                                                     [1,1,1,1,1,1],[1,1,1,1,1,1],[1,1,1,1,1,1]]},
                  {"machines": [2], "table": [[2,2,2,2,2,2],[2,2,2,2,2,2],[2,2,2,2,2,2],
                                              [2,2,2,2,2,2],[2,2,2,2,2,2],[2,2,2,2,2,7]]}]})";
  const Mission m = parse_mission_json("grouped.json", grouped);
  ASSERT_EQ(m.data.legs.size(), 2U);
  // Machines "a" and "c" point to the same table while 2, which lies between them in the fleet,
  // has the other.
  EXPECT_EQ(m.data.machine_table, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(leg(m.data, 2, 0, 0), 1);
  // The lone 7 is the last cell, element 5 * 6 + 5 = 35, so this shows both that machine 2 gets
  // its own table and that the table is complete.
  EXPECT_EQ(leg(m.data, 1, 5, 5), 7);
}

// A machine's own altitude wins over the mission's, and the mission's over kDefaultAltitude. The
// result has one entry per machine, in fleet order.
TEST(MissionJson, AltitudesDefaultPerMissionAndPerMachine) {
  const std::string machines = R"("machines": [
      {"id": "low", "start": {"x": 0, "y": 0}, "airspeed": 10},
      {"id": "high", "start": {"x": 0, "y": 0}, "airspeed": 10, "altitude": 110.5}]})";
  // Left open after the comma so that `machines`, which carries the closing brace, or an altitude
  // field can follow.
  const std::string tasks = R"({"tasks": [{"id": 1, "position": {"x": 5, "y": 5}}], )";
  EXPECT_EQ(parse_mission_json("a.json", tasks + machines).altitudes,
            (std::vector<double>{kDefaultAltitude, 110.5}));
  EXPECT_EQ(parse_mission_json("b.json", tasks + R"("altitude": 35, )" + machines).altitudes,
            (std::vector<double>{35.0, 110.5}));
}

TEST(MissionJson, WholeNumbersMayBeWrittenWithAFraction) {
  // JSON (and the schema's "integer") does not tell 60 from 60.0.
  json j = json::parse(kLocal);
  // The reference is parsed before j is changed below, so the two missions differ in nothing but
  // the way the numbers are written.
  const Mission plain = parse_mission_json("plain.json", j.dump());
  // Assigning a double makes dump() write 10.0, so the fraction really reaches the parser.
  j["service_time"] = 10.0;
  j["tasks"][1]["service_time"] = 0.0;
  j["machines"][0]["restricted_limit"] = 1.0;
  const Mission written = parse_mission_json("fractions.json", j.dump());
  EXPECT_EQ(written.data.legs, plain.data.legs);
  EXPECT_EQ(written.data.kind0_capacity, plain.data.kind0_capacity);

  const Mission table =
      parse_mission_json("table.json", R"({"tasks": [{"id": 1}], "machines": [{"id": 1}],
                        "durations": [[0, 2.0, 3], [1, 0, 3], [1e2, 2, 0]]})");
  // 1e2 is a whole number too and becomes 100; the exponent form is judged by its value.
  EXPECT_EQ(table.data.legs[0], (std::vector<int>{0, 2, 3, 1, 0, 3, 100, 2, 0}));
}

TEST(MissionJson, NumericIdsAreNumbersHoweverWritten) {
  // The machine 1.0 is the machine 1: its table is found under "1".
  const Mission m =
      parse_mission_json("ids.json", R"({"tasks": [], "machines": [{"id": 1.0}, {"id": "b"}],
                      "durations": {"1": [[0,0,0,0],[0,0,0,0],[0,0,0,7],[0,0,0,0]],
                                    "b": [[0,0,0,0],[0,0,0,0],[0,0,0,0],[0,0,0,0]]}})");
  // nlohmann::json compares integers and floating-point numbers by value, so this holds whether
  // the id is kept as 1 or as 1.0.
  EXPECT_EQ(m.machine_ids, (std::vector<json>{1, "b"}));
  EXPECT_EQ(leg(m.data, 0, 2, 3), 7);
}

// Goes through load_mission, since both kinds of file have to pass the same three leading UTF-8
// bytes. Left in place, they would stand before the opening brace of the JSON and before the NAME
// keyword of the TSPLIB file.
TEST(MissionFile, ByteOrderMarkIsSkipped) {
  testing::TempDir dir;
  const std::string bom = "\xEF\xBB\xBF";
  testing::write_text(dir.file("m.json"), bom + kLocal);
  // The two optional arguments are left out for JSON; the TSPLIB load below gives 1, the number of
  // machines.
  EXPECT_EQ(load_mission(dir.file("m.json"), std::nullopt, std::nullopt).data.legs,
            parse_mission_json("m.json", kLocal).data.legs);
  testing::write_text(dir.file("t.tsp"),
                      bom +
                          "NAME: t\nTYPE: TSP\nDIMENSION: 2\nEDGE_WEIGHT_TYPE: EUC_2D\n"
                          "NODE_COORD_SECTION\n1 0 0\n2 3 4\nEOF\n");
  // One task and one machine make 3 nodes, so this is row 0, column 1: from the task (file node 2)
  // to the depot, a 3-4-5 triangle.
  EXPECT_EQ(load_mission(dir.file("t.tsp"), 1, std::nullopt).data.legs[0][0 * 3 + 1], 5);
}

// Checks the limits on reading, before any parsing. The sources differ in how soon their size is
// known: a regular file, one whose size is reported as 0, and an endless device that must be
// stopped by its content.
TEST(MissionFile, WhatIsReadIsBounded) {
  testing::TempDir dir;
  // 200 spaces and two braces: 202 bytes, above the bound of 100 used below and exactly the bound
  // used at the end.
  testing::write_text(dir.file("big.json"), std::string(200, ' ') + "{}");
  struct Case {
    std::string path;
    std::uint64_t max_bytes;
    // Where in the file the message points; empty when it goes straight from the path to the
    // reason.
    std::string place;
    std::string reason;
  };
  const std::vector<Case> cases = {
      // A regular file is refused by its size, before it is read.
      {dir.file("big.json"), 100, "", "may hold at most 100 bytes"},
      // A file whose size is not known in advance (0 here) is cut at the bound.
      {"/proc/self/maps", 16, "", "may hold at most 16 bytes"},
      // Binary data stops the reading at its first chunk.
      {"/dev/zero", kMaxMissionBytes, "byte 1", "not a text file"},
      {dir.path().string(), kMaxMissionBytes, "", "it is a directory"},
      {dir.file("missing"), kMaxMissionBytes, "", "cannot read"},
  };
  for (const Case& c : cases) {
    try {
      // Reaching the next line means the input was accepted, which fails the test. An exception of
      // another type is not caught here and fails it as well.
      read_mission_text(c.path, c.max_bytes);
      ADD_FAILURE() << c.path << ": accepted";
    } catch (const InputError& e) {
      const std::string message = e.what();
      const std::string prefix = c.place.empty() ? c.path + ": " : c.path + ": " + c.place + ": ";
      // rfind with position 0 can match at the very beginning alone, so this is a "starts with"
      // test.
      EXPECT_EQ(message.rfind(prefix, 0), 0U) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
  // The bound is inclusive: 202 bytes pass a limit of 202, and the leading spaces are returned
  // untouched.
  EXPECT_EQ(read_mission_text(dir.file("big.json"), 202), std::string(200, ' ') + "{}");
}

// Checks that a random_state of "not a state" makes the whole mission be refused with InputError.
// The rest is valid: no tasks and one machine give 2 nodes, the size of its table.
TEST(MissionJson, RandomStateIsKept) {
  const char* text = R"({"tasks": [], "machines": [{"id": "m"}], "durations": [[0,0],[0,0]],
    "random_state": "not a state"})";
  EXPECT_THROW(parse_mission_json("state.json", text), InputError);
}

// Bad missions: each names the file, the place and the reason.
TEST(MissionJson, BadInputIsReportedWithFilePlaceAndReason) {
  // Valid building blocks in local x/y coordinates. A case that uses lat/lon has to replace the
  // machine as well, or it ends in the "mixed position kinds" error instead of its own.
  const std::string ok_machine = R"({"id": "m", "start": {"x": 0, "y": 0}, "airspeed": 20})";
  const std::string ok_task = R"({"id": "t", "position": {"x": 10, "y": 0}})";
  // Wraps tasks and machines into a mission. `extra` is placed after the machines array, so it
  // must bring its own leading comma.
  auto mission = [&](const std::string& tasks, const std::string& machines,
                     const std::string& extra = "") {
    return "{\"tasks\": [" + tasks + "], \"machines\": [" + machines + "]" + extra + "}";
  };
  struct Case {
    const char* what;
    std::string text;
    // A path from the root "$", such as $.tasks[0].position.x, or a line and column when the text
    // is not JSON at all.
    std::string place;
    std::string reason;
  };
  // Some cases hold two errors and so fix the order of the checks: with tasks given as 3 and no
  // machines, the tasks are reported; a repeated x is reported before the misshapen durations and
  // the absent y. Others sit just past a limit: 20 m at 20 m/s is 1 s, and 2147483647 s of service
  // makes 2147483648, one too many. From -1e308 to 1e308 the difference overflows a double, so
  // that time is not finite. 1e999 already fails in the JSON parser, hence the place "$".
  const std::vector<Case> cases = {
      {"not JSON", "{\"tasks\": [\n  {\"id\": 1,,}]}", "line 2, column 12", "not valid JSON"},
      {"not an object", "[1, 2]", "$", "expected an object, got an array"},
      {"missing tasks", "{\"machines\": [" + ok_machine + "]}", "$", "missing field \"tasks\""},
      {"mistyped tasks", "{\"tasks\": 3, \"machines\": []}", "$.tasks",
       "expected an array, got a number"},
      {"unknown field", mission(ok_task, ok_machine, ", \"colour\": 1"), "$.colour",
       "unknown field"},
      {"unknown field in a task",
       mission(R"({"id": 1, "position": {"x": 0, "y": 0}, "prio": 2})", ok_machine),
       "$.tasks[0].prio", "unknown field"},
      {"mistyped position", mission(R"({"id": 1, "position": {"x": "0", "y": 0}})", ok_machine),
       "$.tasks[0].position.x", "expected a number, got a string"},
      {"missing position", mission(R"({"id": 1})", ok_machine), "$.tasks[0]",
       "missing field \"position\""},
      {"id of a wrong type", mission(R"({"id": [1], "position": {"x": 0, "y": 0}})", ok_machine),
       "$.tasks[0].id", "expected a string or a number"},
      {"duplicate task ids", mission(ok_task + "," + ok_task, ok_machine), "$.tasks[1].id",
       "duplicate task id \"t\""},
      {"duplicate ids across types",
       mission(R"({"id": 3, "position": {"x": 0, "y": 0}},
           {"id": "3", "position": {"x": 1, "y": 0}})",
               ok_machine),
       "$.tasks[1].id", "duplicate task id"},
      {"duplicate machine ids", mission(ok_task, ok_machine + "," + ok_machine), "$.machines[1].id",
       "duplicate machine id"},
      {"no machines", mission(ok_task, ""), "$.machines", "no machines"},
      {"negative airspeed", mission(ok_task, R"({"id": 1, "start": {"x": 0, "y": 0},
           "airspeed": -3})"),
       "$.machines[0].airspeed", "must be > 0"},
      {"zero airspeed", mission(ok_task, R"({"id": 1, "start": {"x": 0, "y": 0}, "airspeed": 0})"),
       "$.machines[0].airspeed", "must be > 0"},
      {"infinite number", mission(R"({"id": 1, "position": {"x": 1e999, "y": 0}})", ok_machine),
       "$", "number overflow"},
      {"negative service time",
       mission(R"({"id": 1, "position": {"x": 0, "y": 0}, "service_time": -1})", ok_machine),
       "$.tasks[0].service_time", "between 0 and"},
      {"fractional service time", mission(ok_task, ok_machine, ", \"service_time\": 2.5"),
       "$.service_time", "must be a whole number"},
      {"negative wind", mission(ok_task, ok_machine, R"(, "wind": {"speed": -1, "from": 0})"),
       "$.wind.speed", "must be >= 0"},
      {"wind direction above 360",
       mission(ok_task, ok_machine, R"(, "wind": {"speed": 1, "from": 400})"), "$.wind.from",
       "<= 360"},
      {"latitude out of range",
       mission(R"({"id": 1, "position": {"lat": 91, "lon": 0}})",
               R"({"id": 1, "start": {"lat": 0, "lon": 0},
                                            "airspeed": 20})"),
       "$.tasks[0].position.lat", "latitude out of range"},
      {"longitude out of range",
       mission(R"({"id": 1, "position": {"lat": 0, "lon": -180.5}})",
               R"({"id": 1, "start": {"lat": 0, "lon": 0},
                                             "airspeed": 20})"),
       "$.tasks[0].position.lon", "longitude out of range"},
      {"mixed position kinds",
       mission(R"({"id": 1, "position": {"lat": 45, "lon": 4}})", ok_machine),
       "$.machines[0].start", "mixed position kinds"},
      {"more restricted tasks than the fleet takes",
       mission(R"({"id": 1, "position": {"x": 0, "y": 0}, "restricted": true},
                  {"id": 2, "position": {"x": 5, "y": 0}, "restricted": true})",
               R"({"id": 1, "start": {"x": 0, "y": 0}, "airspeed": 20, "restricted_limit": 1})"),
       "$.tasks", "infeasible: 2 restricted tasks"},
      {"a leg that cannot be flown",
       mission(ok_task, ok_machine, R"(, "wind": {"speed": 25, "from": 90})"), "$.wind",
       "machine \"m\" cannot fly the leg from the start of \"m\" to task \"t\""},
      {"a crosswind too strong",
       mission(R"({"id": 1, "position": {"x": 0, "y": 1000}})",
               R"({"id": "slow", "start": {"x": 0, "y": 0}, "airspeed": 8})",
               R"(, "wind": {"speed": 9, "from": 90})"),
       "$.wind", "crosswind 9 m/s, airspeed 8 m/s"},
      {"matrix with too few rows", R"({"tasks": [{"id": 1}], "machines": [{"id": 1}],
           "durations": [[1, 2, 3], [1, 2, 3]]})",
       "$.durations", "wrong shape: 2 rows, expected 3"},
      {"matrix with a short row", R"({"tasks": [{"id": 1}], "machines": [{"id": 1}],
           "durations": [[1, 2, 3], [1, 2], [1, 2, 3]]})",
       "$.durations[1]", "wrong shape: 2 columns, expected 3"},
      {"negative duration", R"({"tasks": [{"id": 1}], "machines": [{"id": 1}],
           "durations": [[1, 2, 3], [1, -2, 3], [1, 2, 3]]})",
       "$.durations[1][1]", "between 0 and"},
      {"table for an unknown machine", R"({"tasks": [], "machines": [{"id": 1}],
           "durations": {"1": [[0, 0], [0, 0]], "2": [[0, 0], [0, 0]]}})",
       "$.durations.2", "no machine has this id"},
      {"table missing for a machine", R"({"tasks": [], "machines": [{"id": 1}, {"id": 2}],
           "durations": {"1": [[0,0,0,0],[0,0,0,0],[0,0,0,0],[0,0,0,0]]}})",
       "$.durations", "no table for machine 2"},
      {"airspeed with explicit durations", R"({"tasks": [], "machines": [{"id": 1, "airspeed": 3}],
           "durations": [[0, 0], [0, 0]]})",
       "$.machines[0].airspeed", "makes no sense with explicit durations"},
      {"zero altitude", mission(ok_task, ok_machine, ", \"altitude\": 0"), "$.altitude",
       "must be > 0"},
      {"altitude of a machine as text",
       mission(ok_task, R"({"id": 1, "start": {"x": 0, "y": 0}, "airspeed": 9, "altitude": "x"})"),
       "$.machines[0].altitude", "expected a number"},
      {"a machine in two groups", R"({"tasks": [], "machines": [{"id": 1}, {"id": 2}],
           "durations": [{"machines": [1, 2], "table": [[0,0,0,0],[0,0,0,0],[0,0,0,0],[0,0,0,0]]},
                         {"machines": [2], "table": [[0,0,0,0],[0,0,0,0],[0,0,0,0],[0,0,0,0]]}]})",
       "$.durations[1].machines[0]", "machine 2 is in two groups"},
      {"a machine in no group", R"({"tasks": [], "machines": [{"id": 1}, {"id": 2}],
           "durations": [{"machines": [1], "table": [[0,0,0,0],[0,0,0,0],[0,0,0,0],[0,0,0,0]]}]})",
       "$.durations", "no table for machine 2"},
      {"a group of an unknown machine", R"({"tasks": [], "machines": [{"id": 1}],
           "durations": [{"machines": ["x"], "table": [[0, 0], [0, 0]]}]})",
       "$.durations[0].machines[0]", "no machine has the id \"x\""},
      {"a group without its table", R"({"tasks": [], "machines": [{"id": 1}],
           "durations": [{"machines": [1]}]})",
       "$.durations[0]", "missing field \"table\""},
      {"duplicate key at the top", mission(ok_task, ok_machine, R"(, "tasks": [])"), "$.tasks",
       "duplicate key \"tasks\""},
      {"duplicate key in a task",
       mission(ok_task + R"(, {"id": 2, "position": {"x": 0, "y": 0}, "id": 3})", ok_machine),
       "$.tasks[1].id", "duplicate key \"id\""},
      {"duplicate key in a position after nested arrays",
       R"({"durations": [[0]], "tasks": [], "machines": [{"id": 1, "start": {"x": 0, "x": 1}}]})",
       "$.machines[0].start.x", "duplicate key \"x\""},
      {"numeric ids 1 and 1.0 are one id", mission(ok_task, R"({"id": 1, "start": {"x": 0, "y": 0},
           "airspeed": 20}, {"id": 1.0, "start": {"x": 0, "y": 0}, "airspeed": 20})"),
       "$.machines[1].id", "duplicate machine id 1.0"},
      // Every leg, service time included, is an int of seconds, however many
      // legs a route has.
      {"service time of 1e30", mission(ok_task, ok_machine, ", \"service_time\": 1e30"),
       "$.service_time", "a service time (seconds) must be between 0 and 2147483647"},
      {"service time above the longest leg",
       mission(ok_task + R"(, {"id": 2, "position": {"x": 0, "y": 9}, "service_time": 2147483648})",
               ok_machine),
       "$.tasks[1].service_time", "between 0 and 2147483647 (a leg may last at most 2147483647)"},
      {"a leg longer than the limit with its service",
       mission(R"({"id": 1, "position": {"x": 20, "y": 0}, "service_time": 2147483647})",
               ok_machine),
       "$",
       "machine \"m\" cannot plan the leg from the start of \"m\" to task 1: it lasts 2147483648 s "
       "(1 s of flight, 2147483647 s of service), but a leg may last at most 2147483647 s"},
      {"a leg too long to fly",
       mission(R"({"id": 1, "position": {"x": 1e15, "y": 0}})", ok_machine), "$",
       "it lasts 50000000000000 s"},
      {"positions too far apart for a number",
       mission(R"({"id": 1, "position": {"x": 1e308, "y": 0}})",
               R"({"id": "m", "start": {"x": -1e308, "y": 0}, "airspeed": 20})"),
       "$", "its flight time is not a finite number"},
      {"duration of 1e30", R"({"tasks": [{"id": 1}], "machines": [{"id": 1}],
           "durations": [[0, 1e30, 3], [1, 0, 3], [1, 2, 0]]})",
       "$.durations[0][1]", "a duration must be between 0 and 2147483647 (a leg may last"},
      {"fractional duration", R"({"tasks": [{"id": 1}], "machines": [{"id": 1}],
           "durations": [[0, 1.5, 3], [1, 0, 3], [1, 2, 0]]})",
       "$.durations[0][1]", "a duration must be a whole number, got 1.5"},
      {"positions for some nodes only", R"({"tasks": [{"id": 1, "position": {"x": 0, "y": 0}}],
           "machines": [{"id": 1}], "durations": [[0,0,0],[0,0,0],[0,0,0]]})",
       "$.machines[0]", "positions are given for all or for none"},
  };
  for (const Case& c : cases) {
    try {
      parse_mission_json("bad.json", c.text);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const InputError& e) {
      const std::string message = e.what();
      // The ": " after the place is part of the match, so a report at $.tasks[1].id does not
      // satisfy a case that expects $.tasks.
      EXPECT_EQ(message.rfind("bad.json: " + c.place + ": ", 0), 0U) << c.what << ": " << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
    }
  }
}

// ---------------------------------------------------------------- TSPLIB

// Four nodes on a grid; node 1 is the depot unless a DEPOT_SECTION says.
std::string tsp(const std::string& type, const std::string& coords, const std::string& extra = "") {
  return "NAME : tiny\nTYPE : TSP\nCOMMENT : test\nDIMENSION : 4\nEDGE_WEIGHT_TYPE : " + type +
         "\nNODE_COORD_SECTION\n" + coords + extra + "EOF\n";
}
// Node 4 lies at 4.5 so that its distance from the depot is exactly a half, which shows how each
// type rounds.
const char* const kSquare = "1 0 0\n2 3 4\n3 3 0\n4 0 4.5\n";

TEST(Tsplib, CoordinateDistancesFollowTsplibRounding) {
  struct Case {
    const char* type;
    // The factor applied to a distance before it is rounded: 4.5 becomes 5 with precision 1, but
    // 4500 with precision 1000.
    long precision;
    // Expected legs between file nodes; since the depot is node 1, file node 2 is scenario node 0
    // and file node 4 is scenario node 2.
    int depot_to_2, depot_to_4, from_2_to_4;
  };
  // d(1,2) = 5, d(1,4) = 4.5, d(2,4) = 3.0414
  const Case cases[] = {
      {"EUC_2D", 1, 5, 5, 3},  // nint(4.5) = 5
      {"CEIL_2D", 1, 5, 5, 4},
      {"EUC_2D", 1000, 5000, 4500, 3041},
      {"CEIL_2D", 1000, 5000, 4500, 3042},
      // ATT: r = sqrt(d^2 / 10): 1.581, 1.423, 0.962; rounded up by TSPLIB's rule.
      {"ATT", 1, 2, 2, 1},
      {"ATT", 100, 159, 143, 97},
  };
  for (const Case& c : cases) {
    // Two machines turn the one depot into two starts and two ends, all at the same place, while
    // the other three nodes become tasks.
    const Mission m = parse_tsplib("sq.tsp", tsp(c.type, kSquare), 2, c.precision);
    const ScenarioData& d = m.data;
    ASSERT_EQ(d.nb_tasks, 3) << c.type;
    ASSERT_EQ(d.nb_machines, 2);
    // Tasks are nodes 2, 3, 4 (scenario nodes 0, 1, 2); starts 3, 4; ends 5, 6.
    EXPECT_EQ(m.task_ids, (std::vector<json>{2, 3, 4}));
    // With two machines a start's own end is two nodes further on, so start + 2 is 5 or 6. The
    // depot distance is checked on the way out to one task and on the way back from another.
    for (int start : {3, 4}) {
      EXPECT_EQ(leg(d, 0, start, 0), c.depot_to_2) << c.type << " x" << c.precision;
      EXPECT_EQ(leg(d, 0, 2, start + 2), c.depot_to_4) << c.type << " x" << c.precision;
    }
    EXPECT_EQ(leg(d, 0, 0, 2), c.from_2_to_4) << c.type << " x" << c.precision;
    EXPECT_EQ(leg(d, 0, 3, 5), 0) << "an empty route costs nothing";
  }
}

TEST(Tsplib, GeoDistancesUseTsplibFormula) {
  // burma14's first nodes: 16.47 96.10, 16.47 94.44, 20.09 92.54.
  const std::string text =
      "NAME: g\nTYPE: TSP\nDIMENSION: 3\nEDGE_WEIGHT_TYPE: GEO\nNODE_COORD_SECTION\n"
      "1 16.47 96.10\n2 16.47 94.44\n3 20.09 92.54\nEOF\n";
  // One machine and three nodes: scenario nodes 0 and 1 are file nodes 2 and 3, and the depot,
  // file node 1, is the start at node 2.
  const Mission m = parse_tsplib("g.tsp", text, 1, 1);
  // burma14's published distance matrix: d(1,2) = 153, d(1,3) = 510, d(2,3) = 422.
  EXPECT_EQ(leg(m.data, 0, 2, 0), 153);
  EXPECT_EQ(leg(m.data, 0, 2, 1), 510);
  EXPECT_EQ(leg(m.data, 0, 0, 1), 422);
  EXPECT_EQ(m.coordinates, Coordinates::geographic);
  // GEO values are degrees and minutes, not decimal degrees: 94.44 means 94 degrees 44 minutes,
  // about 94.733. Element 0 is file node 2, the first task, with longitude in x.
  EXPECT_NEAR(m.lon_lat[0].x, 94.0 + 44.0 / 60.0, 1e-9);
  EXPECT_NEAR(m.lon_lat[0].y, 16.0 + 47.0 / 60.0, 1e-9);
}

TEST(Tsplib, ExplicitFormatsGiveTheSameMatrix) {
  // Symmetric 4 x 4: d(1,2)=1 d(1,3)=2 d(1,4)=3 d(2,3)=4 d(2,4)=5 d(3,4)=6, diagonal 0.
  const std::vector<std::pair<std::string, std::string>> formats = {
      {"FULL_MATRIX", "0 1 2 3\n1 0 4 5\n2 4 0 6\n3 5 6 0\n"},
      {"UPPER_ROW", "1 2 3\n4 5\n6\n"},
      {"LOWER_ROW", "1\n2 4\n3 5 6\n"},
      {"UPPER_DIAG_ROW", "0 1 2 3 0 4 5 0 6 0\n"},
      {"LOWER_DIAG_ROW", "0\n1 0\n2 4 0\n3 5 6 0\n"},
  };
  // The triangular forms list 6 weights without the diagonal and 10 with it, against 16 for the
  // full matrix. Line breaks carry no meaning: UPPER_DIAG_ROW is written on a single line.
  for (const auto& [format, weights] : formats) {
    const std::string text =
        "NAME: e\nTYPE: TSP\nDIMENSION: 4\nEDGE_WEIGHT_TYPE: EXPLICIT\n"
        "EDGE_WEIGHT_FORMAT: " +
        format + "\nEDGE_WEIGHT_SECTION\n" + weights + "EOF\n";
    const Mission m = parse_tsplib("e.tsp", text, 1, 1);
    const ScenarioData& d = m.data;
    // Scenario nodes: tasks 0,1,2 = file nodes 2,3,4; start 3, end 4 = node 1.
    EXPECT_EQ(leg(d, 0, 3, 0), 1) << format;
    EXPECT_EQ(leg(d, 0, 2, 4), 3) << format;
    EXPECT_EQ(leg(d, 0, 0, 1), 4) << format;
    // The same pair in the other direction: a triangle gives each weight once, so the reader has
    // to mirror it.
    EXPECT_EQ(leg(d, 0, 1, 0), 4) << format;
    EXPECT_EQ(leg(d, 0, 2, 1), 6) << format;
    EXPECT_EQ(m.coordinates, Coordinates::none);
  }
}

// Uses a matrix whose two directions differ, so swapped rows and columns would be noticed, and a
// depot other than node 1, so the tasks are no longer simply the nodes from 2 on. The -1 closes
// the depot list.
TEST(Tsplib, AsymmetricMatrixAndDepotSection) {
  const std::string text =
      "NAME: a\nTYPE: ATSP\nDIMENSION: 3\nEDGE_WEIGHT_TYPE: EXPLICIT\n"
      "EDGE_WEIGHT_FORMAT: FULL_MATRIX\nEDGE_WEIGHT_SECTION\n"
      "9999 1 2\n3 9999 4\n5 6 9999\nDEPOT_SECTION\n 2\n -1\nEOF\n";
  const Mission m = parse_tsplib("a.atsp", text, 1, 1);
  // Tasks: file nodes 1 and 3; the depot is node 2.
  EXPECT_EQ(m.task_ids, (std::vector<json>{1, 3}));
  const ScenarioData& d = m.data;
  // Two tasks and one machine put the start at node 2 and the end at node 3; both stand for file
  // node 2.
  const int start = 2, end = 3;
  EXPECT_EQ(leg(d, 0, start, 0), 3);  // 2 -> 1
  EXPECT_EQ(leg(d, 0, 0, end), 1);    // 1 -> 2
  EXPECT_EQ(leg(d, 0, 0, 1), 2);      // 1 -> 3
  EXPECT_EQ(leg(d, 0, 1, 0), 5);      // 3 -> 1
  EXPECT_EQ(leg(d, 0, start, end), 0) << "the diagonal's filler is not a leg";
}

TEST(Tsplib, BadInputIsReportedWithFileLineAndReason) {
  struct Case {
    const char* what;
    std::string text;
    int machines;
    // Usually "line N", counted from 1. It is "--machines" when the argument is at fault, and
    // empty when the message names no place before its reason.
    std::string place;
    std::string reason;
    // Last and with a default, so that most cases can leave it out. The largest values used below
    // need a 64-bit long.
    long precision = 1;
  };
  // Two nodes, one weight: d(1,2).
  const auto upper = [](const std::string& weight) {
    return "TYPE: TSP\nDIMENSION: 2\nEDGE_WEIGHT_TYPE: EXPLICIT\nEDGE_WEIGHT_FORMAT: UPPER_ROW\n"
           "EDGE_WEIGHT_SECTION\n" +
           weight + "\nEOF\n";
  };
  const auto geo = [](const std::string& node2) {
    return "TYPE: TSP\nDIMENSION: 2\nEDGE_WEIGHT_TYPE: GEO\nNODE_COORD_SECTION\n1 16.47 96.10\n" +
           node2 + "\nEOF\n";
  };
  const std::vector<Case> cases = {
      {"unknown section", tsp("EUC_2D", kSquare, "TOUR_SECTION\n1\n-1\n"), 1, "line 11",
       "TOUR_SECTION is not supported"},
      {"unknown keyword", "NAME: x\nWEIGHTS: 3\n", 1, "line 2", "unknown keyword or section"},
      {"unknown type", "NAME: x\nTYPE: CVRP\n", 1, "line 2", "TYPE CVRP is not supported"},
      {"unknown weight type", "NAME: x\nTYPE: TSP\nDIMENSION: 3\nEDGE_WEIGHT_TYPE: MAN_2D\n", 1,
       "line 4", "EDGE_WEIGHT_TYPE MAN_2D is not supported"},
      {"fewer nodes than DIMENSION", tsp("EUC_2D", "1 0 0\n2 3 4\n3 3 0\n"), 1, "line 10",
       "NODE_COORD_SECTION holds 3 nodes, but DIMENSION (line 4) is 4"},
      {"more nodes than DIMENSION", tsp("EUC_2D", std::string(kSquare) + "5 1 1\n"), 1, "line 11",
       "holds more nodes than DIMENSION"},
      {"node out of range", tsp("EUC_2D", "1 0 0\n2 3 4\n3 3 0\n9 0 4\n"), 1, "line 10",
       "node 9 outside 1..4"},
      {"node twice", tsp("EUC_2D", "1 0 0\n2 3 4\n2 3 0\n4 0 4\n"), 1, "line 9",
       "node 2 given twice"},
      {"bad coordinate", tsp("EUC_2D", "1 0 0\n2 3 4\n3 x 0\n4 0 4\n"), 1, "line 9",
       "not a number: 'x'"},
      {"too few weights",
       "TYPE: TSP\nDIMENSION: 3\nEDGE_WEIGHT_TYPE: EXPLICIT\nEDGE_WEIGHT_FORMAT: UPPER_ROW\n"
       "EDGE_WEIGHT_SECTION\n1 2\nEOF\n",
       1, "line 7", "holds 2 weights, but UPPER_ROW with DIMENSION 3 needs 3"},
      {"too many weights",
       "TYPE: TSP\nDIMENSION: 3\nEDGE_WEIGHT_TYPE: EXPLICIT\nEDGE_WEIGHT_FORMAT: UPPER_ROW\n"
       "EDGE_WEIGHT_SECTION\n1 2\n3 4\nEOF\n",
       1, "line 7", "holds more weights than UPPER_ROW"},
      {"negative weight",
       "TYPE: TSP\nDIMENSION: 2\nEDGE_WEIGHT_TYPE: EXPLICIT\nEDGE_WEIGHT_FORMAT: UPPER_ROW\n"
       "EDGE_WEIGHT_SECTION\n-1\nEOF\n",
       1, "line 6", "negative weight"},
      {"no DIMENSION", "NAME: x\nTYPE: TSP\nEDGE_WEIGHT_TYPE: EUC_2D\n", 1, "", "no DIMENSION"},
      {"section before DIMENSION", "TYPE: TSP\nNODE_COORD_SECTION\n1 0 0\n", 1, "line 2",
       "NODE_COORD_SECTION before DIMENSION"},
      {"no machines", tsp("EUC_2D", kSquare), 0, "--machines", "at least one machine"},
      {"several depots", tsp("EUC_2D", kSquare, "DEPOT_SECTION\n1\n2\n-1\n"), 1, "line 13",
       "several depots"},
      {"too large for memory", "TYPE: TSP\nDIMENSION: 1000000\n", 1, "line 2", "Out_of_memory"},
      // Distances that do not fit a leg, an int.
      {"explicit weight of 1e30", upper("1e30"), 1, "line 6",
       "weight 1e30 is too large: a leg may last at most 2147483647"},
      {"explicit weight of 2^63 - 1", upper("9223372036854775807"), 1, "line 6",
       "weight 9223372036854775807 is too large"},
      {"explicit weight just above the limit", upper("2147483648"), 1, "line 6", "too large"},
      {"precision too large", upper("1"), 1, "line 6",
       "weight 1 x precision 9223372036854775807 is too large", 9223372036854775807L},
      {"coordinates too far apart",
       "TYPE: TSP\nDIMENSION: 2\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 1e150 0\n",
       1, "",
       "the distance from node 1 to node 2 is 1e+150, too large: a leg may last at most "
       "2147483647"},
      {"coordinates too far apart for a number",
       "TYPE: TSP\nDIMENSION: 2\nEDGE_WEIGHT_TYPE: CEIL_2D\nNODE_COORD_SECTION\n1 0 0\n2 1e200 0\n",
       1, "",
       "is not a finite number (the coordinates are too far apart); the nodes are at lines 5 "
       "and 6"},
      {"ATT distance times the precision", tsp("ATT", kSquare), 1, "", "x precision 100000000000",
       100000000000L},
      {"GEO distance times the precision", geo("2 16.47 94.44"), 1, "", "x precision 1000000000",
       1000000000L},
      {"fractional explicit weight", upper("1.5"), 1, "line 6",
       "weight 1.5 is not a whole number (explicit weights are whole; --precision P keeps P-ths)"},
      {"fraction left after the precision", upper("1.25"), 1, "line 6",
       "weight 1.25 is not a whole number once multiplied by the precision 10", 10},
      {"hexadecimal coordinate", tsp("EUC_2D", "1 0 0\n2 0x10 4\n3 3 0\n4 0 4\n"), 1, "line 8",
       "not a number: '0x10'"},
      {"infinite coordinate", tsp("EUC_2D", "1 0 0\n2 3 infinity\n3 3 0\n4 0 4\n"), 1, "line 8",
       "not a number: 'infinity'"},
      {"coordinate out of a double's range", tsp("EUC_2D", "1 0 0\n2 3 1e400\n3 3 0\n4 0 4\n"), 1,
       "line 8", "not a number: '1e400'"},
      {"GEO latitude above 90", geo("2 95.00 94.44"), 1, "line 6",
       "node 2: GEO values are latitude then longitude in DDD.MM"},
      {"GEO longitude below -180", geo("2 16.47 -181.00"), 1, "line 6", "within [-90, 90] and"},
      {"a second NODE_COORD_SECTION",
       tsp("EUC_2D", kSquare, "NODE_COORD_SECTION\n" + std::string(kSquare)), 1, "line 11",
       "NODE_COORD_SECTION given twice (first at line 6)"},
      {"DIMENSION changed after the coordinates", tsp("EUC_2D", kSquare, "DIMENSION: 9\n"), 1,
       "line 11", "DIMENSION given twice (first at line 4)"},
  };
  for (const Case& c : cases) {
    try {
      parse_tsplib("bad.tsp", c.text, c.machines, c.precision);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const InputError& e) {
      const std::string message = e.what();
      // An empty place drops its separator too, so the reason or the nodes concerned may follow
      // the file name directly.
      const std::string prefix = c.place.empty() ? "bad.tsp: " : "bad.tsp: " + c.place + ": ";
      EXPECT_EQ(message.rfind(prefix, 0), 0U) << c.what << ": " << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
    }
  }
}

TEST(Tsplib, AcceptedNumbersAndCornerValues) {
  // Signs, exponents and a weight of exactly the largest leg, 2147483647.
  const Mission signs = parse_tsplib(
      "s.tsp",
      "TYPE: TSP\nDIMENSION: 2\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 +0 -0.0\n"
      "2 3e0 .4E1\nEOF\n",
      1, 1);
  // "3e0 .4E1" is the point (3, 4) and "+0 -0.0" the origin, which again gives 5.
  EXPECT_EQ(leg(signs.data, 0, 1, 0), 5);
  const Mission widest = parse_tsplib(
      "w.tsp",
      "TYPE: TSP\nDIMENSION: 2\nEDGE_WEIGHT_TYPE: EXPLICIT\nEDGE_WEIGHT_FORMAT: FULL_MATRIX\n"
      "EDGE_WEIGHT_SECTION\n99999999999 2147483647\n1.0 1e300\nEOF\n",
      1, 1);
  EXPECT_EQ(leg(widest.data, 0, 1, 0), 2147483647) << "the diagonal is no leg, whatever it holds";
  // The weight from node 2 back to node 1 is written 1.0 and counts as whole. The 1e300 beside it
  // is on the diagonal and must not trigger the "too large" error.
  EXPECT_EQ(leg(widest.data, 0, 0, 2), 1);
  // Fractions kept by the precision: 1.25 x 100.
  const Mission kept = parse_tsplib(
      "k.tsp",
      "TYPE: TSP\nDIMENSION: 2\nEDGE_WEIGHT_TYPE: EXPLICIT\nEDGE_WEIGHT_FORMAT: UPPER_ROW\n"
      "EDGE_WEIGHT_SECTION\n1.25\nEOF\n",
      1, 100);
  EXPECT_EQ(leg(kept.data, 0, 1, 0), 125);
}

// DIMENSION alone must not make the reader reserve memory: it has to find the weights first and
// report that there are none.
TEST(Tsplib, NoTableIsMadeBeforeItsDataIsThere) {
  // 125 bytes announcing 5000 x 5000 weights (200 MB as doubles) but holding none.
  const std::string text =
      "NAME: short\nTYPE: ATSP\nDIMENSION: 5000\nEDGE_WEIGHT_TYPE: EXPLICIT\n"
      "EDGE_WEIGHT_FORMAT: FULL_MATRIX\nEDGE_WEIGHT_SECTION\nEOF\n";
  // Reset right before the call, since the counter covers the whole program and earlier tests or
  // the setup above may have raised it.
  g_largest_allocation = 0;
  try {
    parse_tsplib("short.atsp", text, 2, 1);
    ADD_FAILURE() << "accepted";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("holds 0 weights"), std::string::npos) << e.what();
  }
  // The limit is 1 MiB. The 25 million weights would need 200 MB as doubles and 100 MB even as
  // 4-byte ints, so either table made too early is far above it, while ordinary small buffers stay
  // below.
  EXPECT_LT(g_largest_allocation.load(), std::size_t{1} << 20);
}

}  // namespace
}  // namespace uav
