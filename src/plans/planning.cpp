/*
 * Evaluates and edits plannings. Route durations go through plan_cost, which checks the machine
 * and the nodes before the unchecked route_duration reads the cost table. Allocation and removal
 * keep the kind-0 capacity in step: generate_random_alloc charges a machine for each kind-0 task
 * it gives it, and remove_task_from_plan returns that charge when it takes the task out.
 */
#include "plans/planning.hpp"

#include <algorithm>
#include <cinttypes>

#include "plans/leximin.hpp"
#include "utils/failure.hpp"
#include "utils/utils.hpp"

namespace uav {

std::int64_t plan_cost(const Scenario& sc, const Plans& plans, int m) {
  const Plan& r = at(plans, m);
  // plans may hold more entries than the scenario has machines, so m is checked against both.
  if (m >= sc.nb_machines()) index_out_of_bounds();
  for (int node : r)
    if (node < 0 || node >= sc.nb_nodes()) index_out_of_bounds();
  return route_duration(sc, m, r);
}

std::vector<std::int64_t> route_durations(const Scenario& sc, const Plans& plans) {
  if (plans.size() != static_cast<std::size_t>(sc.nb_machines())) index_out_of_bounds();
  std::vector<std::int64_t> d(plans.size());
  for (std::size_t m = 0; m < d.size(); ++m) d[m] = plan_cost(sc, plans, static_cast<int>(m));
  return d;
}

std::int64_t cost(const Scenario& sc, const Planning& planning) {
  std::vector<std::int64_t> d(planning.plans.size());
  for (std::size_t m = 0; m < d.size(); ++m)
    d[m] = plan_cost(sc, planning.plans, static_cast<int>(m));
  return longest(d);
}

std::int64_t cost_of_task(const Scenario& sc, int t, const Plan& plan, int m) {
  const int p = position_in_array<int>(t, plan);
  const int prev = at(plan, p - 1);
  const int next = at(plan, p + 1);
  // Widening the first term makes the whole sum 64-bit. With legs of 7 and 5 around t and 4 for
  // going direct, the saving is 8.
  return std::int64_t{sc.cost_matrices(m, prev, t)} + sc.cost_matrices(m, t, next) -
         sc.cost_matrices(m, prev, next);
}

std::vector<std::int64_t> cost_of_all_tasks(const Scenario& sc, std::span<const int> alloc,
                                            const Plans& plans) {
  std::vector<std::int64_t> out(alloc.size());
  for (std::size_t t = 0; t < alloc.size(); ++t)
    out[t] = cost_of_task(sc, static_cast<int>(t), at(plans, alloc[t]), alloc[t]);
  return out;
}

std::vector<int> available_machine_for_task(const Scenario& sc, int t, const Capacities& caps) {
  const bool kind0 = at(sc.task_kind(), t) == 0;
  std::vector<int> out;
  out.reserve(static_cast<std::size_t>(sc.nb_machines()));
  for (int m = 0; m < sc.nb_machines(); ++m)
    if (!kind0 || at(caps.first, m) > 0) out.push_back(m);
  return out;
}

int select_from_list(std::span<const int> list, Rng& rng) {
  return random_in_list<int>(list, rng);
}

std::vector<int> generate_random_alloc(const Scenario& sc, Capacities& caps, Rng& rng) {
  std::vector<int> alloc(static_cast<std::size_t>(sc.nb_tasks()));
  for (int t = 0; t < sc.nb_tasks(); ++t) {
    // Computed afresh for each task because earlier picks lower caps.first: with a single unit
    // left in the fleet, a second kind-0 task finds an empty list and the draw fails.
    const std::vector<int> ms = available_machine_for_task(sc, t, caps);
    const int m = select_from_list(ms, rng);
    if (sc.is_kind0(t)) at(caps.first, m) -= 1;
    alloc[static_cast<std::size_t>(t)] = m;
  }
  return alloc;
}

void remove_task_from_plan(const Scenario& sc, int t, Planning& planning) {
  const int m = at(planning.alloc, t);
  const bool kind0 = at(sc.task_kind(), t) == 0;
  Plan& plan = at(planning.plans, m);  // m = -1 (already removed) fails here
  if (kind0) at(planning.capacities.first, m) += 1;
  // std::remove only moves the kept nodes forward, in their visiting order; erase then cuts off
  // the leftover tail.
  plan.erase(std::remove(plan.begin(), plan.end(), t), plan.end());
  planning.alloc[static_cast<std::size_t>(t)] = -1;
}

void print_solution(const Scenario& sc, const Plans& plans, std::FILE* out) {
  std::vector<std::int64_t> d(plans.size());
  // All durations are computed before the first is printed, so a bad plan fails without leaving
  // part of a line.
  for (std::size_t m = 0; m < d.size(); ++m) d[m] = plan_cost(sc, plans, static_cast<int>(m));
  for (const std::int64_t v : d) std::fprintf(out, "%6" PRId64 "\t ", v);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace uav
