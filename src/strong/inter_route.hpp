#pragma once
// Moves between two routes, accepted when the pair of their durations gets
// better in the leximin order (the longer of the two first, then the
// shorter), which is exactly when the whole cost vector does:
//  - relocate: a string of one to three tasks, either way round, from one
//    route to the cheapest place of the other;
//  - swap: two tasks exchange their places;
//  - 2-opt*: the two routes exchange their tails, each flown by the machine
//    whose route it joins (its legs costed with that machine's table).
// Pairs are searched longest first; a pair is searched again only after one
// of its routes changed, and a pair of long routes only around the tasks
// that changed since (don't-look bits). Both routes of a move are then reordered by the
// intra-route moves. A route of a machine with an endurance is evaluated
// whole, by its best split into sorties, for every move; one that no split
// can fly is never taken.

#include <vector>

#include "strong/intra_route.hpp"
#include "strong/routes.hpp"

namespace uav::strong {

struct InterScratch {
  Prefix prefix, prefix_b;
  std::vector<Duration> cross_a, cross_b;  // route a under b's table and vice versa
  std::vector<int> kinds_a0, kinds_a1, kinds_b0, kinds_b1;
  std::vector<int> order;
  std::vector<int> tail;
  std::vector<int> position;  // per task of the pair searched granularly: its position
  // Per position of the pair's two routes searched granularly: whether moves
  // anchored there are looked at (a task near it changed since the pair was
  // last searched, in its own route or among its near tasks in the other).
  std::vector<char> hot_a, hot_b;
  std::vector<int> trial;  // a moved route, evaluated whole (machines with sorties)
};

// Runs the moves to a local optimum; returns the number of moves applied.
// Leaves early, with the moves applied so far, when the poll says stop.
int improve_between_routes(const Context& cx, Routes& r, InterScratch& scratch,
                           Poll* poll = nullptr);

}  // namespace uav::strong
