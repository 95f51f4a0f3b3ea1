#include "assignment/arborescence.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>

namespace uav {

namespace {

// The cheapest arc into each node of the current graph.
struct Entering {
  std::vector<long long> weight;  // -1 for the root
  std::vector<int> from;          // -1 for the root
};

// False when a node but the root has no entering arc.
bool cheapest_entering(const Matrix<long long>& g, int root, Entering& in) {
  const int n = g.rows();
  in.weight.assign(static_cast<std::size_t>(n), -1);
  in.from.assign(static_cast<std::size_t>(n), -1);
  for (int v = 0; v < n; ++v) {
    if (v == root) continue;
    long long& best = in.weight[static_cast<std::size_t>(v)];
    for (int u = 0; u < n; ++u) {
      const long long c = g(u, v);
      if (u != v && c >= 0 && (best < 0 || c < best)) {
        best = c;
        in.from[static_cast<std::size_t>(v)] = u;
      }
    }
    if (best < 0) return false;
  }
  return true;
}

// Numbers the cycles that the entering arcs form from 0, then every other
// node after them: the nodes of the contracted graph. Returns the number of
// cycles.
int number_cycles(const Entering& in, int root, std::vector<int>& id) {
  const auto n = in.from.size();
  id.assign(n, -1);
  std::vector<int> seen(n, -1);
  int cycles = 0;
  for (int v = 0; v < static_cast<int>(n); ++v) {
    if (v == root) continue;
    int x = v;
    while (x != root && seen[static_cast<std::size_t>(x)] != v &&
           id[static_cast<std::size_t>(x)] < 0) {
      seen[static_cast<std::size_t>(x)] = v;
      x = in.from[static_cast<std::size_t>(x)];
    }
    if (x != root && id[static_cast<std::size_t>(x)] < 0 &&
        seen[static_cast<std::size_t>(x)] == v) {
      for (int y = in.from[static_cast<std::size_t>(x)]; y != x;
           y = in.from[static_cast<std::size_t>(y)])
        id[static_cast<std::size_t>(y)] = cycles;
      id[static_cast<std::size_t>(x)] = cycles++;
    }
  }
  int next = cycles;
  for (int& x : id)
    if (x < 0) x = next++;
  return cycles;
}

// The graph with each cycle one node: an arc into a cycle costs what it
// saves over the cycle's own entering arc.
Matrix<long long> contract(const Matrix<long long>& g, int root, const Entering& in,
                           const std::vector<int>& id, int nodes) {
  Matrix<long long> next(nodes, nodes, -1);
  const int n = g.rows();
  for (int u = 0; u < n; ++u)
    for (int v = 0; v < n; ++v) {
      const long long c = g(u, v);
      const int a = id[static_cast<std::size_t>(u)], b = id[static_cast<std::size_t>(v)];
      if (c < 0 || a == b || v == root) continue;
      const long long reduced = c - in.weight[static_cast<std::size_t>(v)];
      long long& e = next(a, b);
      if (e < 0 || reduced < e) e = reduced;
    }
  return next;
}

}  // namespace

std::optional<long long> min_arborescence(const Matrix<long long>& weight, int root) {
  assert(weight.rows() == weight.cols() && root >= 0 && root < weight.rows());
  Matrix<long long> g = weight;
  Entering in;
  std::vector<int> id;
  long long total = 0;
  for (;;) {
    if (!cheapest_entering(g, root, in)) return std::nullopt;
    for (long long w : in.weight)
      if (w >= 0) total += w;  // the root's is -1
    const int cycles = number_cycles(in, root, id);
    if (cycles == 0) return total;
    int nodes = 0;
    for (int x : id) nodes = std::max(nodes, x + 1);
    g = contract(g, root, in, id, nodes);
    root = id[static_cast<std::size_t>(root)];
  }
}

}  // namespace uav
