/*
 * Prices the insertion of a task into a machine's plan and builds plans by cheapest insertion.
 * best_insertion scans the gaps between neighbouring nodes without checking its arguments, so the
 * functions that call it check machine and nodes first. generate_first_plans draws an allocation
 * and passes it to generate_plans, which fills in the tasks one by one.
 */
#include "insertion/insertion.hpp"

#include <vector>

#include "utils/failure.hpp"

namespace uav {
namespace {

void check_node(const Scenario& sc, int node) {
  if (node < 0 || node >= sc.nb_nodes()) index_out_of_bounds();
}

void check_plan_nodes(const Scenario& sc, const Plan& plan) {
  for (int node : plan) check_node(sc, node);
}

}  // namespace

// With legs a to t of 5, t to b of 7 and a to b of 9, the result is 5 + 7 - 9 = 3. Position 0 and
// position L are refused because the new node would lack a neighbour on one side.
std::int64_t insertion_cost(const Scenario& sc, int m, int t, const Plan& plan, int p) {
  if (m < 0 || m >= sc.nb_machines()) index_out_of_bounds();
  if (p < 1 || p >= static_cast<int>(plan.size())) index_out_of_bounds();
  const int a = plan[static_cast<std::size_t>(p - 1)];
  const int b = plan[static_cast<std::size_t>(p)];
  check_node(sc, a);
  check_node(sc, b);
  check_node(sc, t);
  return std::int64_t{sc.leg(m, a, t)} + sc.leg(m, t, b) - sc.leg(m, a, b);
}

Plan insert_at_position(int e, const Plan& plan, int p) {
  if (p < 0 || p > static_cast<int>(plan.size())) throw GeneralFailure("tl");
  Plan out;
  out.reserve(plan.size() + 1);
  out.insert(out.end(), plan.begin(), plan.begin() + p);
  out.push_back(e);
  out.insert(out.end(), plan.begin() + p, plan.end());
  return out;
}

BestInsertion best_insertion(const Scenario& sc, int t, std::span<const int> plan, int m) noexcept {
  BestInsertion best;
  const int* to_t = nullptr;
  const int* from_t = sc.row(m, t);
  for (std::size_t p = 1; p < plan.size(); ++p) {
    const int a = plan[p - 1];
    const int b = plan[p];
    to_t = sc.row(m, a);
    // Row a holds both legs that leave a. Widening the first term makes the whole sum 64-bit.
    const std::int64_t delta = std::int64_t{to_t[t]} + from_t[b] - to_t[b];
    // The strict comparison keeps the lowest position on a tie.
    if (delta < best.delta) {
      best.delta = delta;
      best.position = static_cast<int>(p);
    }
  }
  return best;
}

Plan insert_at_best_position(const Scenario& sc, int t, const Plan& plan, int m) {
  // Position -1 is outside the range insert_at_position accepts, so a plan this short ends in its
  // "tl" failure.
  if (plan.size() < 2) return insert_at_position(t, plan, -1);
  if (m < 0 || m >= sc.nb_machines()) index_out_of_bounds();
  check_node(sc, t);
  check_plan_nodes(sc, plan);
  return insert_at_position(t, plan, best_insertion(sc, t, plan, m).position);
}

std::int64_t insertion_cost_at_best_position(const Scenario& sc, int t, const Plan& plan, int m) {
  if (plan.size() < 2) return kNoInsertion;
  if (m < 0 || m >= sc.nb_machines()) index_out_of_bounds();
  check_node(sc, t);
  check_plan_nodes(sc, plan);
  return best_insertion(sc, t, plan, m).delta;
}

Plans generate_plans(const Scenario& sc, std::span<const int> alloc) {
  const int nm = sc.nb_machines();
  Plans plans(static_cast<std::size_t>(nm));
  for (int m = 0; m < nm; ++m)
    plans[static_cast<std::size_t>(m)] = {sc.start_node(m), sc.end_node(m)};
  // Each machine's tasks, highest index first.
  std::vector<std::vector<int>> lists(static_cast<std::size_t>(nm));
  // For alloc {1, 0, 1}, machine 1 gets the list {0, 2}; read backwards below, task 2 goes in
  // before task 0.
  for (std::size_t t = 0; t < alloc.size(); ++t) {
    const int m = alloc[t];
    if (m < 0 || m >= nm) index_out_of_bounds();
    lists[static_cast<std::size_t>(m)].push_back(static_cast<int>(t));
  }
  for (int m = 0; m < nm; ++m) {
    auto& plan = plans[static_cast<std::size_t>(m)];
    const auto& tasks = lists[static_cast<std::size_t>(m)];
    plan.reserve(tasks.size() + 2);
    for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) {
      check_node(sc, *it);
      // The plan already holds start and end, so a position of at least 1 is found and the task
      // lands between them.
      const int p = best_insertion(sc, *it, plan, m).position;
      plan.insert(plan.begin() + p, *it);
    }
  }
  return plans;
}

Plans generate_first_plans(const Scenario& sc, Capacities& caps, Rng& rng) {
  const std::vector<int> alloc = generate_random_alloc(sc, caps, rng);
  return generate_plans(sc, alloc);
}

}  // namespace uav
