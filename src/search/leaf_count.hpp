#pragma once
// How many repaired plannings a part of the repair tree holds, as the
// reference list would hold them.

#include <span>

#include "scenario/scenario.hpp"

namespace uav {

// The ways to place the removed tasks `tasks`, each on one of the scenario's
// machines, a kind-0 task only on a machine with kind-0 capacity left (caps:
// per machine, taken by every kind-0 task placed on it).
long count_leaves(const Scenario& sc, std::span<const int> tasks, std::span<const int> caps);

}  // namespace uav
