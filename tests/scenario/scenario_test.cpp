/*
 * Checks how scenarios come into being: number parsing, command-line handling, random generation,
 * leg durations, the size limits and building from plain data. Failures are turned into strings by
 * helpers and compared with expected text, so the order in which checks fire is tested as well as
 * their outcome. The generation tests rely on default-constructed generators starting in the same
 * state: one feeds the scenario while a second is stepped by hand, and a comparison of their next
 * raw outputs shows that both made the same number of draws. Leg tests work from hand-computed
 * values and then compare whole tables with leg_duration.
 */
#include "scenario/scenario.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "scenario/generator.hpp"
#include "support/capture.hpp"
#include "utils/failure.hpp"
#include "utils/rng.hpp"

namespace uav {
namespace {

using testing::failure_of;
using testing::kArrayMake;
using testing::kIndexOutOfBounds;
using testing::kIntOfString;
using testing::kOutOfMemory;

// ---------------------------------------------------------------------------
// Conversion of a command-line number

struct Valid {
  const char* text;
  int value;
};

// Underscores are skipped once a digit has been read, even doubled or trailing, so "0b1_0" is
// binary 10, or 2. A leading zero alone does not select octal: "007" is decimal and only the 0o
// prefix changes the base to eight. Both ends of the int range are reached in decimal and in
// hexadecimal.
TEST(IntOfString, AcceptsWholeNumbers) {
  const Valid cases[] = {
      {"0", 0},
      {"-0", 0},
      {"7", 7},
      {"007", 7},
      {"-5", -5},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0xff", 255},
      {"0o17", 15},
      {"0O17", 15},
      {"0b101", 5},
      {"0B1", 1},
      {"1_000", 1000},
      {"1__0", 10},
      {"1_", 1},
      {"0x1_F", 31},
      {"0b1_0", 2},
      {"-0x10", -16},
      {"-0b11", -3},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"0x7FFFFFFF", INT_MAX},
      {"-0x80000000", INT_MIN},
      {"2_147_483_647", INT_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(int_of_string(c.text), c.value) << '"' << c.text << '"';
}

// Neither blanks nor a plus sign are tolerated, a prefix needs a digit directly after it, and an
// underscore may not come first. Values past the range fail instead of wrapping: "0x80000000" is
// 2147483648, one above INT_MAX, although its bits would fit in 32.
TEST(IntOfString, RejectsEverythingElse) {
  const char* const cases[] = {
      "",
      "-",
      "+5",
      " 5",
      "5 ",
      "5\n",
      "1.0",
      "1e3",
      "0x",
      "0X",
      "0b",
      "0o",
      "_1",
      "-_1",
      "0x_1",
      "0_x1",
      "12a",
      "0b2",
      "0o8",
      "0xG",
      "x1",
      "--5",
      "-+5",
      "2147483648",
      "-2147483649",
      "0x80000000",
      "4294967296",
      "99999999999999999999999",
      "-0x80000001",
  };
  for (const char* text : cases)
    EXPECT_EQ(failure_of([&] { int_of_string(text); }), kIntOfString) << '"' << text << '"';
}

// ---------------------------------------------------------------------------
// Comparison of two scenarios, value by value

void expect_same(const Scenario& a, const Scenario& b) {
  // Floating-point members are compared exactly here, so the two scenarios must come from the same
  // draws and the same arithmetic; a rounding difference counts as a mismatch.
  EXPECT_EQ(a.nb_tasks(), b.nb_tasks());
  EXPECT_EQ(a.nb_machines(), b.nb_machines());
  EXPECT_EQ(a.positions(), b.positions());
  EXPECT_EQ(a.wind_direction(), b.wind_direction());
  EXPECT_EQ(a.wind_speed(), b.wind_speed());
  EXPECT_EQ(a.kind0_capacity(), b.kind0_capacity());
  EXPECT_EQ(a.second_capacity(), b.second_capacity());
  EXPECT_EQ(a.machine_limit(), b.machine_limit());
  EXPECT_EQ(a.task_kind(), b.task_kind());
  // Passing both ends of both ranges makes a difference in length fail too, not only a difference
  // in an entry.
  EXPECT_TRUE(
      std::equal(a.tables().begin(), a.tables().end(), b.tables().begin(), b.tables().end()));
}

Scenario from_args(std::vector<const char*> args, Rng& rng) {
  // The program name takes index 0, so the first number lands at index 1 as in a real argument
  // vector. The vector was passed by value, which leaves the caller's list unchanged.
  args.insert(args.begin(), "uavplan");
  return Scenario::from_command_line(static_cast<int>(args.size()), args.data(), rng);
}

// ---------------------------------------------------------------------------
// Command line

struct CommandLineFailure {
  // The arguments after the program name; from_args puts that in front.
  std::vector<const char*> args;
  std::string failure;
};

// Three stages show in the expected failures: a missing argument, a bad number, then a bad size.
// The pair "-1", "x" gives the conversion failure, so both numbers are converted before either
// size is judged, while "five" alone fails in conversion before the absent second argument
// matters.
TEST(CommandLine, FailuresAndTheirOrder) {
  const CommandLineFailure cases[] = {
      {{}, kIndexOutOfBounds},
      {{"5"}, kIndexOutOfBounds},
      {{"0x5"}, kIndexOutOfBounds},
      // The first argument is converted before the second one is looked for.
      {{"five"}, kIntOfString},
      {{""}, kIntOfString},
      {{"five", "2"}, kIntOfString},
      {{"5", "two"}, kIntOfString},
      {{"5", "2.0"}, kIntOfString},
      {{"five", "two"}, kIntOfString},
      {{"-1", "2"}, kArrayMake},
      {{"3", "-1"}, kArrayMake},
      {{"-1", "-1"}, kArrayMake},
      {{"-2147483648", "0"}, kArrayMake},
      {{"-1", "x"}, kIntOfString},
  };
  for (const auto& c : cases) {
    // A fresh generator per case keeps the cases independent of one another.
    Rng rng;
    std::string shown;
    for (const char* a : c.args) shown += std::string(" '") + a + "'";
    EXPECT_EQ(failure_of([&] { from_args(c.args, rng); }), c.failure) << shown;
  }
}

TEST(CommandLine, ReadsTheFirstTwoNumbersAndIgnoresTheRest) {
  Rng a, b, c;
  const Scenario expected = Scenario::generate(12, 3, a);
  expect_same(from_args({"12", "3"}, b), expected);
  // 0xC is 12 and 0b11 is 3, so the prefixed forms ask for the same scenario as the decimal ones.
  expect_same(from_args({"0xC", "0b11", "-local", "more"}, c), expected);
  // The same draws were made.
  const std::uint32_t next = a.next_raw();
  // Equal outputs here mean that the command-line path consumed as many draws as the direct call
  // to generate.
  EXPECT_EQ(b.next_raw(), next);
  EXPECT_EQ(c.next_raw(), next);
}

// ---------------------------------------------------------------------------
// Generation

TEST(Generate, DrawsEachNodeYThenXThenWindDirectionThenWindSpeed) {
  // The pairs include no tasks, no machines and neither, where the node loop shrinks or vanishes
  // but the two wind draws remain.
  for (auto [n, m] : {std::pair{4, 2}, std::pair{0, 2}, std::pair{5, 0}, std::pair{0, 0}}) {
    Rng rng, replay;
    const Scenario s = Scenario::generate(n, m, rng);
    ASSERT_EQ(s.positions().size(), static_cast<std::size_t>(n + 2 * m));
    // The loop stops at n + m because end nodes consume no draws. With 4 tasks and 2 machines, 6
    // points are drawn although there are 8 positions.
    for (int i = 0; i < n + m; ++i) {
      // The two draws sit in separate statements because their order matters: the first belongs to
      // y. Inside one expression the order of the calls could be left to the compiler.
      const double u1 = replay.unit();
      const double u2 = replay.unit();
      const Point p = s.positions()[static_cast<std::size_t>(i)];
      // A draw of 0 gives 300 and one close to 1 gives just over -300. The comparison is exact, so
      // the formula has to keep this form on both sides.
      EXPECT_EQ(p.y, 600.0 / 2.0 - 600.0 * u1) << n << ' ' << m << " node " << i;
      EXPECT_EQ(p.x, 600.0 / 2.0 - 600.0 * u2) << n << ' ' << m << " node " << i;
    }
    EXPECT_EQ(s.wind_direction(), 360.0 * replay.unit());
    // int_below(4) yields 0 to 3, hence speeds of 0, 5, 10 or 15.
    EXPECT_EQ(s.wind_speed(), 5.0 * replay.int_below(4));
    // Nothing else was drawn.
    EXPECT_EQ(rng.next_raw(), replay.next_raw()) << n << ' ' << m;
  }
}

TEST(Generate, TwoRunsGiveTheSameScenario) {
  Rng a, b;
  expect_same(Scenario::generate(30, 4, a), Scenario::generate(30, 4, b));
}

TEST(Generate, CoordinatesInRangeAndEndNodesAtTheCentre) {
  Rng rng;
  const Scenario s = Scenario::generate(1000, 20, rng);
  // End nodes are left out of this range check and examined below, since they are placed at the
  // centre instead of drawn.
  for (int i = 0; i < s.nb_tasks() + s.nb_machines(); ++i) {
    const Point p = s.positions()[static_cast<std::size_t>(i)];
    // The lower bound is strict and the upper one is not, because a coordinate is 300 - 600u with
    // u able to be 0 but staying below 1.
    EXPECT_GT(p.x, -300.0);
    EXPECT_LE(p.x, 300.0);
    EXPECT_GT(p.y, -300.0);
    EXPECT_LE(p.y, 300.0);
  }
  for (int k = 0; k < s.nb_machines(); ++k) {
    const Point p = s.positions()[static_cast<std::size_t>(s.end_node(k))];
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.y, 0.0);
    // Negative zero compares equal to zero, so the two checks above would accept it; the sign bit
    // tells them apart.
    EXPECT_FALSE(std::signbit(p.x) || std::signbit(p.y));
  }
  EXPECT_GE(s.wind_direction(), 0.0);
  EXPECT_LT(s.wind_direction(), 360.0);
}

TEST(Generate, WindSpeedIsAMultipleOfFive) {
  // Over many runs of different sizes, every one of the four speeds shows up.
  std::vector<double> seen;
  // Each generator starts in the same state, so it is the task count that varies the speed: with
  // one machine, 2(n + 1) coordinates and the direction are drawn first, and each n reads the
  // speed from a different place in the sequence.
  for (int n = 0; n < 40; ++n) {
    Rng rng;
    const double ws = Scenario::generate(n, 1, rng).wind_speed();
    EXPECT_TRUE(ws == 0.0 || ws == 5.0 || ws == 10.0 || ws == 15.0) << ws;
    // Only values not met before are stored, so the final size is the number of distinct speeds.
    if (std::find(seen.begin(), seen.end(), ws) == seen.end()) seen.push_back(ws);
  }
  EXPECT_EQ(seen.size(), 4u);
}

TEST(Generate, FixedValuesAndKinds) {
  Rng rng;
  const Scenario s = Scenario::generate(5, 3, rng);
  EXPECT_EQ(s.size_x(), 600);
  EXPECT_EQ(s.size_y(), 600);
  EXPECT_EQ(kGenerated.service_time, 60);
  EXPECT_EQ(kGenerated.airspeed, 20.0);
  EXPECT_EQ(kGenerated.horizon, 1800);
  // 5 tasks, 3 start nodes and 3 end nodes, numbered in that order; machine k therefore starts at
  // node 5 + k and ends at node 8 + k.
  EXPECT_EQ(s.nb_nodes(), 11);
  EXPECT_EQ(s.second_capacity(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(s.kind0_capacity(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(s.machine_limit(), (std::vector<int>{50, 50, 50}));
  // The first tasks, as many as there are machines, get kind 0 and the others kind 2: 3 and 2
  // here.
  EXPECT_EQ(s.task_kind(), (std::vector<int>{0, 0, 0, 2, 2}));
  EXPECT_EQ(s.start_node(0), 5);
  EXPECT_EQ(s.start_node(2), 7);
  EXPECT_EQ(s.end_node(0), 8);
  EXPECT_EQ(s.end_node(2), 10);
}

// Every node is a task, a start or an end node, and a start or end node
// names its machine back.
TEST(NodeNumbering, EveryNodeHasOneRole) {
  for (const NodeNumbering nodes :
       {NodeNumbering{5, 3}, NodeNumbering{0, 2}, NodeNumbering{4, 0}, NodeNumbering{1, 1}}) {
    SCOPED_TRACE(::testing::Message()
                 << nodes.nb_tasks << " tasks, " << nodes.nb_machines << " machines");
    int tasks = 0, starts = 0, ends = 0;
    for (int node = 0; node < nodes.size(); ++node) {
      const bool task = nodes.is_task(node), start = nodes.is_start(node), end = nodes.is_end(node);
      // A sum of exactly 1 rules out both a node without a role and a node with two.
      EXPECT_EQ(int{task} + int{start} + int{end}, 1) << node;
      tasks += task;
      starts += start;
      ends += end;
      // machine_of is asked only about start and end nodes, as a task belongs to no machine. Going
      // from node to machine and back must return the same node.
      if (start) {
        EXPECT_EQ(nodes.start(nodes.machine_of(node)), node);
      }
      if (end) {
        EXPECT_EQ(nodes.end(nodes.machine_of(node)), node);
      }
    }
    // The totals catch a shifted boundary that the one-role check would let through, such as a
    // task counted as a start node.
    EXPECT_EQ(tasks, nodes.nb_tasks);
    EXPECT_EQ(starts, nodes.nb_machines);
    EXPECT_EQ(ends, nodes.nb_machines);
  }
}

TEST(Generate, NoTasksTwoMachines) {
  Rng rng, replay;
  const Scenario s = Scenario::generate(0, 2, rng);
  ASSERT_EQ(s.positions().size(), 4u);
  EXPECT_TRUE(s.task_kind().empty());
  // With no tasks, nodes 0 and 1 are the starts and nodes 2 and 3 the ends, which sit at the
  // origin.
  EXPECT_EQ(s.positions()[2], Point{});
  EXPECT_EQ(s.positions()[3], Point{});
  for (int i = 0; i < 5; ++i) replay.unit();  // two points, then the wind direction
  replay.int_below(4);
  EXPECT_EQ(rng.next_raw(), replay.next_raw());
  // Each matrix is 2m x 2m.
  EXPECT_EQ(s.tables().size(), 16u);
  // A leg from a node to itself covers no distance and still costs the service time of 60.
  EXPECT_EQ(s.cost_matrices(1, 3, 3), 60);
  // The valid nodes are 0 to 3, so 4 is the first index past the end.
  EXPECT_EQ(failure_of([&] { s.cost_matrices(1, 4, 0); }), kIndexOutOfBounds);
}

TEST(Generate, FiveTasksNoMachines) {
  Rng rng;
  const Scenario s = Scenario::generate(5, 0, rng);
  EXPECT_EQ(s.positions().size(), 5u);
  EXPECT_TRUE(s.second_capacity().empty());
  EXPECT_TRUE(s.kind0_capacity().empty());
  EXPECT_TRUE(s.machine_limit().empty());
  EXPECT_TRUE(s.tables().empty());
  // Kind 0 goes to as many tasks as there are machines, which is none here, so the five tasks
  // share kind 2.
  EXPECT_EQ(s.task_kind(), (std::vector<int>(5, 2)));
  // Without a machine there is no table, and even the index triple 0, 0, 0 is out of bounds.
  EXPECT_EQ(failure_of([&] { s.cost_matrices(0, 0, 0); }), kIndexOutOfBounds);
}

TEST(Generate, FewerTasksThanMachinesAreAllKindZero) {
  Rng rng;
  EXPECT_EQ(Scenario::generate(2, 3, rng).task_kind(), (std::vector<int>{0, 0}));
}

TEST(Generate, NothingAtAllStillDrawsTheWind) {
  Rng rng, replay;
  const Scenario s = Scenario::generate(0, 0, rng);
  EXPECT_TRUE(s.positions().empty());
  EXPECT_TRUE(s.task_kind().empty());
  EXPECT_TRUE(s.kind0_capacity().empty());
  EXPECT_TRUE(s.tables().empty());
  // With no node to place, the wind direction takes the very first draw.
  EXPECT_EQ(s.wind_direction(), 360.0 * replay.unit());
  EXPECT_EQ(s.wind_speed(), 5.0 * replay.int_below(4));
}

TEST(Generate, ManyTasksWithoutMachinesNeedNoTable) {
  // 100000 nodes would need a 40 GB table, but there is no table without machines.
  Rng rng;
  const Scenario s = Scenario::generate(100000, 0, rng);
  EXPECT_EQ(s.positions().size(), 100000u);
  EXPECT_TRUE(s.tables().empty());
}

// ---------------------------------------------------------------------------
// Leg durations

struct WorkedValue {
  Point from, to;
  double wind_speed;
  double wind_direction;
  double gs;  // exact, or to four decimals
  double d;
  // Whole-number duration: the flight time d / gs with its fraction dropped, plus 60 of service.
  // In the second row 200 / 30 is 6.67, which becomes 6 and gives 66.
  int entry;
};

TEST(LegDuration, WorkedValues) {
  const WorkedValue rows[] = {
      {{0, 0}, {30, 40}, 0.0, 0.0, 20.0, 200.0, 70},
      {{0, 0}, {50, 0}, 10.0, 0.0, 30.0, 200.0, 66},
      {{50, 0}, {0, 0}, 10.0, 0.0, 10.0, 200.0, 80},
      {{0, 0}, {50, 0}, 10.0, 90.0, 17.4264, 200.0, 71},
      {{50, 0}, {0, 0}, 10.0, 90.0, 26.3879, 200.0, 67},
      {{-100, 50}, {200, -250}, 15.0, 200.0, 34.8451, 1697.0563, 108},
      {{200, -250}, {-100, 50}, 15.0, 200.0, 5.9849, 1697.0563, 343},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message()
                 << "(" << r.from.x << "," << r.from.y << ") -> (" << r.to.x << "," << r.to.y
                 << ") ws " << r.wind_speed << " wd " << r.wind_direction);
    // atan2 takes the y difference first and returns radians.
    const double bearing = std::atan2(r.to.y - r.from.y, r.to.x - r.from.x);
    const double gs = ground_speed(bearing, r.wind_direction, r.wind_speed, 20.0);
    const double d = distance(r.from, r.to);
    // Whole expected values are compared exactly; the others were rounded to four decimals, so
    // they may differ by half a unit in the fourth. The distance below is treated the same way.
    if (r.gs == std::floor(r.gs)) {
      EXPECT_EQ(gs, r.gs);
    } else {
      EXPECT_NEAR(gs, r.gs, 0.00005);
    }
    if (r.d == std::floor(r.d)) {
      EXPECT_EQ(d, r.d);
    } else {
      EXPECT_NEAR(d, r.d, 0.00005);
    }
    EXPECT_EQ(leg_duration(r.from, r.to, r.wind_direction, r.wind_speed), r.entry);
    // The same entry in the table of a scenario built from these positions:
    // two tasks, one machine starting elsewhere and ending at the centre.
    const Scenario s = Scenario::from_positions(2, 1, {r.from, r.to, {10, 20}, {0, 0}},
                                                r.wind_direction, r.wind_speed);
    // Nodes 0 and 1 are the two tasks placed at the row's endpoints, so this entry is the leg just
    // computed.
    EXPECT_EQ(s.cost_matrices(0, 0, 1), r.entry);
  }
}

TEST(LegDuration, WithoutWindTheDirectionDoesNotMatter) {
  // The leg is 50 units long, which distance scales to 200; at 20 this takes 10, and the service
  // time brings it to 70 for any wind direction.
  for (double wd : {0.0, 45.0, 90.0, 200.0, 359.99})
    EXPECT_EQ(leg_duration({0, 0}, {30, 40}, wd, 0.0), 70) << wd;
}

TEST(CostMatrix, StructureOfTheTable) {
  // Generated positions under a strong wind, the table of every machine.
  Rng rng;
  const Scenario g = Scenario::generate(6, 3, rng);
  // The drawn positions are kept but the wind is replaced, so the table does not depend on the
  // speed that happened to be drawn.
  const Scenario s = Scenario::from_positions(6, 3, g.positions(), 200.0, 15.0);
  const int n = s.nb_nodes();
  bool asymmetric = false;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const int c = s.cost_matrices(0, i, j);
      for (int k = 1; k < 3; ++k)
        EXPECT_EQ(s.cost_matrices(k, i, j), c) << k << ' ' << i << ' ' << j;
      // Here the start nodes are 6 to 8 and the end nodes 9 to 11, so j == i - 3 is the leg from
      // an end node back to its own machine's start, such as 9 to 6. It is fixed at 0 and must
      // skip the checks against the model below.
      const bool return_leg = i >= 9 && j == i - 3;
      if (return_leg) {
        EXPECT_EQ(c, 0) << i << ' ' << j;
        continue;
      }
      EXPECT_EQ(c, leg_duration(s.positions()[static_cast<std::size_t>(i)],
                                s.positions()[static_cast<std::size_t>(j)], 200.0, 15.0))
          << i << ' ' << j;
      // 60 is the service time alone.
      EXPECT_GE(c, 60);
      // The longest leg is the diagonal of the square, 4 x 600 x sqrt(2), about 3394. Against a
      // headwind of 15 the speed is 5, so it takes 678, and 60 more make 738.
      EXPECT_LE(c, 738);
      if (i == j) {
        EXPECT_EQ(c, 60) << i;
      }
      // End nodes coincide at the centre, so the distance between two different ones is zero as
      // well.
      if (i >= 9 && j >= 9) {
        EXPECT_EQ(c, 60) << i << ' ' << j;  // between end nodes
      }
      if (c != s.cost_matrices(0, j, i)) asymmetric = true;
    }
  }
  EXPECT_TRUE(asymmetric);
  // A start node to its own end node is an ordinary leg, and so is an end node
  // to another machine's start node.
  EXPECT_GT(s.cost_matrices(0, 6, 9), 60);
  EXPECT_GT(s.cost_matrices(0, 9, 7), 60);
}

TEST(CostMatrix, WithoutWindSymmetricApartFromReturnLegs) {
  Rng rng;
  const Scenario g = Scenario::generate(5, 2, rng);
  // With a wind speed of 0 the direction given here has no effect, and only the distance, equal
  // both ways, decides a leg.
  const Scenario s = Scenario::from_positions(5, 2, g.positions(), 123.0, 0.0);
  for (int i = 0; i < s.nb_nodes(); ++i) {
    for (int j = 0; j < s.nb_nodes(); ++j) {
      // Starts are 5 and 6, ends 7 and 8. Both orders of a start and its own end are exempt,
      // because only the way back is 0: the leg 7 to 5 costs nothing while 5 to 7 is an ordinary
      // leg.
      const bool return_leg = (i >= 7 && j == i - 2) || (j >= 7 && i == j - 2);
      if (!return_leg) {
        EXPECT_EQ(s.cost_matrices(1, i, j), s.cost_matrices(1, j, i)) << i << ' ' << j;
      }
    }
  }
  EXPECT_EQ(s.cost_matrices(0, 7, 5), 0);
  EXPECT_GT(s.cost_matrices(0, 5, 7), 60);
}

TEST(CostMatrix, GeneratedTableIsTheModel) {
  Rng rng;
  const Scenario s = Scenario::generate(20, 4, rng);
  // Unlike the tests above, this one keeps the drawn wind. With 20 tasks and 4 machines the end
  // nodes begin at 24, and the start of the same machine lies 4 below.
  for (int i = 0; i < s.nb_nodes(); ++i)
    for (int j = 0; j < s.nb_nodes(); ++j)
      if (!(i >= 24 && j == i - 4)) {
        // ASSERT stops at the first mismatch; a wrong model could otherwise report up to 784
        // entries.
        ASSERT_EQ(s.cost_matrices(3, i, j), leg_duration(s.positions()[static_cast<std::size_t>(i)],
                                                         s.positions()[static_cast<std::size_t>(j)],
                                                         s.wind_direction(), s.wind_speed()))
            << i << ' ' << j;
      }
}

TEST(CostMatrix, IndicesOutsideTheTableFail) {
  Rng rng;
  const Scenario s = Scenario::generate(3, 2, rng);  // 7 nodes
  // Each triple spoils one index only, so the machine and both nodes need a check of their own.
  // For 0, 0, 7 the flat offset would be 7, which is row 1, column 0 and inside the table; testing
  // the offset alone would miss it.
  const int bad[][3] = {{-1, 0, 0}, {2, 0, 0}, {0, -1, 0},      {0, 7, 0},
                        {0, 0, -1}, {0, 0, 7}, {INT_MAX, 0, 0}, {0, INT_MIN, 0}};
  for (const auto& b : bad)
    EXPECT_EQ(failure_of([&] { s.cost_matrices(b[0], b[1], b[2]); }), kIndexOutOfBounds)
        << b[0] << ' ' << b[1] << ' ' << b[2];
  // The last valid machine and node, to show that the bounds are not one too tight.
  EXPECT_NO_THROW(s.cost_matrices(1, 6, 6));
}

TEST(HandMade, FromMatrixAndFromPositionsCheckTheirSizes) {
  // One task and one machine make 3 nodes, so 9 entries are needed, and below 3 positions.
  EXPECT_EQ(failure_of([] { Scenario::from_matrix(1, 1, std::vector<int>(8)); }),
            kIndexOutOfBounds);
  EXPECT_EQ(failure_of([] {
              Scenario::from_positions(1, 1, {{0, 0}, {0, 0}}, 0.0, 0.0);
            }),
            kIndexOutOfBounds);
  EXPECT_EQ(failure_of([] { Scenario::from_matrix(-1, 1, {}); }), kArrayMake);
  // The entries are stored row by row: from 1 to 2 is offset 1 x 3 + 2 = 5, which holds 6, and
  // from 2 to 0 is offset 6, which holds 7.
  const Scenario s = Scenario::from_matrix(1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(s.cost_matrices(0, 1, 2), 6);
  EXPECT_EQ(s.cost_matrices(0, 2, 0), 7);
  // A scenario made from a matrix still has one position per node.
  EXPECT_EQ(s.positions().size(), 3u);
}

// ---------------------------------------------------------------------------
// Sizes that cannot be made

struct TooLarge {
  long long nb_tasks, nb_machines;
  std::string failure;
};

TEST(ScenarioSize, OverflowIsArrayMakeAndTooMuchMemoryIsOutOfMemory) {
  const std::uint64_t gib = std::uint64_t{1} << 30;
  const TooLarge cases[] = {
      {-1, 0, kArrayMake},           {0, -1, kArrayMake},
      {INT_MIN, 5, kArrayMake},      {INT_MAX, 1, kArrayMake},  // the node count overflows int
      {0, INT_MAX, kArrayMake},                                 // so does twice the machines
      {INT_MAX - 2, 1, kArrayMake},                             // the table cannot be indexed
      {2000000, 10, kOutOfMemory},                              // 16 TB
      {1000000000, 1, kOutOfMemory},                            // 4 EB
      {INT_MAX, 0, kOutOfMemory},                               // no table, but 32 GiB of positions
      {60000, 20, kOutOfMemory},                                // 14.5 GB of table with 8 GiB
  };
  for (const auto& c : cases) {
    // The amount of memory is passed in, so the outcomes do not depend on the machine running the
    // test. Only the 60000-task case gets 8 GiB, which its table exceeds; the others get 24.
    const std::uint64_t memory = c.nb_tasks == 60000 ? 8 * gib : 24 * gib;
    EXPECT_EQ(failure_of([&] { check_scenario_size(c.nb_tasks, c.nb_machines, memory); }),
              c.failure)
        << c.nb_tasks << ' ' << c.nb_machines;
  }
  // The same size passes with more memory, so it is no fixed cap on nodes that refused it above.
  // It also shows that the 20 machines are counted as sharing one table, since 20 tables of that
  // size would not fit.
  EXPECT_EQ(failure_of([&] { check_scenario_size(60000, 20, 24 * gib); }), "no failure");
  EXPECT_EQ(failure_of([&] { check_scenario_size(INT_MAX, 0, 64 * gib); }), "no failure");
  EXPECT_EQ(failure_of([&] { check_scenario_size(1000, 20, 24 * gib); }), "no failure");
}

// The default check counts what this process may get: under an address
// space limit of 1 GiB, a 1.6 GB table fails before it is made.
TEST(ScenarioSize, TheProcesssLimitsCount) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps more than any such limit";
#endif
  // The limit is lowered in a child process because it would otherwise stay in force for the tests
  // that follow.
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{1024L * 1024 * 1024, 1024L * 1024 * 1024};
    // The exit codes tell the causes apart: 3 when the limit could not be set, 4 when the check
    // gave another result. _exit leaves without running exit handlers or flushing output buffers
    // copied from the parent.
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    _exit(failure_of([] { check_scenario_size(20000, 1); }) == kOutOfMemory ? 0 : 4);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The exit code has a meaning only if the child ended normally, so this must hold before it is
  // read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(failure_of([] { check_scenario_size(100, 3); }), "no failure");
}

TEST(ScenarioSize, TerabyteScenarioFailsBeforeAnythingIsDrawn) {
  const std::vector<std::vector<const char*>> args = {{"2000000", "10"}, {"1000000000", "1"}};
  for (const auto& a : args) {
    Rng rng;
    EXPECT_EQ(failure_of([&] { from_args(a, rng); }), kOutOfMemory) << a[0];
    EXPECT_EQ(rng.next_raw(), 3499211612u);  // still the generator's first output
  }
  Rng rng;
  // 2147483647 tasks plus two nodes for the machine exceed int, so this fails on the node count
  // before memory is considered.
  EXPECT_EQ(failure_of([&] { from_args({"2147483647", "1"}, rng); }), kArrayMake);
  EXPECT_EQ(failure_of([&] { Scenario::generate(2000000, 10, rng); }), kOutOfMemory);
  // The empty matrix also has the wrong shape, but the memory failure is expected, so the size
  // check has to come before the comparison of entries.
  EXPECT_EQ(failure_of([&] { Scenario::from_matrix(2000000, 10, {}); }), kOutOfMemory);
}

TEST(ScenarioSize, ProgramReportsOutOfMemoryAndExitsTwo) {
  const auto r = testing::run_captured([] {
    // Printed without a newline, so it may still be buffered when the failure occurs; it must
    // reach the captured output all the same.
    std::printf("before");
    Rng rng;
    from_args({"2000000", "10"}, rng);
    std::printf("never");
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "before");
  EXPECT_EQ(r.err, "Fatal error: exception Out_of_memory\n");
}

TEST(ScenarioSize, ProgramReportsBadArgumentsAndExitsTwo) {
  const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
      {{"3"}, "Fatal error: exception Invalid_argument(\"index out of bounds\")\n"},
      {{"x", "3"}, "Fatal error: exception Failure(\"int_of_string\")\n"},
      {{"-3", "3"}, "Fatal error: exception Invalid_argument(\"Array.make\")\n"},
  };
  for (const auto& [a, text] : cases) {
    const auto r = testing::run_captured([&] {
      Rng rng;
      from_args(a, rng);
    });
    EXPECT_EQ(r.status, 2);
    // The report goes to standard error alone.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, text);
  }
}

}  // namespace
}  // namespace uav

// ---------------------------------------------------------------------------
// Scenarios built from plain data

namespace uav {
namespace {

// Returns the text carried by a Failure, or an empty string if it has none. An exception of an
// unrelated type is not caught and ends the calling test.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.message().value_or("");
  }
  return "no failure";
}

// A valid base that the tests below alter. The tables are filled with 7 and 9, so a value read
// back reveals which one it came from.
ScenarioData two_machines_one_task() {
  ScenarioData d;
  d.nb_tasks = 1;
  d.nb_machines = 2;  // 5 nodes
  d.legs = {std::vector<int>(25, 7), std::vector<int>(25, 9)};
  return d;
}

TEST(FromData, EachMachineReadsItsOwnTable) {
  ScenarioData d = two_machines_one_task();
  // The offset is row x nodes + column, so this is row 0, column 3; a single changed entry shows
  // that lookups hit the right cell as well as the right table.
  d.legs[1][0 * 5 + 3] = 42;  // machine 1: task 0 -> start node of machine 0
  const Scenario s = Scenario::from_data(d);
  EXPECT_FALSE(s.shared_table());
  EXPECT_EQ(s.nb_tables(), 2);
  EXPECT_EQ(s.leg(0, 0, 3), 7);
  EXPECT_EQ(s.leg(1, 0, 3), 42);
  EXPECT_EQ(s.cost_matrices(1, 2, 4), 9);
  EXPECT_EQ(s.row(1, 0)[3], 42);
  EXPECT_EQ(s.tables().size(), 50u);
  // Defaults: the generated scenarios' kinds, capacities and limits.
  EXPECT_EQ(s.task_kind(), std::vector<int>{kRestrictedKind});
  EXPECT_EQ(s.kind0_capacity(), (std::vector<int>{1, 1}));
  EXPECT_EQ(s.machine_limit(), (std::vector<int>{kMachineLimit, kMachineLimit}));
  EXPECT_EQ(s.positions().size(), 5u);
}

TEST(FromData, OneTableIsSharedAndKindsAndCapacitiesAreKept) {
  ScenarioData d = two_machines_one_task();
  // One table is left for two machines, which is accepted and makes both read it.
  d.legs.pop_back();
  d.task_kind = {kFreeKind};
  // The second capacity is 0, which is allowed; only negative values are refused.
  d.kind0_capacity = {3, 0};
  const Scenario s = Scenario::from_data(d);
  EXPECT_TRUE(s.shared_table());
  EXPECT_EQ(s.leg(1, 0, 3), s.leg(0, 0, 3));
  EXPECT_EQ(s.tables().size(), 25u);
  EXPECT_EQ(s.task_kind(), std::vector<int>{kFreeKind});
  EXPECT_EQ(s.kind0_capacity(), (std::vector<int>{3, 0}));
}

TEST(FromData, MachinesThatFlyAlikeShareATable) {
  // Three machines, two tables: machines 0 and 2 fly table 1, machine 1 table 0.
  ScenarioData d;
  d.nb_tasks = 1;
  d.nb_machines = 3;  // 7 nodes
  d.legs = {std::vector<int>(49, 5), std::vector<int>(49, 8)};
  d.legs[1][0 * 7 + 4] = 11;  // task 0 -> end of machine 0, in table 1
  // Indexed by machine, holding table numbers. The order is deliberately not the identity, so that
  // confusing a machine with its table changes the results.
  d.machine_table = {1, 0, 1};
  const Scenario s = Scenario::from_data(d);
  EXPECT_FALSE(s.shared_table());
  EXPECT_EQ(s.nb_tables(), 2);
  // One machine for each table, indexed by table: table 0 is flown by machine 1, and table 1 by
  // machines 0 and 2, of which 0 stands for it.
  EXPECT_EQ(s.table_representatives(), (std::vector<int>{1, 0}));
  // Two tables of 49 entries, not three: sharing saves a copy.
  EXPECT_EQ(s.tables().size(), 98u);
  EXPECT_EQ(s.leg(0, 0, 4), 11);
  EXPECT_EQ(s.leg(2, 0, 4), 11);
  EXPECT_EQ(s.leg(1, 0, 4), 5);
  // Equal addresses prove that machines 0 and 2 read the same storage and not two equal copies.
  EXPECT_EQ(s.table(2).data(), s.table(0).data());
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) {
      EXPECT_EQ(s.cost_matrices(0, i, j), d.legs[1][static_cast<std::size_t>(i * 7 + j)]);
      EXPECT_EQ(s.cost_matrices(1, i, j), d.legs[0][static_cast<std::size_t>(i * 7 + j)]);
    }
}

