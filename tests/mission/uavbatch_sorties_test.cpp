// uavbatch on machines with an endurance, run as a user runs it: the classic
// search, which does not plan sorties, refuses an endurance (exit status 2,
// no file written) rather than plan as if there were none, what no sortie can
// fly is refused before any search, and the sorties of the strong search and
// of the constraint model add up in their outputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"

namespace uav {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

const std::string kDocs = DOCS_DIR;

TEST(Sorties, EnduranceIsRefusedWhereSortiesAreNotPlanned) {
  TempDir dir;
  const std::string json_out = dir.file("out.json");
  write_text(json_out, "previous run\n");
  const auto file = [&](const std::string& name, const std::string& text) {
    write_text(dir.file(name), text);
    return dir.file(name);
  };
  const std::string endurance = kDocs + "/mission-endurance.json";
  const std::string tsp = file("ok.tsp",
                               "NAME: t\nTYPE: TSP\nDIMENSION: 3\nEDGE_WEIGHT_TYPE: EUC_2D\n"
                               "NODE_COORD_SECTION\n1 0 0\n2 1 1\n3 2 0\nEOF\n");
  const std::string short_flights =
      file("short.json", R"({"tasks": [{"id": "near", "position": {"x": 100, "y": 0}},
        {"id": "far", "position": {"x": 3000, "y": 0}}],
        "machines": [{"id": "m", "start": {"x": 0, "y": 0}, "airspeed": 10, "endurance": 500}]})");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string expected;  // in the message
  };
  const std::vector<Case> cases = {
      {"the classic search",
       {"--mission", endurance},
       "uavbatch: " + kDocs +
           "/mission-endurance.json: --strategy classic: the classic search knows no endurance: "
           "machines with an endurance are for --strategy strong"},
      {"a generated scenario",
       {"10", "2", "--endurance", "100000", "--turnaround", "60"},
       "uavbatch: --strategy classic: the classic search knows no endurance"},
      {"a TSPLIB file",
       {"--mission", tsp, "--machines", "2", "--endurance", "100"},
       "ok.tsp: --strategy classic: the classic search knows no endurance"},
      {"a mission file has its own",
       {"--mission", kDocs + "/mission-local.json", "--endurance", "50"},
       "mission-local.json: --endurance: a mission file gives each machine its own"},
      {"a turnaround alone",
       {"10", "2", "--turnaround", "60"},
       "uavbatch: --turnaround needs --endurance"},
      {"an endurance of 0",
       {"10", "2", "--endurance", "0"},
       "--endurance: expected a whole number >= 1, got '0'"},
      {"an endurance past the durations",
       {"10", "2", "--endurance", "2000000000"},
       "uavbatch: --endurance: at most 67108863 (an endurance or a turnaround may last at most"},
      {"a turnaround past the durations",
       {"--mission", tsp, "--machines", "1", "--endurance", "5", "--turnaround", "999999999"},
       "ok.tsp: --turnaround: at most"},
      {"a machine that cannot reach its end",
       {"10", "2", "--endurance", "1"},
       "uavbatch: --endurance: machine 0 cannot fly from its start to its end"},
      {"a generated task too far",
       {"10", "2", "--endurance", "200"},
       "uavbatch: --endurance: task 1 cannot be flown within the endurance of any machine"},
      {"a TSPLIB task too far",
       {"--mission", tsp, "--machines", "2", "--endurance", "1"},
       "ok.tsp: --endurance: task 2 cannot be flown"},
      {"a mission task too far",
       {"--mission", short_flights, "--strategy", "strong"},
       "short.json: $.tasks[1]: task \"far\" cannot be flown within the endurance of any machine "
       "allowed to take it (from its start or base, to its base or end, service time included): "
       "the best, machine \"m\", would need an endurance of 600 s, and its endurance is 500 s"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--iterations", "10", "--json", json_out, "--export-mission",
                             dir.file("exported.json"), "--png", dir.file("out.png")});
    std::vector<std::string> argv{UAVBATCH_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = testing::run_process(argv, 120.0);
    EXPECT_EQ(r.exit_code, 2) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(read_text(json_out), "previous run\n") << c.what;
  }
  const std::set<std::string> left = dir.entries();
  EXPECT_EQ(left, (std::set<std::string>{"ok.tsp", "out.json", "short.json"}));
}

// Checks the last record of a JSON report against the mission's endurances;
// returns the best planning's durations.
std::vector<long long> check_reported_sorties(const std::string& report, const std::string& err) {
  const nlohmann::json mission =
      nlohmann::json::parse(read_text(kDocs + "/mission-endurance.json"));
  std::string last;
  for (const std::string& line : testing::lines_of(report)) last = line;
  const nlohmann::json summary = nlohmann::json::parse(last);
  EXPECT_EQ(summary["type"], "summary");
  std::vector<long long> durations;
  std::string counts = "sorties per machine:";
  std::size_t k = 0;
  for (const nlohmann::json& route : summary["routes"]) {
    SCOPED_TRACE(route.dump());
    const nlohmann::json& machine = mission["machines"][k++];
    EXPECT_EQ(route["machine"], machine["id"]);
    EXPECT_TRUE(route.contains("sorties"));
    nlohmann::json joined = nlohmann::json::array();
    long long total = 0;
    for (const nlohmann::json& sortie : route["sorties"]) {
      for (const auto& t : sortie["tasks"]) joined.push_back(t);
      EXPECT_LE(sortie["duration"].get<long long>(), machine["endurance"].get<long long>());
      total += sortie["duration"].get<long long>();
    }
    total +=
        (static_cast<long long>(route["sorties"].size()) - 1) * machine.value("turnaround", 0LL);
    EXPECT_EQ(joined, route["tasks"]);
    EXPECT_EQ(total, route["duration"].get<long long>());
    durations.push_back(total);
    counts += " " + std::to_string(route["sorties"].size());
  }
  EXPECT_NE(err.find(counts + "\n"), std::string::npos) << err;
  return durations;
}

