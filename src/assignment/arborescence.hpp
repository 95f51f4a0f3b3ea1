#pragma once
// The minimum spanning arborescence of a dense directed graph.

#include <optional>
#include <vector>

#include "utils/matrix.hpp"

namespace uav {

// The least total weight of a spanning arborescence rooted at root on the
// nodes 0..n-1 of a square table (every other node gets exactly one entering
// arc, and every node is reachable from the root), by Chu and Liu's
// contraction of cycles, O(n^3): weight(u, v) is the arc u -> v's weight, at
// least 0, or negative when there is no such arc (arcs into the root and
// loops are ignored). nullopt when no arborescence exists.
std::optional<long long> min_arborescence(const Matrix<long long>& weight, int root);

// The same for callers that solve one graph after another: the buffers are
// kept, so that nothing is allocated once they have grown to the largest
// graph.
class ArborescenceSolver {
 public:
  std::optional<long long> solve(const Matrix<long long>& weight, int root);

 private:
  bool cheapest_entering(int root);
  int number_cycles(int root);
  void contract(int root, int nodes);

  Matrix<long long> graph_, next_;  // the current (contracted) graph, the next one
  std::vector<long long> in_;       // the cheapest arc into each node; -1 for the root
  std::vector<int> from_;           // where it comes from; -1 for the root
  std::vector<int> id_;             // each node's node in the contracted graph
  std::vector<int> seen_;
};

}  // namespace uav
