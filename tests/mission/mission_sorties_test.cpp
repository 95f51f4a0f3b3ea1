// Machines with an endurance in mission files: the fields read, the legs to
// and from the base under the wind, nothing else changed, bad fields and
// what no sortie can fly refused with the file, the place and the reason.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mission/mission.hpp"
#include "scenario/scenario.hpp"

namespace uav {
namespace {

using nlohmann::json;

// ceil(travel seconds) at the airspeed under the missions' wind below.
int flight(Point p, Point q, double airspeed) {
  // The wind values repeat those of kFleet and must change with them. A wind from 270 degrees
  // blows towards positive x: at 20 m/s, 1000 m towards negative x is flown at 15 m/s over the
  // ground, 66.7 s, which counts as 67.
  const LegTravel t = travel_time(p, q, airspeed, 5.0, 270.0);
  EXPECT_TRUE(t.flyable);
  return static_cast<int>(std::ceil(t.seconds));
}

// One machine for each case: a base of its own, an endurance with the base at the start, and no
// endurance. Tasks are nodes 0 and 1, starts 2 to 4, ends 5 to 7. Task b overrides the common
// service time with 0, so a service time added to the wrong leg shows up on task a.
const char* const kFleet = R"({
  "service_time": 10,
  "wind": {"speed": 5, "from": 270},
  "tasks": [
    {"id": "a", "position": {"x": 1000, "y": 0}},
    {"id": "b", "position": {"x": 0, "y": 1000}, "service_time": 0}
  ],
  "machines": [
    {"id": "own base", "start": {"x": 0, "y": 0}, "airspeed": 20, "endurance": 600,
     "turnaround": 120, "base": {"x": 500, "y": 500}},
    {"id": "start base", "start": {"x": 0, "y": 0}, "end": {"x": -500, "y": 0},
     "airspeed": 10, "endurance": 900},
    {"id": "no endurance", "start": {"x": 0, "y": 0}, "airspeed": 20}
  ]
})";

// Expected legs are computed from positions with flight, not read back from the mission, except
// where a leg must equal an entry of the scenario's table.
TEST(MissionSorties, BaseLegsFollowTheWindTriangle) {
  const Mission m = parse_mission_json("fleet.json", kFleet);
  const Scenario sc = Scenario::from_data(m.data);
  const std::vector<Point> task = {{1000, 0}, {0, 1000}};
  const std::vector<int> service = {10, 0};
  const Point base{500, 500}, start{0, 0}, end2{-500, 0};
  ASSERT_EQ(m.sorties.machines.size(), 3U);

  // The entry is dereferenced without a check, as this machine has an endurance; a machine without
  // one has an empty entry, as the end of this test shows.
  const MachineSorties& own = *m.sorties.machines[0];
  EXPECT_EQ(own.endurance, 600);
  EXPECT_EQ(own.turnaround, 120);
  ASSERT_FALSE(own.base_is_start());
  for (int t = 0; t < 2; ++t) {
    const auto ut = static_cast<std::size_t>(t);
    // The service time belongs to the leg that arrives at the task and not to the one that leaves
    // it, so a sortie from the base to a task and back counts it once.
    EXPECT_EQ(own.from_base[ut], flight(base, task[ut], 20) + service[ut]) << t;
    EXPECT_EQ(own.to_base[ut], flight(task[ut], base, 20)) << t;
  }
  EXPECT_EQ(own.start_to_base, flight(start, base, 20));
  // This machine names no end, so it ends at its start.
  EXPECT_EQ(own.base_to_end, flight(base, start, 20));
  // Only a base given in the file has a position here. For the second machine the entry is empty,
  // which means that the start serves as the base.
  ASSERT_TRUE(m.bases[0]);
  EXPECT_EQ(*m.bases[0], base);
  EXPECT_FALSE(m.bases[1]);

  // The base is the start: its row and column of the machine's own table.
  const MachineSorties& at_start = *m.sorties.machines[1];
  EXPECT_TRUE(at_start.base_is_start());
  EXPECT_EQ(at_start.turnaround, 0) << "the default";
  for (int t = 0; t < 2; ++t) {
    const auto ut = static_cast<std::size_t>(t);
    // A base at the start keeps no separate legs: leg_to_base and leg_from_base look them up in
    // the scenario, which is why they need it and the machine's index.
    EXPECT_EQ(leg_to_base(sc, 1, at_start, t), flight(task[ut], start, 10)) << t;
    EXPECT_EQ(leg_from_base(sc, 1, at_start, t), sc.leg(1, sc.start_node(1), t)) << t;
  }
  // The ferry to the base is no flight at all, while the way from the base to the end is the
  // ordinary leg from start to end.
  EXPECT_EQ(at_start.start_to_base, 0);
  EXPECT_EQ(at_start.base_to_end, flight(start, end2, 10));

  // The list still has one entry per machine, so indexes match the fleet; an empty entry means no
  // limit on the flight time.
  EXPECT_FALSE(m.sorties.machines[2]);
}

