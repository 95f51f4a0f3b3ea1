#include "assignment/arborescence.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>

namespace uav {

// False when a node but the root has no entering arc.
bool ArborescenceSolver::cheapest_entering(int root) {
  const int n = graph_.rows();
  in_.assign(static_cast<std::size_t>(n), -1);
  from_.assign(static_cast<std::size_t>(n), -1);
  for (int v = 0; v < n; ++v) {
    if (v == root) continue;
    long long& best = in_[static_cast<std::size_t>(v)];
    for (int u = 0; u < n; ++u) {
      const long long c = graph_(u, v);
      if (u != v && c >= 0 && (best < 0 || c < best)) {
        best = c;
        from_[static_cast<std::size_t>(v)] = u;
      }
    }
    if (best < 0) return false;
  }
  return true;
}

// Numbers the cycles that the entering arcs form from 0, then every other
// node after them: the nodes of the contracted graph. Returns the number of
// cycles.
int ArborescenceSolver::number_cycles(int root) {
  const auto n = from_.size();
  const auto at = [](std::vector<int>& v, int i) -> int& { return v[static_cast<std::size_t>(i)]; };
  id_.assign(n, -1);
  seen_.assign(n, -1);
  int cycles = 0;
  for (int v = 0; v < static_cast<int>(n); ++v) {
    if (v == root) continue;
    int x = v;
    while (x != root && at(seen_, x) != v && at(id_, x) < 0) {
      at(seen_, x) = v;
      x = at(from_, x);
    }
    if (x != root && at(id_, x) < 0 && at(seen_, x) == v) {
      for (int y = at(from_, x); y != x; y = at(from_, y)) at(id_, y) = cycles;
      at(id_, x) = cycles++;
    }
  }
  int next = cycles;
  for (int& x : id_)
    if (x < 0) x = next++;
  return cycles;
}

// The graph with each cycle one node: an arc into a node costs what it saves
// over the node's own entering arc.
void ArborescenceSolver::contract(int root, int nodes) {
  next_.assign(nodes, nodes, -1);
  const int n = graph_.rows();
  for (int u = 0; u < n; ++u)
    for (int v = 0; v < n; ++v) {
      const long long c = graph_(u, v);
      const int a = id_[static_cast<std::size_t>(u)], b = id_[static_cast<std::size_t>(v)];
      if (c < 0 || a == b || v == root) continue;
      const long long reduced = c - in_[static_cast<std::size_t>(v)];
      long long& e = next_(a, b);
      if (e < 0 || reduced < e) e = reduced;
    }
  std::swap(graph_, next_);
}

std::optional<long long> ArborescenceSolver::solve(const Matrix<long long>& weight, int root) {
  assert(weight.rows() == weight.cols() && root >= 0 && root < weight.rows());
  graph_ = weight;
  long long total = 0;
  for (;;) {
    if (!cheapest_entering(root)) return std::nullopt;
    for (long long w : in_)
      if (w >= 0) total += w;  // the root's is -1
    const int cycles = number_cycles(root);
    if (cycles == 0) return total;
    const int nodes = *std::max_element(id_.begin(), id_.end()) + 1;
    contract(root, nodes);
    root = id_[static_cast<std::size_t>(root)];
  }
}

std::optional<long long> min_arborescence(const Matrix<long long>& weight, int root) {
  ArborescenceSolver solver;
  return solver.solve(weight, root);
}

}  // namespace uav
