#pragma once
// Routes as node sequences.

#include <vector>

namespace uav {

// A machine's route: start node, its tasks in visiting order, end node.
using Plan = std::vector<int>;
// One plan per machine, indexed by machine.
using Plans = std::vector<Plan>;

}  // namespace uav
