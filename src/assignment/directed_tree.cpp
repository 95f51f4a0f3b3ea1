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
// weighed_tree's costs: a way an edge cannot be taken costs kFar, which
// stays above kNear with any penalty added (penalties and weights stay far
// inside 2^47 in absolute value); forced arcs are lowered by kForced, as
// OneTreeAscent lowers forced edges, so that every 1-tree holds them.
constexpr long long kFar = 1LL << 61;
constexpr long long kNear = 1LL << 60;
constexpr long long kForced = 1LL << 50;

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
  ahead_.assign(r, r, kFar);
  back_.assign(r, r, kFar);
  for (int a = 0; a < r; ++a)
    for (int b = 0; b < r; ++b) {
      if (a == b || arc_(a, b) == kNoEdge || forced_arc_(b, a) != 0) continue;
      ahead_(a, b) = back_(b, a) = forced_arc_(a, b) != 0 ? arc_(a, b) - kForced : arc_(a, b);
    }
  // The forced arcs, at most one out of and one into each vertex, form
  // paths and cycles: a circuit through every vertex holds them only when
  // they close no cycle, or one through all r vertices.
  loaded_ = forced_edges_fit(r, forced, up_);
  return loaded_;
}

// Prim on 0..r-2 from vertex 0 and the special vertex r-1's two cheapest
// edges, as OneTreeAscent::tree does on the weights that weigh() builds:
// the same keys, compared the same way, so the same 1-tree.
long long DirectedTreeAscent::weighed_tree(const std::vector<long long>& out,
                                           const std::vector<long long>& in) {
  const int r = arc_.rows();
  const int special = r - 1;
  if (!loaded_) return kInfeasible;
  key_.resize(at(r));
  parent_.resize(at(r));
  from_parent_.resize(at(r));
  std::fill(out_degree_.begin(), out_degree_.end(), 0);
  std::fill(in_degree_.begin(), in_degree_.end(), 0);
  // The vertices 1..r-2 not in the tree yet, in any order (ties go to the
  // lowest vertex, as in OneTreeAscent::tree).
  rest_.resize(at(special - 1));
  std::iota(rest_.begin(), rest_.end(), 1);
  // Edge {u, v} from tree vertex u: the cheaper of u -> v and v -> u.
  const auto relax = [&](int u, bool first) {
    const auto fwd = ahead_.row(u);
    const auto bwd = back_.row(u);
    const long long ou = out[at(u)];
    const long long iu = in[at(u)];
    for (const int v : rest_) {
      const long long go = fwd[at(v)] + ou + in[at(v)];
      const long long come = bwd[at(v)] + out[at(v)] + iu;
      const long long k = std::min(go, come);
      if (first || k < key_[at(v)]) {
        key_[at(v)] = k;
        parent_[at(v)] = u;
        from_parent_[at(v)] = go <= come ? 1 : 0;
      }
    }
  };
  const auto take = [&](int u, int v, bool forward) {
    ++out_degree_[at(forward ? u : v)];
    ++in_degree_[at(forward ? v : u)];
  };
  relax(0, true);
  long long sum = 0;
  while (!rest_.empty()) {
    std::size_t pick = 0;
    for (std::size_t i = 1; i < rest_.size(); ++i) {
      const int v = rest_[i];
      const int u = rest_[pick];
      if (key_[at(v)] < key_[at(u)] || (key_[at(v)] == key_[at(u)] && v < u)) pick = i;
    }
    const int u = rest_[pick];
    if (key_[at(u)] >= kNear) return kInfeasible;  // the edges do not connect every vertex
    rest_[pick] = rest_.back();
    rest_.pop_back();
    sum += key_[at(u)];
    take(parent_[at(u)], u, from_parent_[at(u)] != 0);
    relax(u, false);
  }
  // The special vertex's two cheapest edges.
  int first = -1;
  int second = -1;
  long long c1 = 0;
  long long c2 = 0;
  bool forward1 = true;
  bool forward2 = true;
  for (int v = 0; v < special; ++v) {
    const long long go = ahead_(special, v) + out[at(special)] + in[at(v)];
    const long long come = back_(special, v) + out[at(v)] + in[at(special)];
    const long long k = std::min(go, come);
    if (k >= kNear) continue;
    if (first < 0 || k < c1) {
      second = first;
      c2 = c1;
      forward2 = forward1;
      first = v;
      c1 = k;
      forward1 = go <= come;
    } else if (second < 0 || k < c2) {
      second = v;
      c2 = k;
      forward2 = go <= come;
    }
  }
  if (second < 0) return kInfeasible;
  take(special, first, forward1);
  take(special, second, forward2);
  penalties_ =
      std::accumulate(out.begin(), out.end(), 0LL) + std::accumulate(in.begin(), in.end(), 0LL);
  return sum + c1 + c2 + static_cast<long long>(forced_.size()) * kForced - penalties_;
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
    const long long b = weighed_tree(out, in);
    // Checked builds: the same bound as the weights built and loaded.
    assert(b == bound(out, in));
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
