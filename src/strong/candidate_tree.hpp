#pragma once
// Least 1-trees under node penalties for the Held-Karp part of the lower
// bound (held_karp.hpp), on the tour graph (tour_graph.hpp): a least
// spanning tree of every node but task 0 (node 0) that holds every join,
// plus node 0's two cheapest edges.
//
// DenseTree looks at every edge (O(N^2) per tree): its value is the
// Lagrangian bound itself. CandidateTree looks only at a few edges per node
// (each node's nearest ones, the joins and whatever edges are added later),
// in O(E log N): its tree is a spanning tree of the whole graph, so its value
// is never below the dense one at the same penalties and is not a bound by
// itself. The ascent steps on candidate trees and keeps the dense value at
// the penalties it reaches.

#include <cstddef>
#include <optional>
#include <vector>

#include "strong/tour_graph.hpp"

namespace uav::strong {

// The key of a join in a spanning tree: taken before any edge.
inline constexpr long long kJoinKey = -(1LL << 60);

class DenseTree {
 public:
  explicit DenseTree(const TourGraph& g);

  // The tree's cost minus twice the penalties, a bound on every tour's cost;
  // fills excess with each node's degree minus 2. nullopt when the tree
  // needs an edge that does not exist.
  std::optional<long long> solve(const std::vector<long long>& pi, std::vector<int>& excess);

  // The last tree's edges but node 0's: (parent(v), v) for every v that has one.
  const std::vector<int>& parents() const noexcept { return parent_; }

 private:
  std::optional<long long> spanning_tree(const std::vector<long long>& pi,
                                         std::vector<int>& excess);

  const TourGraph& g_;
  std::size_t size_;
  std::vector<long long> key_;
  std::vector<int> parent_;
  std::vector<std::size_t> left_;
};

class CandidateTree {
 public:
  // Every node's `per_node` cheapest edges to nodes other than node 0, both
  // ways (an edge chosen by either end), and every join.
  CandidateTree(const TourGraph& g, int per_node);

  // Adds the edges of a dense tree that are not candidates yet; the number added.
  int add_tree(const DenseTree& tree);

  // As DenseTree::solve on the candidate edges only (node 0's two edges are
  // still the cheapest of all): never below the dense value at the same
  // penalties. nullopt when the candidates do not span the nodes.
  std::optional<long long> solve(const std::vector<long long>& pi, std::vector<int>& excess);

  std::size_t edges() const noexcept { return target_.size() / 2; }

 private:
  struct Entry {
    long long key;
    int node;
    bool operator>(const Entry& o) const noexcept { return key > o.key; }
  };
  void add(int u, int v);
  void rebuild();

  const TourGraph& g_;
  std::size_t size_;
  // Candidate edges as a flat adjacency (both directions), rebuilt from
  // `pairs_` when edges are added.
  std::vector<std::pair<int, int>> pairs_;
  std::vector<std::size_t> first_;  // per node, its first entry in target_; size_ + 1 of them
  std::vector<int> target_;
  std::vector<long long> cost_;
  std::vector<long long> key_;
  std::vector<int> parent_;
  std::vector<long long> parent_cost_;  // of the edge to the parent (a join's is 0)
  std::vector<char> in_tree_;
  std::vector<Entry> heap_;
};

// Node 0's two cheapest edges under the penalties, over every node, added to
// excess; nullopt when it has fewer than two edges.
std::optional<long long> node0_edges(const TourGraph& g, const std::vector<long long>& pi,
                                     std::vector<int>& excess);

}  // namespace uav::strong
