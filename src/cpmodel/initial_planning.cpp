/*
 * Checks a planning and rewrites it as one successor per node. The check takes the routes in
 * machine order, throws at the first fault, and looks for tasks left out only at the end. The
 * rewriting tests nothing itself: it needs nodes in range and every task on one route.
 */
#include "cpmodel/initial_planning.hpp"

#include <string>

#include "run/solution.hpp"
#include "utils/failure.hpp"

namespace uav {

namespace {

std::size_t at(int i) {
  return static_cast<std::size_t>(i);
}

}  // namespace

void check_planning(const ModelData& d, const Plans& plans) {
  auto bad = [](const std::string& why) { throw InvalidArgument("initial planning: " + why); };
  if (static_cast<int>(plans.size()) != d.m) bad("one plan per machine expected");
  std::vector<int> seen(at(d.n), 0);
  for (int k = 0; k < d.m; ++k) {
    const Plan& p = plans[at(k)];
    const std::string route = "route " + std::to_string(k);
    if (p.size() < 2 || p.front() != d.start_node(k) || p.back() != d.end_node(k))
      bad(route + " must go from its start node to its end node");
    int kind0 = 0;
    int kind1 = 0;
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
      // Tested before the node indexes seen and task_kind; a start or end node inside a route is n
      // or more, so it is refused here too.
      if (p[i] < 0 || p[i] >= d.n) bad(route + " holds node " + std::to_string(p[i]));
      if (++seen[at(p[i])] > 1) bad("task " + std::to_string(p[i]) + " is visited twice");
      kind0 += d.task_kind[at(p[i])] == 0 ? 1 : 0;
      kind1 += d.task_kind[at(p[i])] == 1 ? 1 : 0;
    }
    if (kind0 > d.kind0_capacity[at(k)] || kind1 > d.second_capacity[at(k)])
      bad(route + " exceeds its capacity");
    if (const MachineSorties* ms = d.sorties_of(k);
        ms != nullptr && route_duration(*d.sc, k, p, ms) == kNoSplit)
      bad(route + " has no split into sorties within its endurance");
  }
  for (int t = 0; t < d.n; ++t)
    if (seen[at(t)] == 0) bad("task " + std::to_string(t) + " is not visited");
}

std::vector<int> successors_of(const ModelData& d, const Plans& plans) {
  std::vector<int> succ(at(d.nodes));
  for (int k = 0; k < d.m; ++k) {
    const Plan& p = plans[at(k)];
    for (std::size_t i = 0; i + 1 < p.size(); ++i) succ[at(p[i])] = p[i + 1];
    // With n = 2 and m = 2, routes 2 1 4 and 3 0 5 give the circuit 2 1 4 3 0 5 and back to 2.
    succ[at(d.end_node(k))] = d.start_node((k + 1) % d.m);
  }
  return succ;
}

}  // namespace uav
