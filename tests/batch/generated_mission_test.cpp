// The mission generator of the benchmarks (bench/scripts/mission-gen) as a
// user runs it: missions the schema accepts, with the features that set real
// missions apart from generated scenarios (machines at different airspeeds,
// an open route, restricted tasks that only some machines may take), and
// uavbatch's exact solver proving them with a lower bound below the optimum.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"

namespace uav {
namespace {

using nlohmann::json;

const std::string kSource = SOURCE_DIR;

std::string generate(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/python3", kSource + "/bench/scripts/mission-gen"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto r = testing::run_process(argv, 60.0);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

TEST(GeneratedMissions, HaveTheFeaturesOfRealMissionsAndTheSchemaAcceptsThem) {
  testing::TempDir dir;
  std::vector<std::string> files;
  for (const char* seed : {"1", "2", "3"}) {
    SCOPED_TRACE(std::string("seed ") + seed);
    const std::string text = generate({"--tasks", "24", "--seed", seed});
    EXPECT_EQ(generate({"--tasks", "24", "--seed", seed}), text);  // repeatable
    const json m = json::parse(text);
    ASSERT_EQ(m["tasks"].size(), 24U);
    ASSERT_EQ(m["machines"].size(), 3U);
    std::set<double> airspeeds;
    int open = 0, may_take_restricted = 0;
    for (const json& k : m["machines"]) {
      airspeeds.insert(k["airspeed"].get<double>());
      open += k.contains("end") && k["end"] != k["start"];
      may_take_restricted += k["restricted_limit"].get<int>() > 0;
    }
    EXPECT_EQ(airspeeds.size(), 3U);
    EXPECT_EQ(open, 1);
    EXPECT_EQ(may_take_restricted, 2);
    int restricted = 0;
    for (const json& t : m["tasks"]) restricted += t.value("restricted", false);
    EXPECT_EQ(restricted, 3);
    files.push_back(dir.file(std::string("m") + seed + ".json"));
    testing::write_text(files.back(), text);
  }
  EXPECT_NE(generate({"--tasks", "24", "--seed", "1"}), generate({"--tasks", "24", "--seed", "2"}));

  const std::string script =
      "import json, sys, jsonschema\n"
      "v = jsonschema.Draft202012Validator(json.load(open(sys.argv[1])))\n"
      "for f in sys.argv[2:]:\n"
      "    print(f, 'valid' if not list(v.iter_errors(json.load(open(f)))) else 'invalid')\n";
  std::vector<std::string> argv{"/usr/bin/python3", "-c", script,
                                kSource + "/docs/mission.schema.json"};
  argv.insert(argv.end(), files.begin(), files.end());
  const auto r = testing::run_process(argv, 60.0);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const std::string& f : files)
    EXPECT_NE(r.out.find(f + " valid"), std::string::npos) << r.out;

  const auto bad = testing::run_process(
      {"/usr/bin/python3", kSource + "/bench/scripts/mission-gen", "--restricted", "30"}, 60.0);
  EXPECT_EQ(bad.exit_code, 2);
}

TEST(GeneratedMissions, TheExactSolverProvesSmallOnesAboveTheLowerBound) {
  for (const char* seed : {"1", "2", "3", "4"}) {
    SCOPED_TRACE(std::string("seed ") + seed);
    testing::TempDir dir;
    const std::string mission = dir.file("m.json");
    testing::write_text(mission, generate({"--tasks", "9", "--seed", seed}));
    const std::string records = dir.file("r.json");
    // A 9-task mission is proved in well under a second; the limit only
    // guards against a hang.
    const auto r = testing::run_process({UAVBATCH_PATH, "--mission", mission, "--solver", "cp",
                                         "--warm-start", "300", "--seed", "1", "--json", records},
                                        300.0);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream lines(testing::read_text(records));
    json summary;
    for (std::string line; std::getline(lines, line);) summary = json::parse(line);
    ASSERT_EQ(summary["type"], "summary");
    EXPECT_TRUE(summary["proved"].get<bool>()) << r.err;
    const int optimum = summary["longest"].get<int>();
    const int bound = summary["lower_bound"].get<int>();
    EXPECT_GT(bound, 0);
    EXPECT_LE(bound, optimum);
    EXPECT_TRUE(summary["lower_bound_seconds"].is_number());  // a time: its value is not checked
  }
}

}  // namespace
}  // namespace uav
