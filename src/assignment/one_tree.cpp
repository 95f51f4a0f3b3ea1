#include "assignment/one_tree.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace uav {

namespace {

// Lowers a forced edge below every other edge: weights and penalties stay
// far inside 2^46 in absolute value.
constexpr long long kForcedOffset = 1LL << 50;

std::size_t at(int v) {
  return static_cast<std::size_t>(v);
}

}  // namespace

bool OneTreeAscent::load(const Matrix<long long>& weight,
                         const std::vector<std::pair<int, int>>& forced) {
  const int r = weight.rows();
  assert(r >= 3 && weight.cols() == r);
  weight_ = weight;
  forced_ = static_cast<long long>(forced.size());
  key_.assign(at(r), 0);
  parent_.assign(at(r), -1);
  in_tree_.assign(at(r), 0);
  degree_.assign(at(r), 0);
  // A vertex of three edges, or an edge twice, leaves no cycle.
  std::vector<int> deg(at(r), 0);
  for (const auto& [a, b] : forced) {
    assert(a != b && weight(a, b) != kNoEdge);
    if (weight_(a, b) < -kForcedOffset / 2) return false;  // forced twice
    if (++deg[at(a)] > 2 || ++deg[at(b)] > 2) return false;
    weight_(a, b) -= kForcedOffset;
    weight_(b, a) -= kForcedOffset;
  }
  std::vector<int> up;
  return forced_edges_fit(r, forced, up);
}

bool forced_edges_fit(int r, const std::vector<std::pair<int, int>>& forced, std::vector<int>& up) {
  up.resize(at(r));
  std::iota(up.begin(), up.end(), 0);
  const auto root = [&up](int v) {
    while (up[at(v)] != v) v = up[at(v)] = up[at(up[at(v)])];
    return v;
  };
  int closing = 0;
  for (const auto& [a, b] : forced) {
    const int ra = root(a);
    const int rb = root(b);
    if (ra == rb)
      ++closing;
    else
      up[at(ra)] = rb;
  }
  // A closed cycle holds every vertex only when r edges join them all.
  return closing == 0 || (closing == 1 && static_cast<int>(forced.size()) == r);
}

long long OneTreeAscent::tree(const std::vector<long long>& pi, std::vector<int>& degree) {
  const int r = weight_.rows();
  const int special = r - 1;
  degree.assign(at(r), 0);
  std::fill(in_tree_.begin(), in_tree_.end(), 0);
  // Prim on 0..r-2 from vertex 0, O(r^2).
  long long sum = 0;
  for (int v = 1; v < special; ++v) {
    const long long w = weight_(0, v);
    key_[at(v)] = w == kNoEdge ? kNoEdge : w + pi[0] + pi[at(v)];
    parent_[at(v)] = 0;
  }
  in_tree_[0] = 1;
  order_.assign(1, 0);
  for (int added = 1; added < special; ++added) {
    int u = -1;
    for (int v = 1; v < special; ++v)
      if (in_tree_[at(v)] == 0 && key_[at(v)] != kNoEdge && (u < 0 || key_[at(v)] < key_[at(u)]))
        u = v;
    if (u < 0) return kInfeasible;  // the edges do not connect every vertex
    in_tree_[at(u)] = 1;
    order_.push_back(u);
    sum += key_[at(u)];
    ++degree[at(u)];
    ++degree[at(parent_[at(u)])];
    const auto row = weight_.row(u);
    for (int v = 1; v < special; ++v) {
      const long long w = row[at(v)];
      if (in_tree_[at(v)] != 0 || w == kNoEdge) continue;
      const long long k = w + pi[at(u)] + pi[at(v)];
      if (key_[at(v)] == kNoEdge || k < key_[at(v)]) {
        key_[at(v)] = k;
        parent_[at(v)] = u;
      }
    }
  }
  // The special vertex's two cheapest edges.
  int first = -1;
  int second = -1;
  long long c1 = 0;
  long long c2 = 0;
  const auto row = weight_.row(special);
  for (int v = 0; v < special; ++v) {
    const long long w = row[at(v)];
    if (w == kNoEdge) continue;
    const long long k = w + pi[at(v)] + pi[at(special)];
    if (first < 0 || k < c1) {
      second = first;
      c2 = c1;
      first = v;
      c1 = k;
    } else if (second < 0 || k < c2) {
      second = v;
      c2 = k;
    }
  }
  if (second < 0) return kInfeasible;
  sum += c1 + c2;
  ++degree[at(first)];
  ++degree[at(second)];
  degree[at(special)] = 2;
  const long long penalties = std::accumulate(pi.begin(), pi.end(), 0LL);
  first_ = first;
  second_ = second;
  last_ = sum + forced_ * kForcedOffset - 2 * penalties;
  return last_;
}

