/*
 * Computes penalised least 1-trees in two ways that end in the same steps. A solve sets excess to
 * -2 for every node, grows a spanning tree from node 1 that leaves node 0 out, lets node0_edges
 * attach node 0, and has penalised_total take the penalties off again. Each edge taken raises
 * excess at both its ends, so the solve leaves the degrees less 2 there. DenseTree scans the cost
 * rows directly, while CandidateTree works on its own copy of chosen edges, which rebuild lays out
 * and add_tree can extend from the last dense tree.
 */
#include "strong/candidate_tree.hpp"

#include <algorithm>
#include <functional>
#include <limits>

namespace uav::strong {

// One pass keeps the two least penalised costs. With 9, 4 and 7 for nodes 1, 2 and 3, the 4 pushes
// the 9 down to second, then the 7 replaces it, and 11 is returned. It adds to excess, so the
// caller must have reset it first.
std::optional<long long> node0_edges(const TourGraph& g, const std::vector<long long>& pi,
                                     std::vector<int>& excess) {
  long long first = std::numeric_limits<long long>::max(), second = first;
  std::size_t a = 0, b = 0;
  const auto size = static_cast<std::size_t>(g.nodes);
  const long long* row = g.cost.row(0).data();
  for (std::size_t v = 1; v < size; ++v) {
    const long long c = row[v];
    if (c >= kNoEdge) continue;
    const long long d = c + pi[0] + pi[v];
    if (d < first) {
      second = first;
      b = a;
      first = d;
      a = v;
    } else if (d < second) {
      second = d;
      b = v;
    }
  }
  // Node 0 is not scanned, so b stays 0 exactly when fewer than two edges were found.
  if (b == 0) return std::nullopt;
  excess[0] += 2;
  ++excess[a];
  ++excess[b];
  return first + second;
}

namespace {

// An edge's penalised cost holds the penalties of both its ends, so a node of degree d counts its
// penalty d times. Taking it off twice leaves (d - 2) times the penalty, which is zero for every
// node of a tour.
long long penalised_total(long long tree, long long ends, const std::vector<long long>& pi) {
  long long total = tree + ends;
  for (long long x : pi) total -= 2 * x;
  return total;
}

}  // namespace

DenseTree::DenseTree(const TourGraph& g)
    : g_(g), size_(static_cast<std::size_t>(g.nodes)), key_(size_), parent_(size_), left_(size_) {}

// On nullopt excess may be only partly filled, so it must not be used as a subgradient then.
std::optional<long long> DenseTree::solve(const std::vector<long long>& pi,
                                          std::vector<int>& excess) {
  std::fill(excess.begin(), excess.end(), -2);
  const std::optional<long long> tree = spanning_tree(pi, excess);
  if (!tree) return std::nullopt;
  const std::optional<long long> ends = node0_edges(g_, pi, excess);
  if (!ends) return std::nullopt;
  return penalised_total(*tree, *ends, pi);
}

// Prim's method from node 1 over every node but node 0, the nodes still out
// of the tree kept compact.
std::optional<long long> DenseTree::spanning_tree(const std::vector<long long>& pi,
                                                  std::vector<int>& excess) {
  long long total = 0;
  std::size_t nb_left = 0;
  parent_[0] = -1;
  for (std::size_t v = 1; v < size_; ++v) {
    left_[nb_left++] = v;
    key_[v] = std::numeric_limits<long long>::max();
    parent_[v] = -1;
  }
  // Every other key starts at the maximum, so node 1 is picked first; it is the one node that may
  // be picked without a parent.
  key_[1] = 0;
  while (nb_left > 0) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < nb_left; ++i)
      if (key_[left_[i]] < key_[left_[best]]) best = i;
    const std::size_t u = left_[best];
    left_[best] = left_[--nb_left];
    const int p = parent_[u];
    if (p >= 0) {
      const auto pp = static_cast<std::size_t>(p);
      // The key only decides the order of picking. The total takes the real cost, which is 0 for a
      // join, and never kJoinKey.
      const long long c = g_.joined[u] == p ? 0 : g_.cost(p, static_cast<int>(u));
      // Missing edges are not filtered when keys are lowered below; one is refused only here, once
      // it is picked.
      if (c >= kNoEdge) return std::nullopt;
      total += c + pi[u] + pi[pp];
      ++excess[u];
      ++excess[pp];
    } else if (u != 1) {
      return std::nullopt;
    }
    const long long* row = g_.cost.row(static_cast<int>(u)).data();
    const long long pu = pi[u];
    const int partner = g_.joined[u];
    for (std::size_t i = 0; i < nb_left; ++i) {
      const std::size_t v = left_[i];
      const long long d = static_cast<int>(v) == partner ? kJoinKey : row[v] + pu + pi[v];
      if (d < key_[v]) {
        key_[v] = d;
        parent_[v] = static_cast<int>(u);
      }
    }
  }
  return total;
}

