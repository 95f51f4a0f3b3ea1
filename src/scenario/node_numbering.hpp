#pragma once
// How a scenario numbers its nodes, for every table, route and solver:
//   task t                     -> node t
//   start node of machine k    -> nb_tasks + k
//   end node of machine k      -> nb_tasks + nb_machines + k
// N = nb_tasks + 2 nb_machines nodes in all.

namespace uav {

struct NodeNumbering {
  int nb_tasks = 0;
  int nb_machines = 0;

  constexpr int size() const noexcept { return nb_tasks + 2 * nb_machines; }
  constexpr int start(int machine) const noexcept { return nb_tasks + machine; }
  constexpr int end(int machine) const noexcept { return nb_tasks + nb_machines + machine; }
  constexpr bool is_task(int node) const noexcept { return node < nb_tasks; }
  constexpr bool is_start(int node) const noexcept { return !is_task(node) && !is_end(node); }
  constexpr bool is_end(int node) const noexcept { return node >= end(0); }
  // The machine of a start or an end node.
  constexpr int machine_of(int node) const noexcept {
    return is_end(node) ? node - end(0) : node - start(0);
  }
};

}  // namespace uav
