// The differential runs on larger scenarios: a few seconds in a release build,
// too slow for the sanitizer pass (the reference copies every candidate).

#include <gtest/gtest.h>

#include "differential.hpp"

namespace uav {
namespace {

using namespace uav::testing;

TEST(FastPlanningProblemLong, SameRunsAsTheReferenceOnLargerScenarios) {
  const struct {
    const char* what;
    MakeScenario make;
    long iterations;
  } cases[] = {
      {"(17, 1) one machine, w15", generated(17, 1), 300},
      {"(16, 4) w15", generated(16, 4), 300},
      {"(20, 3) w15", generated(20, 3), 300},
      {"(18, 5) w15", generated(18, 5), 200},
      {"(30, 4)", generated(30, 4), 200},
      {"(40, 5) w15", generated(40, 5), 150},
      {"placed (14, 4) wind 15", placed(14, 4, 4.0, 15.0), 300},
      {"placed (24, 3) wind 15", placed(24, 3, 2.2, 15.0), 300},
      {"placed (25, 4) wind 15", placed(25, 4, 5.5, 15.0), 300},
      {"random table (12, 3)", random_table(12, 3, 2), 300},
      {"random table (14, 4)", random_table(14, 4, 3), 300},
  };
  for (const auto& c : cases) expect_same_runs(c.what, c.make, c.iterations);
}

}  // namespace
}  // namespace uav
