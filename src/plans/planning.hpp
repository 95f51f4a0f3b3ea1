#pragma once
// Plannings: which machine does each task, in which order, and how much
// kind-0 capacity each machine has left.
//
// Invariants of every planning the search keeps:
//  1. plans has one plan per machine, from its start node to its end node;
//  2. a task t with alloc[t] = m >= 0 occurs exactly once in plans[m], strictly
//     inside, and in no other plan;
//  3. capacities.first[m] = starting value - kind-0 tasks allocated to m (>= 0);
//  4. alloc[t] = -1 only for a removed task, which is in no plan.

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "plans/plan.hpp"
#include "scenario/scenario.hpp"
#include "utils/rng.hpp"

namespace uav {

struct Capacities {
  std::vector<int> first;   // kind-0 tasks each machine may still take
  std::vector<int> second;  // copy of the scenario's second capacity; never consulted
  friend bool operator==(const Capacities&, const Capacities&) = default;
};

struct Planning {
  std::vector<int> alloc;
  Capacities capacities;
  Plans plans;
  friend bool operator==(const Planning&, const Planning&) = default;
};

// Route duration of plans[m] (0 for a plan of fewer than 2 nodes). Fails with
// "index out of bounds" for a bad machine or node.
std::int64_t plan_cost(const Scenario& sc, const Plans& plans, int m);

// Machine m's route duration without checks, for plans known to be valid: a
// sum of int legs in 64 bits, exact for any number of them.
inline std::int64_t route_duration(const Scenario& sc, int m, std::span<const int> plan) noexcept {
  if (plan.size() < 2) return 0;
  const int* const table = sc.row(m, 0);
  const auto n = static_cast<std::size_t>(sc.nb_nodes());
  std::int64_t sum = 0;
  for (std::size_t i = 1; i < plan.size(); ++i)
    sum += table[static_cast<std::size_t>(plan[i - 1]) * n + static_cast<std::size_t>(plan[i])];
  return sum;
}

// The route duration of every plan, in machine order: the one evaluation of
// a planning's durations (route_duration, leg by leg from machine k's table).
// Fails with "index out of bounds" unless there is one plan per machine of sc
// and every node is one of sc's.
std::vector<std::int64_t> route_durations(const Scenario& sc, const Plans& plans);

// Largest route duration; "index out of bounds" for a planning without machines.
std::int64_t cost(const Scenario& sc, const Planning& planning);

// Time saved on machine m's route by leaving task t out of plan.
std::int64_t cost_of_task(const Scenario& sc, int t, const Plan& plan, int m);

// cost_of_task for every task of the allocation.
std::vector<std::int64_t> cost_of_all_tasks(const Scenario& sc, std::span<const int> alloc,
                                            const Plans& plans);

// The machines that may take task t, ascending: all of them, or for a kind-0
// task those with kind-0 capacity left.
std::vector<int> available_machine_for_task(const Scenario& sc, int t, const Capacities& caps);

// One element drawn uniformly (one draw); "Random.int" for an empty list.
int select_from_list(std::span<const int> list, Rng& rng);

// A random allocation, one draw per task in task order; charges caps.first.
std::vector<int> generate_random_alloc(const Scenario& sc, Capacities& caps, Rng& rng);

// Takes task t out of its plan, gives back its kind-0 capacity, marks it -1.
// "index out of bounds" for a bad or already removed task, before any change.
void remove_task_from_plan(const Scenario& sc, int t, Planning& planning);

// A deep copy: no array is shared with the source.
inline Planning planning_copy(const Planning& p) {
  return p;
}

// Prints every route duration right-aligned in 6 characters (wider when it
// needs more) followed by "\t ", then a newline, and flushes.
void print_solution(const Scenario& sc, const Plans& plans, std::FILE* out = stdout);

}  // namespace uav
