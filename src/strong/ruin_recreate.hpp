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
  std::vector<int> trial;     // a route with a task inserted (machines with sorties)
  std::vector<char> ruined;   // per machine
  std::vector<int> position;  // per task of a long route: its index in the route
  std::vector<char> near;     // per machine: whether its places are taken from the lists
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

// As recreate, but in a route of more than near_from(cx) tasks of a machine that
// flies one flight (granular contexts only) a task is offered only the places
// beside its near tasks of that machine's table (after one that leads to it
// cheaply, before one it leads to cheaply) and the two ends of the route.
// When no such place is allowed (capacities, endurances, blinks), every place
// of every route is looked at, as recreate does.
bool recreate_near(const Context& cx, Routes& r, Random& random, std::vector<int>& tasks,
                   Duration threshold, double blink, RuinScratch& scratch);

// Routes of more tasks than this (a multiple of the granularity) take the
// places of recreate_near from the lists.
inline int near_from(const Context& cx) noexcept {
  return 2 * cx.granularity;
}

}  // namespace uav::strong