// The plain mission is the same text with the three sortie fields removed, so a difference between
// the two can come from nothing else. Turnaround and base must go along with the endurance, since
// they are refused without it.
TEST(MissionSorties, WithoutEnduranceNothingChanges) {
  json plain = json::parse(kFleet);
  for (json& machine : plain["machines"]) {
    machine.erase("endurance");
    machine.erase("turnaround");
    machine.erase("base");
  }
  const Mission without = parse_mission_json("plain.json", plain.dump());
  EXPECT_TRUE(without.sorties.empty());
  EXPECT_TRUE(without.bases.empty() || std::none_of(without.bases.begin(), without.bases.end(),
                                                    [](const auto& b) { return b.has_value(); }));
  // With the endurances, only the legs back to the start of the machine
  // landing there are added (its own table: it is the only one at 10 m/s).
  const Mission with = parse_mission_json("fleet.json", kFleet);
  // Equal table counts and the same assignment of machines to tables are needed before entries can
  // be compared one by one.
  ASSERT_EQ(with.data.legs.size(), without.data.legs.size());
  ASSERT_EQ(with.data.machine_table, without.data.machine_table);
  // Two tasks, then a start and an end for each of three machines: 8 nodes. Starts follow the
  // tasks, so the second machine's start is node 3.
  const std::size_t nodes = 2 + 2 * 3;
  const std::size_t start2 = 2 + 1;
  for (std::size_t table = 0; table < with.data.legs.size(); ++table) {
    for (std::size_t i = 0; i < nodes; ++i) {
      for (std::size_t j = 0; j < nodes; ++j) {
        // The added entries are the rows of the two tasks in the column of that start. From task
        // 1, for example, this is entry 1 * 8 + 3 = 11 of the table. The first machine adds
        // nothing here, because the legs of its own base are kept apart from the tables.
        const bool added = table == 1 && j == start2 && i < 2;
        const int a = with.data.legs[table][i * nodes + j];
        const int b = without.data.legs[table][i * nodes + j];
        // A positive value is enough here, as BaseLegsFollowTheWindTriangle checks the exact ones.
        // The plain mission's value in these places is left open.
        if (added)
          EXPECT_GT(a, 0) << i << " " << j;
        else
          EXPECT_EQ(a, b) << "table " << table << ", " << i << " to " << j;
      }
    }
  }
}

TEST(MissionSorties, BaseAtTheStartIsTheStartAndGeographicBasesKeepTheirPlace) {
  json j = json::parse(kFleet);
  // Only the position decides: a base written out in the file but equal to the start is treated as
  // if it had been left out.
  j["machines"][0]["base"] = {{"x", 0}, {"y", 0}};
  EXPECT_TRUE(parse_mission_json("same.json", j.dump()).sorties.machines[0]->base_is_start());

  const Mission geo = parse_mission_json("geo.json", R"({
    "tasks": [{"id": 1, "position": {"lat": 45.0, "lon": 4.0}}],
    "machines": [{"id": "m", "start": {"lat": 45.001, "lon": 4.0}, "airspeed": 12,
                  "endurance": 1200, "base": {"lat": 45.0, "lon": 4.002}}]})");
  ASSERT_TRUE(geo.base_lon_lat[0]);
  // The point holds longitude first and latitude second, the reverse of how the file lists them.
  EXPECT_EQ(*geo.base_lon_lat[0], (Point{4.002, 45.0}));
  // About 157 m east of the task at 12 m/s in calm air.
  EXPECT_NEAR(geo.sorties.machines[0]->to_base[0], 157.0 / 12.0, 1.5);
}

