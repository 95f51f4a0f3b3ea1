#pragma once
// Machines with an endurance fly their tasks as one or more sorties: the
// first leaves the start, every sortie but the last lands at the base, every
// one but the first leaves the base, the last lands at the end. A sortie
// lasts from leaving the ground to landing (legs and service times included)
// and at most the machine's endurance; between two sorties the machine spends
// its turnaround on the ground. A sortie may hold no task: a ferry flight from
// the start to the base, or from the base to the end.
//
// The data is built once, beside the scenario whose tables hold the other
// legs, and read-only afterwards.

#include <optional>
#include <vector>

#include "scenario/scenario.hpp"

namespace uav {

struct MachineSorties {
  // Seconds: the longest sortie (>= 1) and the time on the ground between two.
  int endurance = 1;
  int turnaround = 0;
  // A base of its own; else the base is the start.
  bool own_base = false;
  // With a base of its own, the legs from the base to every task (its service
  // time included) and from every task to the base, one per task. Empty when
  // the base is the start: the legs are then the start's row and column in
  // the machine's table.
  std::vector<int> from_base;
  std::vector<int> to_base;
  // The ferry flights: start to base (0 when the base is the start) and base
  // to end.
  int start_to_base = 0;
  int base_to_end = 0;

  bool base_is_start() const noexcept { return !own_base; }
};

// One entry per machine: its sorties' data, none for a machine without an
// endurance (one flight of any length). No entry at all when no machine has
// an endurance.
struct FleetSorties {
  std::vector<std::optional<MachineSorties>> machines;

  bool empty() const noexcept { return machines.empty(); }
  const MachineSorties* of(int machine) const noexcept {
    if (machines.empty()) return nullptr;
    const auto& m = machines[static_cast<std::size_t>(machine)];
    return m ? &*m : nullptr;
  }
};

// Machine k's legs to and from its base.
inline int leg_from_base(const Scenario& sc, int k, const MachineSorties& ms, int task) noexcept {
  return ms.base_is_start() ? sc.leg(k, sc.start_node(k), task)
                            : ms.from_base[static_cast<std::size_t>(task)];
}
inline int leg_to_base(const Scenario& sc, int k, const MachineSorties& ms, int task) noexcept {
  return ms.base_is_start() ? sc.leg(k, task, sc.start_node(k))
                            : ms.to_base[static_cast<std::size_t>(task)];
}

// The longest endurance or turnaround a scenario of this many nodes may
// give: a route has at most nodes + 2 sorties (a task each, and two ferry
// flights), so that with every sortie and turnaround within it the route
// stays within 2147483647 seconds.
long long max_sortie_seconds(long long nodes) noexcept;
// The limit and why, for messages.
std::string max_sortie_reason(long long nodes);

// Every machine with the same endurance and turnaround, landing at its start
// between sorties (generated scenarios and TSPLIB instances, whose tables
// hold the legs back to the starts).
FleetSorties uniform_sorties(const Scenario& sc, int endurance, int turnaround);

}  // namespace uav