CandidateTree::CandidateTree(const TourGraph& g, int per_node)
    : g_(g),
      size_(static_cast<std::size_t>(g.nodes)),
      key_(size_),
      parent_(size_),
      parent_cost_(size_),
      in_tree_(size_) {
  std::vector<std::pair<long long, int>> near;
  near.reserve(size_);
  for (std::size_t u = 1; u < size_; ++u) {
    near.clear();
    const long long* row = g.cost.row(static_cast<int>(u)).data();
    for (std::size_t v = 1; v < size_; ++v)
      if (v != u && row[v] < kNoEdge) near.emplace_back(row[v], static_cast<int>(v));
    const std::size_t keep = std::min(near.size(), static_cast<std::size_t>(per_node));
    // Only the `keep` smallest are wanted, in no order, so a full sort is not needed. Costs are
    // compared without penalties, and equal costs by node number. When keep is the whole list, the
    // call changes nothing.
    std::nth_element(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(keep), near.end());
    for (std::size_t q = 0; q < keep; ++q) add(static_cast<int>(u), near[q].second);
    if (g.joined[u] >= 0) add(static_cast<int>(u), g.joined[u]);
  }
  rebuild();
}

// The smaller node goes first, so an edge chosen from both ends gives equal pairs, which rebuild
// merges.
void CandidateTree::add(int u, int v) {
  pairs_.emplace_back(std::min(u, v), std::max(u, v));
}

int CandidateTree::add_tree(const DenseTree& tree) {
  const std::size_t before = edges();
  const std::vector<int>& parent = tree.parents();
  for (std::size_t v = 1; v < size_; ++v)
    if (parent[v] >= 0) add(parent[v], static_cast<int>(v));
  rebuild();
  return static_cast<int>(edges() - before);
}

// Counts each node's entries one slot ahead, then sums them into offsets. With 4 nodes and pairs
// (1,2) and (1,3), first_ becomes 0, 0, 2, 3, 4: node 1 owns entries 0 and 1, node 2 entry 2, node
// 3 entry 3.
void CandidateTree::rebuild() {
  std::sort(pairs_.begin(), pairs_.end());
  pairs_.erase(std::unique(pairs_.begin(), pairs_.end()), pairs_.end());
  first_.assign(size_ + 1, 0);
  for (const auto& [u, v] : pairs_) {
    ++first_[static_cast<std::size_t>(u) + 1];
    ++first_[static_cast<std::size_t>(v) + 1];
  }
  for (std::size_t v = 0; v < size_; ++v) first_[v + 1] += first_[v];
  target_.assign(2 * pairs_.size(), 0);
  cost_.assign(2 * pairs_.size(), 0);
  std::vector<std::size_t> next(first_.begin(), first_.end() - 1);
  const auto put = [&](int from, int to) {
    const std::size_t at = next[static_cast<std::size_t>(from)]++;
    target_[at] = to;
    // A join costs nothing: every circuit holds it.
    cost_[at] = g_.joined[static_cast<std::size_t>(from)] == to ? 0 : g_.cost(from, to);
  };
  for (const auto& [u, v] : pairs_) {
    put(u, v);
    put(v, u);
  }
}

// Prim's method from node 1 with a binary heap of (key, node), stale entries
// skipped when they come out.
std::optional<long long> CandidateTree::solve(const std::vector<long long>& pi,
                                              std::vector<int>& excess) {
  std::fill(excess.begin(), excess.end(), -2);
  // parent_ and parent_cost_ need no reset: apart from node 1, a node enters the heap only when
  // both have just been set.
  std::fill(key_.begin(), key_.end(), std::numeric_limits<long long>::max());
  std::fill(in_tree_.begin(), in_tree_.end(), 0);
  heap_.clear();
  key_[1] = 0;
  parent_[1] = -1;
  heap_.push_back({0, 1});
  long long total = 0;
  std::size_t reached = 0;
  // The standard heap functions keep the largest entry on top, so the reversed comparison brings
  // out the least key.
  const auto later = std::greater<>();
  while (!heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end(), later);
    const Entry e = heap_.back();
    heap_.pop_back();
    const auto u = static_cast<std::size_t>(e.node);
    // Lowering a key pushes a second entry instead of changing the first, so entries with an
    // outdated key are dropped here.
    if (in_tree_[u] || e.key != key_[u]) continue;
    in_tree_[u] = 1;
    ++reached;
    const int p = parent_[u];
    if (p >= 0) {
      const auto pp = static_cast<std::size_t>(p);
      total += parent_cost_[u] + pi[u] + pi[pp];
      ++excess[u];
      ++excess[pp];
    }
    const long long pu = pi[u];
    const int partner = g_.joined[u];
    for (std::size_t a = first_[u]; a < first_[u + 1]; ++a) {
      const int v = target_[a];
      const auto vv = static_cast<std::size_t>(v);
      if (in_tree_[vv]) continue;
      const long long d = v == partner ? kJoinKey : cost_[a] + pu + pi[vv];
      if (d < key_[vv]) {
        key_[vv] = d;
        parent_[vv] = e.node;
        parent_cost_[vv] = cost_[a];
        heap_.push_back({d, v});
        std::push_heap(heap_.begin(), heap_.end(), later);
      }
    }
  }
  // Node 0 is never part of this tree, hence the 1 added.
  if (reached + 1 != size_) return std::nullopt;
  const std::optional<long long> ends = node0_edges(g_, pi, excess);
  if (!ends) return std::nullopt;
  return penalised_total(total, *ends, pi);
}

}  // namespace uav::strong