// Rows are the node left and columns the node reached. From the start to the task is row 1, column
// 0, which is 9; back is row 0, column 1, which is 7; from the start to the end is row 1, column
// 2, which is 3. Three different numbers expose a swapped row and column.
TEST(MissionSorties, ExplicitDurationsGiveTheLegsBackToTheStart) {
  // One task, one machine: task 0, start 1, end 2.
  const Mission m = parse_mission_json("table.json", R"({
    "tasks": [{"id": 1}], "machines": [{"id": "m", "endurance": 50, "turnaround": 4}],
    "durations": [[0, 7, 8], [9, 0, 3], [0, 0, 0]]})");
  const Scenario sc = Scenario::from_data(m.data);
  const MachineSorties& ms = *m.sorties.machines[0];
  EXPECT_TRUE(ms.base_is_start());
  EXPECT_EQ(leg_from_base(sc, 0, ms, 0), 9);
  EXPECT_EQ(leg_to_base(sc, 0, ms, 0), 7);
  EXPECT_EQ(ms.base_to_end, 3);
}

// The text is a whole mission, place the path expected in the message, and reason a fragment of
// what follows it. The field what only labels a failure.
struct Bad {
  const char* what;
  std::string text;
  std::string place;
  std::string reason;
};

// Some faults show while the file is read, others only when legs are added up against an
// endurance, which needs the scenario. With with_scenario false the parser alone must refuse the
// text.
void expect_refused(const std::vector<Bad>& cases, bool with_scenario) {
  for (const Bad& c : cases) {
    try {
      const Mission m = parse_mission_json("bad.json", c.text);
      // Both steps run in the same try block, so a refusal by either one satisfies the case if its
      // message fits.
      if (with_scenario) check_mission_sorties(m, Scenario::from_data(m.data));
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const InputError& e) {
      const std::string message = e.what();
      // Searching backwards from index 0 can match only at the beginning, so this is a prefix
      // test. The colon after the place makes it exact: "$" does not pass for "$.wind".
      EXPECT_EQ(message.rfind("bad.json: " + c.place + ": ", 0), 0U) << c.what << ": " << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
    }
  }
}

TEST(MissionSorties, BadFieldsAreReportedWithFilePlaceAndReason) {
  // The machine's fields follow a comma already written, while extra has to bring its own. Start,
  // task and end lie in this order towards negative x, so under the east wind the whole route is
  // flown downwind and only a leg back towards positive x is impossible.
  const auto mission = [](const std::string& machine, const std::string& extra = "") {
    return R"({"tasks": [{"id": 1, "position": {"x": -1000, "y": 0}}], "machines": [{"id": "m",
      "start": {"x": 0, "y": 0}, "end": {"x": -2000, "y": 0}, "airspeed": 20, )" +
           machine + "}]" + extra + "}";
  };
  // A wind from the east at 25 m/s: no machine at 20 m/s flies east or across.
  const std::string east_wind = R"(, "wind": {"speed": 25, "from": 90})";
  const std::vector<Bad> cases = {
      {"zero endurance", mission(R"("endurance": 0)"), "$.machines[0].endurance",
       "an endurance (seconds) must be between 1 and"},
      {"negative endurance", mission(R"("endurance": -60)"), "$.machines[0].endurance",
       "must be between 1 and"},
      {"fractional endurance", mission(R"("endurance": 12.5)"), "$.machines[0].endurance",
       "must be a whole number, got 12.5"},
      {"endurance as text", mission(R"("endurance": "20 min")"), "$.machines[0].endurance",
       "expected a whole number, got a string"},
      // 1 task and 1 machine: 3 nodes, so at most INT_MAX / (2 (3 + 2)).
      {"endurance too large for the durations", mission(R"("endurance": 1e12)"),
       "$.machines[0].endurance",
       "between 1 and 214748364 (an endurance or a turnaround may last at most 214748364, so "
       "that a route of up to 5 sorties with their turnarounds stays within 2147483647)"},
      {"negative turnaround", mission(R"("endurance": 600, "turnaround": -1)"),
       "$.machines[0].turnaround", "a turnaround (seconds) must be between 0 and"},
      {"turnaround without endurance", mission(R"("turnaround": 60)"), "$.machines[0].turnaround",
       "a turnaround needs an endurance"},
      {"base without endurance", mission(R"("base": {"x": 0, "y": 0})"), "$.machines[0].base",
       "a base needs an endurance"},
      {"base of another kind", mission(R"("endurance": 600, "base": {"lat": 0, "lon": 0})"),
       "$.machines[0].base", "mixed position kinds"},
      {"base with an unknown field", mission(R"("endurance": 600, "base": {"x": 0, "z": 0})"),
       "$.machines[0].base.z", "unknown field"},
      {"base with explicit durations",
       R"({"tasks": [], "machines": [{"id": 1, "endurance": 9, "base": {"x": 0, "y": 0}}],
          "durations": [[0, 0], [0, 0]]})",
       "$.machines[0].base", "with explicit durations the base is the start"},
      // As a mission exported without an endurance has them.
      {"explicit durations without the legs back to the start",
       R"({"tasks": [{"id": 1}, {"id": 2}], "machines": [{"id": 1, "endurance": 90}],
          "durations": [[0, 5, 0, 7], [5, 0, 0, 7], [6, 6, 0, 0], [0, 0, 0, 0]]})",
       "$.machines[0].endurance",
       "the legs back to the base, the start, are the start's column of the table (column 2), and "
       "they are all 0 while the legs out of it are not"},
      {"leg back to the start that cannot be flown", mission(R"("endurance": 600)", east_wind),
       "$.wind", "machine \"m\" cannot fly the leg from task 1 to the start of \"m\""},
      {"leg to its own base that cannot be flown",
       mission(R"("endurance": 600, "base": {"x": 1000, "y": 0})", east_wind), "$.wind",
       "machine \"m\" cannot fly the leg from task 1 to its base"},
      {"base too far for a leg", mission(R"("endurance": 600, "base": {"x": 1e15, "y": 0})"), "$",
       "machine \"m\" cannot plan the leg from its base to task 1: it lasts"},
  };
  expect_refused(cases, false);
}

