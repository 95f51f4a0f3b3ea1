#include "run/solution.hpp"

#include <utility>

#include "plans/planning.hpp"
#include "utils/failure.hpp"

namespace uav {

Solution::Solution(const Scenario& sc, Plans routes) : routes_(std::move(routes)) {
  if (routes_.size() != static_cast<std::size_t>(sc.nb_machines())) index_out_of_bounds();
  durations_.resize(routes_.size());
  for (std::size_t k = 0; k < routes_.size(); ++k)
    durations_[k] = plan_cost(sc, routes_, static_cast<int>(k));
}

std::span<const int> Solution::tasks(int k) const {
  const Plan& r = route(k);
  if (r.size() < 2) return {};
  return std::span<const int>(r).subspan(1, r.size() - 2);
}

}  // namespace uav
