#pragma once
// The memory the constraint model of a scenario needs, checked before the
// model is built, so that a scenario too large for this process fails at once
// with Out_of_memory instead of growing until it is killed.

#include <cstdint>

namespace uav {

// A lower estimate of the bytes the model and its search need for nb_nodes
// nodes and nb_machines machines: per pair of nodes, the leg row and the
// machine-indexed leg table of each node's element constraints (shared by
// every copy of the space), and the views of the element constraints over the
// arrival, machine and position variables, in the root space and in the
// first copy the search makes.
std::uint64_t model_bytes(long long nb_nodes, long long nb_machines) noexcept;

// Throws OutOfMemory when model_bytes exceeds usable (in bytes).
void check_model_size(long long nb_nodes, long long nb_machines, std::uint64_t usable);

}  // namespace uav
