#include "scenario/scenario.hpp"

#include <gtest/gtest.h>

namespace uav {
namespace {

TEST(Scenario, EndNodesAtCentre) {
  Rng rng;
  const Scenario s = Scenario::generate(3, 2, rng);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(s.positions()[static_cast<std::size_t>(s.end_node(k))], Point{});
}

}  // namespace
}  // namespace uav
