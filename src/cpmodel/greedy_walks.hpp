#pragma once
// An upper bound on the shortest route of c distinct tasks from the origin
// to the end, for every c: the better of two quick routes, one that always
// flies to the nearest task not yet visited (closed at each length through
// the task that reaches the end soonest), and one built by inserting, one
// task after the other, the task and the place that lengthen it the least.
// Both are routes, so the shortest route of c tasks, and every lower bound
// on it (walk_count.hpp, ng_walks.hpp), is at most their length.
// O(c q + c^2 q) for q tasks.

#include <cstddef>
#include <vector>

#include "cpmodel/walk_count.hpp"

namespace uav {

// Reused between calls, so that the search allocates nothing per node.
struct RouteScratch {
  std::vector<char> visited;
  std::vector<std::size_t> route;  // the origin, the tasks inserted, the end
  std::vector<long long> inserted;
};

// length[c - 1]: the shorter of the two routes of c tasks (kNoLeg or more
// where neither ends), for c up to most or until no task left can be
// reached by either.
void quick_routes(const WalkLegs& legs, std::size_t most, RouteScratch& s,
                  std::vector<long long>& length);

}  // namespace uav