// The JSON summary read back, for every solver that plans sorties: every
// route's sorties hold its tasks in order, each within its machine's
// endurance, and with the turnarounds they make the route's duration; the
// summary counts them. The exact model proves its planning optimal, also
// from the strong search's, and no solver finds a better one.
TEST(Sorties, EverySolverOfSortiesReportsEachMachinesSorties) {
  struct Run {
    std::vector<std::string> args;
    bool proves;  // by exhausting its search, always
  };
  const std::vector<Run> runs = {
      {{"--strategy", "strong", "--iterations", "300"}, false},
      {{"--solver", "cp"}, true},
      {{"--solver", "cp", "--warm-start", "300", "--seed", "2"}, true},
      {{"--solver", "cp-lns", "--iterations", "5000"}, false},
  };
  std::optional<std::vector<long long>> optimum;  // of the first proof
  for (const Run& run : runs) {
    std::string what;
    for (const std::string& a : run.args) what += " " + a;
    SCOPED_TRACE(what);
    TempDir dir;
    const std::string json_out = dir.file("out.json");
    std::vector<std::string> argv = {UAVBATCH_PATH, "--mission", kDocs + "/mission-endurance.json",
                                     "--json", json_out};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    const auto r = testing::run_process(argv, 300.0);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<long long> found = check_reported_sorties(read_text(json_out), r.err);
    std::sort(found.begin(), found.end(), std::greater<>());
    const bool proved = r.err.find("optimality: proved") != std::string::npos;
    if (run.proves) {
      EXPECT_TRUE(proved) << r.err;
    }
    if (proved && !optimum) optimum = found;
    if (optimum) {
      EXPECT_GE(found, *optimum);
    }
    if (proved) {
      EXPECT_EQ(found, *optimum);
    }
  }
}

// A generated scenario with --endurance: the JSON summary gives, beside the
// routes (node numbers), one list of sorties per machine by task numbers,
// which hold each route's tasks in order and add up to its duration.
TEST(Sorties, GeneratedScenarioReportsSortiesBesideTheRoutes) {
  TempDir dir;
  const std::string json_out = dir.file("out.json");
  const int endurance = 400;
  const int turnaround = 60;
  const auto r = testing::run_process(
      {UAVBATCH_PATH, "8", "2", "--strategy", "strong", "--endurance", std::to_string(endurance),
       "--turnaround", std::to_string(turnaround), "--iterations", "200", "--json", json_out},
      120.0);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string last;
  for (const std::string& line : testing::lines_of(read_text(json_out))) last = line;
  const nlohmann::json summary = nlohmann::json::parse(last);
  ASSERT_EQ(summary["type"], "summary");
  const nlohmann::json& routes = summary["routes"];
  const nlohmann::json& sorties = summary["sorties"];
  ASSERT_EQ(sorties.size(), routes.size());
  std::string counts = "sorties per machine:";
  bool several = false;
  for (std::size_t k = 0; k < routes.size(); ++k) {
    SCOPED_TRACE("machine " + std::to_string(k));
    const std::vector<int> route = routes[k].get<std::vector<int>>();
    ASSERT_GE(route.size(), 2U);
    const std::vector<int> tasks(route.begin() + 1, route.end() - 1);
    std::vector<int> joined;
    long long total = 0;
    for (const nlohmann::json& sortie : sorties[k]) {
      for (const auto& t : sortie["tasks"]) joined.push_back(t.get<int>());
      EXPECT_LE(sortie["duration"].get<long long>(), endurance);
      total += sortie["duration"].get<long long>();
    }
    total += (static_cast<long long>(sorties[k].size()) - 1) * turnaround;
    EXPECT_EQ(joined, tasks);
    EXPECT_EQ(total, summary["durations"][k].get<long long>());
    several = several || sorties[k].size() > 1;
    counts += " " + std::to_string(sorties[k].size());
  }
  // The endurance is short enough that some machine lands between tasks.
  EXPECT_TRUE(several);
  EXPECT_NE(r.err.find(counts + "\n"), std::string::npos) << r.err;
}

// One machine whose base is out of reach and whose start is also its end:
// each task alone fits in one flight from the start back to it, both
// together do not, so no planning keeps every sortie within the endurance.
// The run fails with exit status 2 and leaves the JSON file as it was.
TEST(Sorties, NoPlanningWithinTheEndurancesFailsWithoutWriting) {
  TempDir dir;
  const std::string mission = dir.file("mission.json");
  write_text(mission, R"({
  "name": "two tasks on opposite sides, the base out of reach",
  "service_time": 45,
  "tasks": [
    {"id": 1, "position": {"lat": 45.927, "lon": 4.73}},
    {"id": 2, "position": {"lat": 45.873, "lon": 4.73}}
  ],
  "machines": [
    {"id": "m", "start": {"lat": 45.9, "lon": 4.73}, "airspeed": 20,
     "endurance": 400, "turnaround": 60, "base": {"lat": 46.1, "lon": 4.73}}
  ]
})");
  const std::string json_out = dir.file("out.json");
  write_text(json_out, "previous run\n");
  const auto r = testing::run_process({UAVBATCH_PATH, "--mission", mission, "--strategy", "strong",
                                       "--iterations", "100", "--json", json_out},
                                      120.0);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_NE(r.err.find("no first planning keeps every sortie within its machine's endurance"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_text(json_out), "previous run\n");
}

}  // namespace
}  // namespace uav
