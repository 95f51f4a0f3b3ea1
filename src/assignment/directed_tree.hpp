#pragma once
// A Lagrangian bound on the cheapest Hamiltonian circuit of a directed graph,
// from 1-trees of its undirected shadow.
//
// Vertices 0..r-1 (r >= 3); arc(a, b) is the cost of the arc a -> b, kNoEdge
// where there is none. A circuit leaves and enters every vertex once. With a
// penalty out[v] on leaving v and in[v] on entering it, every arc a -> b
// costing arc(a, b) + out[a] + in[b], every circuit costs the same plus
// sum(out) + sum(in). Forgetting the direction, an edge {a, b} costs the
// cheaper of its two arcs so weighed; a circuit is a 1-tree of those edges,
// so the least 1-tree (one_tree.hpp), less sum(out) + sum(in), bounds every
// circuit from below, whatever the penalties are. A subgradient ascent moves
// them towards one arc out of and one arc into every vertex, each tree edge
// taken the cheaper way round. With out == in it is the undirected bound on
// the cheaper of each pair of arcs; apart, the penalties can put the
// direction of the legs (a wind, a start far from the end) into the bound.
//
// Forced arcs (each vertex at most one out and one in) are in every circuit
// considered: they are forced edges of the 1-tree, taken their own way.

#include <utility>
#include <vector>

#include "assignment/one_tree.hpp"
#include "utils/matrix.hpp"

namespace uav {

class DirectedTreeAscent {
 public:
  static constexpr long long kNoEdge = OneTreeAscent::kNoEdge;
  static constexpr long long kInfeasible = OneTreeAscent::kInfeasible;

  // Loads the arcs (r x r) and the forced arcs. Returns false when the forced
  // arcs alone show that no circuit exists.
  bool load(const Matrix<long long>& arc, const std::vector<std::pair<int, int>>& forced);

  // The least 1-tree under the penalties, less their sum: a lower bound on
  // every circuit through the forced arcs (kInfeasible when there is none).
  long long bound(const std::vector<long long>& out, const std::vector<long long>& in);

  // At most `iterations` 1-trees from (out, in) on; stops as soon as the
  // bound reaches target or a 1-tree is a circuit. Polyak's step towards the
  // target, scaled by step_scale; when the target is far, towards a tenth of
  // |bound| above the bound. Tied, out[v] and in[v] move as one penalty
  // (from equal values they stay equal: the undirected bound on the cheaper
  // arc of each pair). Returns the best bound seen and leaves the penalties
  // that gave it.
  long long ascend(std::vector<long long>& out, std::vector<long long>& in, long long target,
                   int iterations, double step_scale = 1.0, bool tied = false);

  // After bound(out, in): for every arc a -> b, a lower bound on every
  // circuit through the forced arcs and that arc (the least 1-tree holding
  // its edge, with the arc's own cost in place of the edge's), kNoEdge for no
  // arc. O(r^2).
  void marginals(const std::vector<long long>& out, const std::vector<long long>& in,
                 Matrix<long long>& result);

  int size() const noexcept { return arc_.rows(); }

  // After bound(out, in): the edges of its least 1-tree (r of them).
  void edges(std::vector<std::pair<int, int>>& result) const { tree_.edges(result); }

 private:
  // The least 1-tree under (out, in), each edge weighed inside Prim's loop
  // from the loaded arcs: the same tree, bound and tie-breaking as bound(),
  // without building the weights and loading them. Fills out_degree_ and
  // in_degree_ with each tree edge taken the way it was weighed. Returns the
  // bound, or kInfeasible.
  long long weighed_tree(const std::vector<long long>& out, const std::vector<long long>& in);
  // The undirected weights under the penalties; false when a forced arc has
  // no cost.
  void weigh(const std::vector<long long>& out, const std::vector<long long>& in);
  long long weighed(const std::vector<long long>& out, const std::vector<long long>& in, int a,
                    int b) const {
    return arc_(a, b) == kNoEdge
               ? kNoEdge
               : arc_(a, b) + out[static_cast<std::size_t>(a)] + in[static_cast<std::size_t>(b)];
  }

  Matrix<long long> arc_;
  Matrix<char> forced_arc_;  // 1 on a forced arc a -> b
  // For weighed_tree: ahead(a, b) is the cost of taking edge {a, b} as the
  // arc a -> b (kFar where it cannot be taken so: no arc, or the pair's
  // forced arc goes the other way; a forced arc lowered by the offset that
  // puts it in every 1-tree); back(a, b) = ahead(b, a), so that both ways
  // of an edge are read along row a.
  Matrix<long long> ahead_;
  Matrix<long long> back_;
  bool loaded_ = false;  // whether the forced arcs leave a circuit possible
  // Prim's state in weighed_tree: the key, the tree vertex it comes from and
  // whether the edge goes from that vertex (else into it).
  std::vector<long long> key_;
  std::vector<int> parent_;
  std::vector<char> from_parent_;
  std::vector<int> rest_;  // the vertices not in the tree yet
  std::vector<int> up_;    // load's union-find over the forced arcs
  std::vector<std::pair<int, int>> forced_;
  Matrix<long long> weight_;
  OneTreeAscent tree_;
  std::vector<long long> zero_;
  std::vector<int> degree_;
  std::vector<int> out_degree_;
  std::vector<int> in_degree_;
  std::vector<long long> best_out_;
  std::vector<long long> best_in_;
  long long penalties_ = 0;
};

}  // namespace uav