void OneTreeAscent::marginals(const std::vector<long long>& pi, Matrix<long long>& out) {
  const int r = weight_.rows();
  const int special = r - 1;
  out.assign(r, r, kNoEdge);
  const auto key = [&](int u, int v) { return weight_(u, v) + pi[at(u)] + pi[at(v)]; };
  // The dearest tree edge between every two vertices of the tree, in
  // Prim's order: a vertex's path to an earlier one goes through its parent.
  path_.assign(r, r, 0);
  for (std::size_t k = 1; k < order_.size(); ++k) {
    const int v = order_[k];
    const int p = parent_[at(v)];
    const long long up = key(p, v);
    for (std::size_t j = 0; j < k; ++j) {
      const int u = order_[j];
      path_(u, v) = path_(v, u) = u == p ? up : std::max(path_(u, p), up);
    }
  }
  // An edge joins the tree in place of the dearest edge of the path it
  // closes (a forced edge, weighted down, is never the dearest unless the
  // path is all forced: the new edge would close a cycle of forced edges).
  for (int u = 0; u < special; ++u)
    for (int v = 0; v < special; ++v)
      if (v != u && weight_(u, v) != kNoEdge) out(u, v) = last_ + key(u, v) - path_(u, v);
  // At the special vertex, an edge replaces the dearer of its two.
  for (int v = 0; v < special; ++v) {
    if (weight_(special, v) == kNoEdge) continue;
    const long long m =
        v == first_ || v == second_ ? last_ : last_ + key(special, v) - key(special, second_);
    out(special, v) = out(v, special) = m;
  }
}

void OneTreeAscent::edges(std::vector<std::pair<int, int>>& out) const {
  out.clear();
  for (std::size_t k = 1; k < order_.size(); ++k)
    out.emplace_back(parent_[at(order_[k])], order_[k]);
  const int special = weight_.rows() - 1;
  out.emplace_back(special, first_);
  out.emplace_back(special, second_);
}

long long OneTreeAscent::ascend(std::vector<long long>& pi, long long target, int iterations,
                                double step_scale) {
  long long best = LLONG_MIN;
  best_pi_ = pi;
  double lambda = step_scale;
  int stall = 0;
  for (int it = 0; it < iterations; ++it) {
    const long long bound = tree(pi, degree_);
    if (bound == kInfeasible) return kInfeasible;
    if (bound > best) {
      best = bound;
      best_pi_ = pi;
      stall = 0;
    } else if (++stall >= 3) {
      lambda /= 2;
      stall = 0;
    }
    if (best >= target) break;
    long long norm = 0;
    for (int d : degree_) norm += static_cast<long long>(d - 2) * (d - 2);
    if (norm == 0) break;  // the 1-tree is a cycle: the least one
    // Polyak's step towards the target, or towards a tenth above the bound
    // when the target is far (no incumbent yet).
    const long long goal = std::min(target, bound + std::abs(bound) / 10 + 1);
    const double step = lambda * static_cast<double>(goal - bound) / static_cast<double>(norm);
    bool moved = false;
    for (std::size_t v = 0; v < pi.size(); ++v) {
      const long long delta = std::llround(step * (degree_[v] - 2));
      pi[v] += delta;
      moved = moved || delta != 0;
    }
    if (!moved) break;
  }
  pi = best_pi_;
  return best;
}

}  // namespace uav
