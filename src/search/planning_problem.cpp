/*
 * Supplies the steps that the anytime loop repeats on plannings: a random start, the removal of a
 * few random tasks, and the enumeration of the repaired plannings. Shaking edits a copy, so the
 * current planning stays intact; local_search then reinserts the removed tasks depth first, one
 * task per recursion level. All draws come from one shared generator, so their number and order
 * shape the whole run.
 */
#include "search/planning_problem.hpp"

#include <algorithm>
#include <functional>

#include "insertion/insertion.hpp"
#include "utils/cpu_time.hpp"
#include "utils/failure.hpp"
#include "utils/utils.hpp"

namespace uav {

CostVector cost_vector(const Scenario& sc, const Planning& planning) {
  return route_durations(sc, planning.plans);
}

void Reporter::report(const Scenario& sc, const Planning& planning) const {
  const double elapsed = cpu_time() - start_time;
  print_report_line(out, elapsed, cost_vector(sc, planning));
  if (draw) draw(planning.plans);
}

// n must not exceed the pool's size, or a draw would be made from an empty pool. With pool {0, 1,
// 2, 3} and draws 1 and 1, it takes 1, then 2 from {0, 2, 3}, and returns {2, 1}.
std::vector<int> choose_in_pool(std::vector<int> pool, int n, Rng& rng) {
  std::vector<int> drawn;
  for (; n > 0; --n) {
    const int i = rng.int_below(static_cast<int>(pool.size()));
    drawn.push_back(pool[static_cast<std::size_t>(i)]);
    pool.erase(pool.begin() + i);
  }
  std::reverse(drawn.begin(), drawn.end());
  return drawn;
}

Planning random_planning(const Scenario& sc, Rng& rng) {
  Capacities caps{sc.kind0_capacity(), sc.second_capacity()};
  std::vector<int> alloc = generate_random_alloc(sc, caps, rng);
  Plans plans = generate_plans(sc, alloc);
  return Planning{std::move(alloc), std::move(caps), std::move(plans)};
}

Perturbation remove_random_tasks(const Scenario& sc, const Planning& planning, Rng& rng) {
  Planning s = planning_copy(planning);
  std::vector<int> pool(static_cast<std::size_t>(sc.nb_tasks()));
  for (int t = 0; t < sc.nb_tasks(); ++t) pool[static_cast<std::size_t>(t)] = t;
  const int n = std::min(sc.nb_tasks(), 3 + rng.int_below(4));
  std::vector<int> removed = choose_in_pool(std::move(pool), n, rng);
  for (int t : removed) remove_task_from_plan(sc, t, s);
  return Perturbation{std::move(removed), std::move(s)};
}

Planning PlanningProblem::init() {
  return random_planning(sc_, rng_);
}

Perturbation PlanningProblem::shaking(const Planning& planning, int /*k*/) {
  return remove_random_tasks(sc_, planning, rng_);
}

std::vector<Planning> PlanningProblem::local_search(const Perturbation& perturbation) {
  std::vector<Planning> leaves;
  search(perturbation.removed, perturbation.partial, leaves);
  // Leaves are produced in increasing lexicographic order of machine choices
  // and each goes to the front of the list.
  std::reverse(leaves.begin(), leaves.end());
  candidates_ += static_cast<long>(leaves.size());
  return leaves;
}

// A task with no available machine ends its branch without a leaf, so the list may come back
// empty.
void PlanningProblem::search(std::span<const int> tasks, const Planning& s,
                             std::vector<Planning>& leaves) const {
  if (tasks.empty()) {
    leaves.push_back(s);
    return;
  }
  const int t = tasks.front();
  for (int m : available_machine_for_task(sc_, t, s.capacities)) {
    // Working on a fresh copy keeps s unchanged for the next machine, including the capacity spent
    // here.
    Planning s2 = planning_copy(s);
    if (sc_.is_kind0(t)) s2.capacities.first[static_cast<std::size_t>(m)] -= 1;
    s2.alloc[static_cast<std::size_t>(t)] = m;
    Plan& plan = s2.plans[static_cast<std::size_t>(m)];
    plan = insert_at_best_position(sc_, t, plan, m);
    search(tasks.subspan(1), s2, leaves);
  }
}

}  // namespace uav
