/*
 * Keeps routes together with their durations, computed once on construction. When a fleet has
 * sortie data, each machine that has some gets its route split, and the duration of the split
 * replaces the plain one. The free route_duration evaluates a single route the same way, but
 * reports an impossible split as kNoSplit where the constructor throws.
 */
#include "run/solution.hpp"

#include <string>
#include <utility>

#include "plans/planning.hpp"
#include "sorties/sortie_split.hpp"
#include "utils/failure.hpp"

namespace uav {

std::int64_t route_duration(const Scenario& sc, int k, std::span<const int> route,
                            const MachineSorties* ms) noexcept {
  if (ms == nullptr) return route_duration(sc, k, route);
  // One splitter per thread: its work arrays grow to the longest route once,
  // then every evaluation runs without allocating.
  thread_local SortieSplitter splitter;
  // The splitter takes the tasks alone, so the start and end nodes are dropped; route needs at
  // least two nodes here, or the unsigned size() - 2 wraps.
  const std::optional<long long> d =
      splitter.duration(sc, k, *ms, route.subspan(1, route.size() - 2));
  return d ? *d : kNoSplit;
}

// Members are initialised in declaration order, so routes_ has to be declared before durations_,
// which is computed from it.
Solution::Solution(const Scenario& sc, Plans routes)
    : routes_(std::move(routes)), durations_(route_durations(sc, routes_)) {}

Solution::Solution(const Scenario& sc, Plans routes, const FleetSorties* fleet)
    : Solution(sc, std::move(routes)) {
  if (fleet == nullptr || fleet->empty()) return;
  const int machines = static_cast<int>(routes_.size());
  if (fleet->machines.size() != routes_.size())
    throw GeneralFailure("sorties given for " + std::to_string(fleet->machines.size()) +
                         " machines, routes for " + std::to_string(machines));
  bool any = false;
  for (int k = 0; k < machines; ++k) any = any || fleet->of(k) != nullptr;
  if (!any) return;
  sorties_.resize(routes_.size());
  SortieSplitter splitter;
  for (int k = 0; k < machines; ++k) {
    const MachineSorties* ms = fleet->of(k);
    if (ms == nullptr) continue;
    const std::span<const int> order = tasks(k);
    const std::optional<SortieSplit> split = splitter.split(sc, k, *ms, order);
    if (!split)
      throw GeneralFailure("machine " + std::to_string(k) +
                           ": no split of its route keeps every sortie within its endurance");
    std::vector<FlownSortie> flown;
    flown.reserve(split->sorties.size());
    // begin and end are offsets into order, end excluded: order {4, 7, 9} with begin 1 and end 3
    // gives {7, 9}.
    for (const Sortie& s : split->sorties)
      flown.push_back(FlownSortie{std::vector<int>(order.begin() + s.begin, order.begin() + s.end),
                                  s.duration});
    at(durations_, k) = split->duration;
    at(sorties_, k) = std::move(flown);
  }
}

std::span<const int> Solution::tasks(int k) const {
  const Plan& r = route(k);
  if (r.size() < 2) return {};
  return std::span<const int>(r).subspan(1, r.size() - 2);
}

}  // namespace uav
