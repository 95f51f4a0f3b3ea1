// The classic search on legs near the top of int: its routes pass 2^31 and
// 2^32, and every duration it reports is the exact sum of its legs.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "differential.hpp"
#include "support/random_table.hpp"

namespace uav {
namespace {

using testing::random_table;

// A route's duration summed here, leg by leg, in 64 bits.
std::int64_t summed(const Scenario& sc, int k, const Plan& route) {
  std::int64_t sum = 0;
  for (std::size_t i = 1; i < route.size(); ++i) sum += sc.leg(k, route[i - 1], route[i]);
  return sum;
}

// The durations of the report lines (without their times), longest first.
std::vector<std::vector<std::int64_t>> sorted_lines(const std::string& lines) {
  std::vector<std::vector<std::int64_t>> out;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::int64_t longest = 0;
    fields >> longest;
    std::vector<std::int64_t> d;
    for (std::int64_t x; fields >> x;) d.push_back(x);
    EXPECT_EQ(longest, *std::max_element(d.begin(), d.end())) << line;
    std::sort(d.begin(), d.end(), std::greater<>());
    out.push_back(std::move(d));
  }
  return out;
}

TEST(WideSearch, RoutesPastTheRangeOfIntAreExactAndImproveInTheLeximinOrder) {
  const struct {
    const char* what;
    int tasks, machines;
    int lo, hi;
  } cases[] = {
      {"(7, 2), legs within 1000 of INT_MAX", 7, 2, INT_MAX - 1000, INT_MAX},
      {"(9, 3), legs of 1 to INT_MAX", 9, 3, 1, INT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::MakeScenario make = [&c](Rng&) {
      return random_table(c.tasks, c.machines, 7, c.lo, c.hi);
    };
    // The fast search offers the reference's candidates, line for line.
    testing::expect_same_runs(c.what, make, 300);
    const testing::Trace trace = testing::run_trace<FastPlanningProblem>(make, 300);
    Rng rng;
    const Scenario sc = make(rng);
    std::int64_t largest = 0;
    for (const Planning& p : trace.currents) {
      CostVector expected;
      for (int k = 0; k < c.machines; ++k)
        expected.push_back(summed(sc, k, p.plans[static_cast<std::size_t>(k)]));
      EXPECT_EQ(cost_vector(sc, p), expected);
      largest = std::max(largest, *std::max_element(expected.begin(), expected.end()));
    }
    EXPECT_GT(largest, std::int64_t{INT_MAX}) << "the fixture passes the range of int";
    // Each reported planning strictly better than the one before, compared
    // here on the printed numbers; the drawn plannings are the reported ones.
    const auto lines = sorted_lines(trace.lines);
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines.size(), trace.drawn.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      CostVector drawn = trace.drawn[i];
      std::sort(drawn.begin(), drawn.end(), std::greater<>());
      EXPECT_EQ(lines[i], drawn) << "line " << i;
      if (i > 0) {
        EXPECT_TRUE(std::lexicographical_compare(lines[i].begin(), lines[i].end(),
                                                 lines[i - 1].begin(), lines[i - 1].end()))
            << "line " << i;
      }
    }
    EXPECT_GT(lines.front().front(), std::int64_t{INT_MAX});
  }
}

}  // namespace
}  // namespace uav
