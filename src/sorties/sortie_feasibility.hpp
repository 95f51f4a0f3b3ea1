#pragma once
// What no sortie can fly, found before any search: a task that no machine
// allowed to take it can fly within its endurance (from its start or base, to
// its base or end, service time included, with the ferry flights this needs),
// or a machine that cannot even fly from its start to its end.

#include <functional>
#include <optional>
#include <string>

#include "scenario/scenario.hpp"
#include "sorties/sortie_data.hpp"

namespace uav {

// The least endurance with which machine k could fly task alone, or its
// route without tasks (task: none): the longest sortie of the best way.
long long needed_endurance(const Scenario& sc, int k, const MachineSorties& ms,
                           std::optional<int> task);

// True when machine k may take task t by the kinds and capacities.
bool may_take_task(const Scenario& sc, int k, int t) noexcept;

struct SortieRefusal {
  // The task refused, or none when a machine is.
  std::optional<int> task;
  // The task's best machine (least shortfall), or the machine refused.
  int machine = 0;
  long long needed = 0;
  int endurance = 0;
  // The machine refused lands at a base of its own between sorties.
  bool own_base = false;
};

// The first machine, then the first task, that cannot be flown; none when
// every one can.
std::optional<SortieRefusal> find_sortie_refusal(const Scenario& sc, const FleetSorties& fleet);

// The reason, naming tasks and machines as the caller does.
std::string describe(const SortieRefusal& refusal, const std::function<std::string(int)>& task_name,
                     const std::function<std::string(int)>& machine_name);

}  // namespace uav
