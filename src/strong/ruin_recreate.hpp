#pragma once
// Ruin and recreate in the manner of slack induction by string removals:
// strings of consecutive tasks are cut out of a few routes that are adjacent
// around a seed task (the seed is taken from the longest route half of the
// time), or some random tasks leave the longest route; the removed tasks are
// then put back one by one, each at the place that keeps the routes shortest,
// some places being skipped at random ("blinks") to diversify.

#include <vector>

#include "strong/random.hpp"
#include "strong/routes.hpp"

namespace uav::strong {

struct RuinScratch {
  std::vector<int> removed;
  std::vector<int> trial;    // a route with a task inserted (machines with sorties)
  std::vector<char> ruined;  // per machine
};

// Takes tasks out of r (into scratch.removed).
void ruin(const Context& cx, Routes& r, Random& random, RuinScratch& scratch);

// Puts every task of `tasks` back, in an order drawn at random among three
// (random, far from the depots first, near first). A task goes where
// (max(new route duration, threshold), added duration) is least: below the
// threshold the cheapest place wins, above it the shortest resulting route.
// blink: probability of skipping a place. A machine with an endurance has
// each place evaluated by the best split of the route with the task there,
// and a place that no split can fly is never taken. Throws when a task fits
// no machine by the capacities; returns false (the routes then lack that task
// and those after it, which are left in `tasks`, it first) when it fits none
// by the endurances.
bool recreate(const Context& cx, Routes& r, Random& random, std::vector<int>& tasks,
              Duration threshold, double blink, std::vector<int>& trial);

}  // namespace uav::strong
