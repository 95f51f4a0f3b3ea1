#pragma once
// A kick for a long route stuck in a local optimum of its own moves: two
// adjacent segments of the route change places (A B C D becomes A C B D, a
// double bridge inside one route). Neither 2-opt nor the move of a string
// of up to three tasks undoes it in one step, so the local search that
// follows settles in another optimum nearby.

#include "strong/random.hpp"
#include "strong/routes.hpp"

namespace uav::strong {

// Exchanges two adjacent segments of route k, each of 1 to kMaxKickSegment
// tasks (at most half the route), at a random place; keeps the duration and
// stamps the tasks at the three new joints as changed. Does nothing and
// returns false for a route of fewer than two tasks or of a machine with an
// endurance (its sorties would have to be split again).
bool kick(const Context& cx, Routes& r, int k, Random& random);

inline constexpr int kMaxKickSegment = 30;

}  // namespace uav::strong