// Tasks "near" and "far", machines from the table: nodes 0, 1 the tasks, 2, 3
// the starts, 4, 5 the ends. Each leg from node i to node j is legs[i][j].
std::string table_mission(const std::string& machines, const std::string& tables,
                          const std::string& far = "") {
  // The tables are either one matrix or an object with a matrix per machine id. The text in far
  // adds fields to the second task and must begin with a comma. Two machines are needed for the
  // six nodes of the matrices.
  return R"({"tasks": [{"id": "near"}, {"id": "far")" + far + R"(}], "machines": [)" + machines +
         R"(], "durations": )" + tables + "}";
}

// Machine legs: 10 between start, end and "near"; "far" out and back as given.
std::string legs(int out, int back, int start_to_end = 0) {
  // The argument out fills the column of "far" from both starts, and back fills its row towards
  // starts and ends. A sortie for "far" alone therefore takes out + back, 200 for legs(100, 100).
  // The rows of the ends are zero, as no route leaves them.
  const std::string o = std::to_string(out), b = std::to_string(back),
                    e = std::to_string(start_to_end);
  return "[[0,10,10,10,10,10],[10,0," + b + "," + b + "," + b + "," + b + "],[10," + o + ",0,0," +
         e + "," + e + "],[10," + o + ",0,0," + e + "," + e + "],[0,0,0,0,0,0],[0,0,0,0,0,0]]";
}

