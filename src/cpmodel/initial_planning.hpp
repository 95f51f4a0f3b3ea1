#pragma once
// A planning handed to the model to start from: its check against the
// model's problem, and its form in the model's variables.

#include <vector>

#include "cpmodel/model.hpp"
#include "plans/plan.hpp"

namespace uav {

// Throws Invalid_argument naming the fault unless plans is a planning of the
// model's problem: one route per machine from its start node to its end
// node, every task once, the capacities kept, and every route of a machine
// with an endurance flown in sorties within it.
void check_planning(const ModelData& d, const Plans& plans);

// The successor of every node in the model's numbering: along each route,
// and from machine k's end node to machine k + 1's start node (the last
// machine's to the first's), so that the successors form one circuit.
std::vector<int> successors_of(const ModelData& d, const Plans& plans);

}  // namespace uav
