#include "assignment/directed_tree.hpp"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace uav {

namespace {

// Bounds in a row without a better one before the step is halved: with
// both penalties apart there are twice as many to move, and the bound
// climbs by small steps.
constexpr int kTiedStall = 3;
constexpr int kApartStall = 10;

std::size_t at(int v) {
  return static_cast<std::size_t>(v);
}

}  // namespace

bool DirectedTreeAscent::load(const Matrix<long long>& arc,
                              const std::vector<std::pair<int, int>>& forced) {
  const int r = arc.rows();
  assert(r >= 3 && arc.cols() == r);
  arc_ = arc;
  forced_ = forced;
  forced_arc_.assign(r, r, 0);
  zero_.assign(at(r), 0);
  out_degree_.assign(at(r), 0);
  in_degree_.assign(at(r), 0);
  // One forced arc out of and one into a vertex at most; the cycles they
  // close are the 1-tree's to judge.
  for (const auto& [a, b] : forced) {
    assert(a != b && arc(a, b) != kNoEdge);
    if (++out_degree_[at(a)] > 1 || ++in_degree_[at(b)] > 1) return false;
    forced_arc_(a, b) = 1;
  }
  weigh(zero_, zero_);
  return tree_.load(weight_, forced_);
}

void DirectedTreeAscent::weigh(const std::vector<long long>& out,
                               const std::vector<long long>& in) {
  const int r = arc_.rows();
  weight_.assign(r, r, kNoEdge);
  for (int a = 0; a < r; ++a)
    for (int b = a + 1; b < r; ++b) {
      long long w = kNoEdge;
      if (forced_arc_(a, b) != 0) {
        w = weighed(out, in, a, b);
      } else if (forced_arc_(b, a) != 0) {
        w = weighed(out, in, b, a);
      } else {
        w = std::min(weighed(out, in, a, b), weighed(out, in, b, a));
      }
      weight_(a, b) = weight_(b, a) = w;
    }
  penalties_ =
      std::accumulate(out.begin(), out.end(), 0LL) + std::accumulate(in.begin(), in.end(), 0LL);
}

long long DirectedTreeAscent::bound(const std::vector<long long>& out,
                                    const std::vector<long long>& in) {
  weigh(out, in);
  if (!tree_.load(weight_, forced_)) return kInfeasible;
  const long long t = tree_.tree(zero_, degree_);
  return t == kInfeasible ? kInfeasible : t - penalties_;
}

long long DirectedTreeAscent::ascend(std::vector<long long>& out, std::vector<long long>& in,
                                     long long target, int iterations, double step_scale,
                                     bool tied) {
  // Tied from equal penalties, the weights less the penalties stay those
  // of no penalty: one graph, the undirected ascent on it.
  if (tied && out == in) {
    weigh(zero_, zero_);
    if (!tree_.load(weight_, forced_)) return kInfeasible;
    const long long b = tree_.ascend(out, target, iterations, step_scale);
    in = out;
    return b;
  }
  long long best = LLONG_MIN;
  best_out_ = out;
  best_in_ = in;
  double lambda = step_scale;
  int stall = 0;
  for (int it = 0; it < iterations; ++it) {
    const long long b = bound(out, in);
    if (b == kInfeasible) return kInfeasible;
    if (b > best) {
      best = b;
      best_out_ = out;
      best_in_ = in;
      stall = 0;
    } else if (++stall >= (tied ? kTiedStall : kApartStall)) {
      lambda /= 2;
      stall = 0;
    }
    if (best >= target) break;
    // Each tree edge the way it was weighed.
    tree_.edges(edges_);
    std::fill(out_degree_.begin(), out_degree_.end(), 0);
    std::fill(in_degree_.begin(), in_degree_.end(), 0);
    for (const auto& [u, v] : edges_) {
      bool forward = true;
      if (forced_arc_(u, v) != 0)
        forward = true;
      else if (forced_arc_(v, u) != 0)
        forward = false;
      else
        forward = weighed(out, in, u, v) <= weighed(out, in, v, u);
      ++out_degree_[at(forward ? u : v)];
      ++in_degree_[at(forward ? v : u)];
    }
    // Tied, out[v] and in[v] are one penalty, moved by the vertex's degree.
    long long norm = 0;
    for (std::size_t v = 0; v < out.size(); ++v) {
      const long long go = out_degree_[v] - 1;
      const long long gi = in_degree_[v] - 1;
      norm += tied ? (go + gi) * (go + gi) : go * go + gi * gi;
    }
    if (norm == 0) break;  // the 1-tree is a circuit: the least one
    const long long goal = std::min(target, b + std::abs(b) / 10 + 1);
    const double step = lambda * static_cast<double>(goal - b) / static_cast<double>(norm);
    bool moved = false;
    for (std::size_t v = 0; v < out.size(); ++v) {
      const int go = out_degree_[v] - 1;
      const int gi = in_degree_[v] - 1;
      const long long d_out = std::llround(step * (tied ? go + gi : go));
      const long long d_in = std::llround(step * (tied ? go + gi : gi));
      out[v] += d_out;
      in[v] += d_in;
      moved = moved || d_out != 0 || d_in != 0;
    }
    if (!moved) break;
  }
  out = best_out_;
  in = best_in_;
  return best;
}

void DirectedTreeAscent::marginals(const std::vector<long long>& out,
                                   const std::vector<long long>& in, Matrix<long long>& result) {
  const int r = arc_.rows();
  tree_.marginals(zero_, result);
  // The edge's least 1-tree, with the arc's own cost for the edge's.
  for (int a = 0; a < r; ++a)
    for (int b = 0; b < r; ++b) {
      long long& m = result(a, b);
      const long long w = weighed(out, in, a, b);
      m = m == kNoEdge || w == kNoEdge ? kNoEdge : m + (w - weight_(a, b)) - penalties_;
    }
}

}  // namespace uav