// "far" needs 200 s on machine a and 300 s on b. With endurances of 120 and 290, a is 80 s short
// and b 10 s, so b is named although a is faster. In the restricted case b has ample endurance but
// no restricted_limit, so it does not count.
TEST(MissionSorties, WhatNoSortieCanFlyIsRefusedBeforeAnySearch) {
  const std::string a = legs(100, 100), b = legs(150, 150);
  const std::string both = R"({"a": )" + a + R"(, "b": )" + b + "}";
  const std::vector<Bad> cases = {
      {"far for the only machines",
       table_mission(R"({"id": "a", "endurance": 150}, {"id": "b", "endurance": 250})", both),
       "$.tasks[1]",
       "task \"far\" cannot be flown within the endurance of any machine allowed to take it (from "
       "its start or base, to its base or end, service time included): the best, machine \"a\", "
       "would need an endurance of 200 s, and its endurance is 150 s"},
      {"the best is the least short, not the fastest",
       table_mission(R"({"id": "a", "endurance": 120}, {"id": "b", "endurance": 290})", both),
       "$.tasks[1]", "machine \"b\", would need an endurance of 300 s, and its endurance is 290 s"},
      {"restricted: only the machines allowed to take it count",
       table_mission(R"({"id": "a", "endurance": 150, "restricted_limit": 1},
                        {"id": "b", "endurance": 5000})",
                     both, R"(, "restricted": true)"),
       "$.tasks[1]", "machine \"a\", would need an endurance of 200 s"},
      {"a machine that cannot reach its end",
       table_mission(R"({"id": "a", "endurance": 500}, {"id": "b", "endurance": 500})",
                     R"({"a": )" + legs(10, 10, 600) + R"(, "b": )" + b + "}"),
       "$.machines[0]",
       "machine \"a\" cannot fly from its start to its end: it would need an endurance of 600 s, "
       "and its endurance is 500 s"},
  };
  expect_refused(cases, true);

  // Flown when some allowed machine can: one without an endurance, or one
  // whose endurance is enough.
  const std::vector<std::string> flown = {
      table_mission(R"({"id": "a", "endurance": 150}, {"id": "b"})", both),
      table_mission(R"({"id": "a", "endurance": 200}, {"id": "b", "endurance": 10})", both),
  };
  // The second mission sets the limit exactly: 100 + 100 s against an endurance of 200 is
  // accepted. Machine b with its 10 s could take neither task, which does no harm while a can take
  // both.
  for (const std::string& text : flown) {
    const Mission m = parse_mission_json("ok.json", text);
    EXPECT_NO_THROW(check_mission_sorties(m, Scenario::from_data(m.data))) << text;
  }
}

TEST(MissionSorties, AnOwnBaseReachesTasksTheStartCannot) {
  // The task 3000 m east, the base 100 m short of it; 10 m/s in calm air.
  const auto mission = [](int endurance) {
    // No end is given, so the machine comes home to its start, and the 290 s ferry has to be flown
    // in both directions.
    return R"({"tasks": [{"id": "t", "position": {"x": 3000, "y": 0}}],
      "machines": [{"id": "m", "start": {"x": 0, "y": 0}, "airspeed": 10,
                    "endurance": )" +
           std::to_string(endurance) + R"(, "base": {"x": 2900, "y": 0}}]})";
  };
  // Ferry 290 s to the base, then 10 + 10 s: an endurance of 290 flies it.
  const Mission ok = parse_mission_json("ok.json", mission(290));
  // An endurance limits each sortie, not their sum: 290 s out, 20 s for the task and 290 s home
  // need 290. Flying to the task straight from the start and landing at the base would take 300 +
  // 10 = 310 s.
  EXPECT_NO_THROW(check_mission_sorties(ok, Scenario::from_data(ok.data)));
  // Parsing stays outside the try block, so the refusal has to come from check_mission_sorties.
  const Mission short_of_it = parse_mission_json("bad.json", mission(289));
  try {
    check_mission_sorties(short_of_it, Scenario::from_data(short_of_it.data));
    ADD_FAILURE() << "accepted";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("bad.json: $.tasks[0]: task \"t\" cannot be flown"),
              std::string::npos)
        << e.what();
    // The figure is the longest sortie of the best way to fly the task, here the ferry, even
    // though the message is about the task.
    EXPECT_NE(std::string(e.what()).find("would need an endurance of 290 s"), std::string::npos)
        << e.what();
  }
  // An end 9000 m east: 900 s directly, or 290 s to the base and 610 s from it.
  const Mission far_end = parse_mission_json("end.json", R"({"tasks": [],
      "machines": [{"id": "m", "start": {"x": 0, "y": 0}, "end": {"x": 9000, "y": 0},
                    "airspeed": 10, "endurance": 609, "base": {"x": 2900, "y": 0}}]})");
  // There is no task, so only the way from start to end counts. It needs the smaller of 900 s
  // directly and the longer of 290 and 610 s by the base; 609 is one second too few.
  try {
    check_mission_sorties(far_end, Scenario::from_data(far_end.data));
    ADD_FAILURE() << "accepted";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "end.json: $.machines[0]: machine \"m\" cannot fly from its start to its end "
                  "(directly or by its base): it would need an endurance of 610 s"),
              std::string::npos)
        << e.what();
  }
}

