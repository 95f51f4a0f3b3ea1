#pragma once
// The Lagrangian 1-tree bound (Held and Karp) on the cheapest Hamiltonian
// cycle of an undirected graph, with edges that every cycle must hold.
//
// Vertices 0..r-1 (r >= 3); weight(i, j) == weight(j, i) is the edge's cost,
// kNoEdge where there is none. A 1-tree is a spanning tree of the vertices
// 0..r-2 plus two edges at the special vertex r-1; every Hamiltonian cycle is
// one, of degree 2 everywhere. With a penalty pi[v] per vertex, every edge
// (i, j) costing weight + pi[i] + pi[j], every cycle costs the same plus
// 2 sum(pi), so the least 1-tree under the penalties, less 2 sum(pi), bounds
// every cycle from below, whatever pi is. A subgradient ascent moves pi
// towards degree 2 (Polyak's step towards a target) to raise the bound.
//
// Forced edges (each vertex at most two) are in every cycle considered: the
// 1-tree is the least one that holds them all (they are weighted down by an
// offset larger than any difference of weights, then given back). Forced
// edges that no Hamiltonian cycle can hold (a vertex with three, an edge
// forced twice, a cycle through fewer than r vertices) and graphs whose
// edges cannot connect every vertex have no cycle: the bound is then
// kInfeasible.
//
// Weights and penalties are integers, so the bound is exact arithmetic:
// |weight| < 2^40 and r < 2^12 keep every sum inside 64 bits.

#include <climits>
#include <utility>
#include <vector>

#include "utils/matrix.hpp"

namespace uav {

// Whether a circuit through all r vertices can hold every one of these
// edges (each pair taken either way): they close no cycle, or one through
// all r (r of them). A union-find in up; the degrees are the caller's.
bool forced_edges_fit(int r, const std::vector<std::pair<int, int>>& forced, std::vector<int>& up);

class OneTreeAscent {
 public:
  static constexpr long long kNoEdge = LLONG_MAX;
  static constexpr long long kInfeasible = LLONG_MAX;

  // Loads a graph: weight (r x r, symmetric) and the forced edges. Returns
  // false when the forced edges alone show that no cycle exists.
  bool load(const Matrix<long long>& weight, const std::vector<std::pair<int, int>>& forced);

  // The least 1-tree under pi, less 2 sum(pi): a lower bound on every cycle
  // of the loaded graph holding the forced edges (kInfeasible when there is
  // none). degree receives each vertex's degree in that 1-tree.
  long long tree(const std::vector<long long>& pi, std::vector<int>& degree);

  // At most `iterations` 1-trees, from pi on; stops as soon as the bound
  // reaches target (the caller's question: does every cycle cost at least
  // target?) or a 1-tree is a cycle. step_scale (about 1 to 2) scales
  // Polyak's step. Returns the best bound seen, leaves pi at the penalties
  // that gave it.
  long long ascend(std::vector<long long>& pi, long long target, int iterations,
                   double step_scale = 1.0);

  // After tree(pi): for every pair (u, v) with an edge, the least 1-tree
  // under pi that holds that edge as well, less 2 sum(pi) (a lower bound on
  // every cycle of the loaded graph through the forced edges and (u, v));
  // pairs without an edge get kNoEdge. O(r^2).
  void marginals(const std::vector<long long>& pi, Matrix<long long>& out);

  int size() const noexcept { return weight_.rows(); }

  // After tree(pi): the edges of that 1-tree (r of them).
  void edges(std::vector<std::pair<int, int>>& out) const;

 private:
  Matrix<long long> weight_;  // forced edges lowered by kForcedOffset
  long long forced_ = 0;      // number of forced edges
  std::vector<long long> key_;
  std::vector<int> parent_;
  std::vector<char> in_tree_;
  std::vector<int> degree_;
  std::vector<long long> best_pi_;
  // The last 1-tree: its bound, the special vertex's two edges.
  long long last_ = 0;
  int first_ = -1;
  int second_ = -1;
  std::vector<int> order_;  // the tree's vertices in the order Prim added them
  Matrix<long long> path_;  // the dearest tree edge between two vertices
};

}  // namespace uav