TEST(FromData, GeneratedScenarioIsThePositionsAndWindThroughTheSameFactory) {
  Rng rng;
  const Scenario g = Scenario::generate(12, 3, rng);
  ScenarioData d;
  d.nb_tasks = 12;
  d.nb_machines = 3;
  // No legs are given, so the table has to be computed from these positions and the wind; the
  // comparison then covers the kinds, capacities and limits filled in by default.
  d.positions = g.positions();
  d.wind_direction = g.wind_direction();
  d.wind_speed = g.wind_speed();
  expect_same(Scenario::from_data(d), g);
}

TEST(FromData, InconsistentDataIsRefusedWithTheReason) {
  struct Case {
    const char* what;
    // Makes one change to the valid base, so that the expected message can be traced to it.
    std::function<void(ScenarioData&)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {"three tables for two machines", [](ScenarioData& d) { d.legs.push_back(d.legs[0]); },
       "scenario: legs holds 3 tables for 2 machines (expected 1 or one per machine)"},
      {"a table per machine for too few machines", [](ScenarioData& d) { d.machine_table = {0}; },
       "scenario: machine_table has 1 entries for 2 machines"},
      {"a machine flying a table that does not exist",
       [](ScenarioData& d) {
         // Table 1 is also left without a machine here, yet the message names the index 2, so the
         // range is checked before unused tables are looked for.
         d.machine_table = {0, 2};
       },
       "scenario: machine_table names table 2 of 2"},
      {"a table no machine flies",
       [](ScenarioData& d) {
         d.machine_table = {1, 1};
       },
       "scenario: leg table 0 is flown by no machine"},
      {"a table of the wrong shape", [](ScenarioData& d) { d.legs[1].pop_back(); },
       "scenario: leg table 1 has 24 entries for 5 x 5 nodes"},
      {"kinds for the wrong number of tasks",
       [](ScenarioData& d) {
         // Both kinds are valid, which leaves the count as the only error.
         d.task_kind = {0, 2};
       },
       "scenario: task_kind has 2 entries for 1 tasks"},
      {"an unknown kind", [](ScenarioData& d) { d.task_kind = {5}; },
       "scenario: task kind 5 is not 0, 1 or 2"},
      {"a capacity per task", [](ScenarioData& d) { d.kind0_capacity = {1}; },
       "scenario: kind0_capacity has 1 entries for 2 machines"},
      {"a negative capacity",
       [](ScenarioData& d) {
         // There is one entry per machine, so the sign is the only thing left to refuse.
         d.second_capacity = {1, -1};
       },
       "scenario: second_capacity holds a negative value"},
      {"positions for the wrong number of nodes", [](ScenarioData& d) { d.positions.resize(4); },
       "scenario: positions has 4 entries for 5 nodes"},
      {"a position that is not a number",
       [](ScenarioData& d) {
         // All five positions are present and finite before one is spoiled, so the count check
         // passes and the finiteness check is reached.
         d.positions.assign(5, Point{});
         d.positions[2].y = std::nan("");
       },
       "scenario: a position is not finite"},
  };
  for (const Case& c : cases) {
    // A new base for each case keeps the changes from piling up.
    ScenarioData d = two_machines_one_task();
    c.spoil(d);
    EXPECT_EQ(message_of([&] { Scenario::from_data(d); }), c.message) << c.what;
  }
  // About 2000000 nodes squared at 4 bytes an entry is 16 TB, which has to be refused for data
  // without legs too, where the table would be computed.
  ScenarioData huge;
  huge.nb_tasks = 2000000;
  huge.nb_machines = 4;
  EXPECT_EQ(failure_of([&] { Scenario::from_data(huge); }), kOutOfMemory);
}

}  // namespace
}  // namespace uav