// With explicit durations an own base's legs are given as a resolved mission
// freezes them; its position is for drawing, and needed beside the others.
TEST(MissionSorties, ExplicitDurationsMayGiveAnOwnBasesLegs) {
  // One task, one machine: task 0, start 1, end 2.
  const auto mission = [](const std::string& machine, const std::string& positions = "") {
    // The machine's fields follow a comma already written, whereas positions is put inside the
    // task and must bring its own.
    return R"({"tasks": [{"id": 1)" + positions + R"(}], "machines": [{"id": "m", )" + machine +
           R"(}], "durations": [[0, 7, 8], [9, 0, 3], [0, 0, 0]]})";
  };
  // These four values differ from each other and from the table's 9, 7 and 3, so a leg taken from
  // the wrong source or in the wrong direction fails the checks below.
  const std::string legs =
      R"("base_legs": {"from": [11], "to": [12], "from_start": 5, "to_end": 6})";
  const Mission m = parse_mission_json("table.json", mission(R"("endurance": 50, )" + legs));
  const Scenario sc = Scenario::from_data(m.data);
  const MachineSorties& ms = *m.sorties.machines[0];
  // Given legs alone make the base the machine's own, without a position for it.
  EXPECT_FALSE(ms.base_is_start());
  EXPECT_EQ(leg_from_base(sc, 0, ms, 0), 11);
  EXPECT_EQ(leg_to_base(sc, 0, ms, 0), 12);
  EXPECT_EQ(ms.start_to_base, 5);
  EXPECT_EQ(ms.base_to_end, 6);

  const std::string placed = R"(, "position": {"x": 100, "y": 0})";
  // Positions are added for the task, the start and the base together. Leaving out some of them is
  // refused, as the last two cases below show.
  const Mission drawn = parse_mission_json(
      "table.json",
      mission(R"("start": {"x": 0, "y": 0}, "endurance": 50, "base": {"x": 40, "y": 30}, )" + legs,
              placed));
  ASSERT_EQ(drawn.bases.size(), 1U);
  EXPECT_EQ(drawn.bases[0], (Point{40, 30}));

  // A wrong value is reported at its own path, down to the index as in to[0]. A missing field has
  // no path, so the place is the object that lacks it and the reason names the field.
  const std::vector<Bad> cases = {
      {"base legs without an endurance", mission(legs), "$.machines[0].base_legs",
       "base legs need an endurance"},
      {"base legs with positions and airspeeds",
       R"({"tasks": [{"id": 1, "position": {"x": 1, "y": 0}}], "machines": [{"id": "m",
          "start": {"x": 0, "y": 0}, "airspeed": 5, "endurance": 50, )" +
           legs + "}]}",
       "$.machines[0].base_legs", "base legs are given with explicit durations only"},
      {"a leg per task missing",
       mission(R"("endurance": 50, "base_legs": {"from": [], "to": [1], "from_start": 0,
                  "to_end": 0})"),
       "$.machines[0].base_legs.from", "wrong length: 0 legs, expected one per task (1)"},
      {"a negative leg",
       mission(R"("endurance": 50, "base_legs": {"from": [1], "to": [-1], "from_start": 0,
                  "to_end": 0})"),
       "$.machines[0].base_legs.to[0]", "a duration must be between 0 and"},
      {"a leg of the base missing",
       mission(R"("endurance": 50, "base_legs": {"from": [1], "to": [1], "from_start": 0})"),
       "$.machines[0].base_legs", "to_end"},
      {"an unknown field",
       mission(R"("endurance": 50, "base_legs": {"from": [1], "to": [1], "from_start": 0,
                  "to_end": 0, "back": 3})"),
       "$.machines[0].base_legs.back", "unknown field"},
      {"positions without the base's",
       mission(R"("start": {"x": 0, "y": 0}, "endurance": 50, )" + legs, placed), "$.machines[0]",
       "missing field \"base\""},
      {"the base's position without the others",
       mission(R"("endurance": 50, "base": {"x": 0, "y": 0}, )" + legs), "$.machines[0].base",
       "a base position needs the positions of the tasks and machines"},
  };
  // The parser alone must refuse these, since they concern which fields may stand together and not
  // whether a sortie can be flown.
  expect_refused(cases, false);
}

}  // namespace
}  // namespace uav
