#include "run/solution.hpp"

#include <utility>

#include "plans/planning.hpp"
#include "utils/failure.hpp"

namespace uav {

Solution::Solution(const Scenario& sc, Plans routes)
    : routes_(std::move(routes)), durations_(route_durations(sc, routes_)) {}

std::span<const int> Solution::tasks(int k) const {
  const Plan& r = route(k);
  if (r.size() < 2) return {};
  return std::span<const int>(r).subspan(1, r.size() - 2);
}

}  // namespace uav
