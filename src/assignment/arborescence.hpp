#pragma once
// The minimum spanning arborescence of a dense directed graph.

#include <optional>

#include "utils/matrix.hpp"

namespace uav {

// The least total weight of a spanning arborescence rooted at root on the
// nodes 0..n-1 of a square table (every other node gets exactly one entering
// arc, and every node is reachable from the root), by Chu and Liu's
// contraction of cycles, O(n^3): weight(u, v) is the arc u -> v's weight, at
// least 0, or negative when there is no such arc (arcs into the root and
// loops are ignored). nullopt when no arborescence exists.
std::optional<long long> min_arborescence(const Matrix<long long>& weight, int root);

}  // namespace uav
