#include "constraint/tree_bound.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "assignment/directed_tree.hpp"
#include "utils/matrix.hpp"

namespace uav {

using namespace Gecode;
using Int::IntView;

namespace {

// 1-trees per run: the first run of a search (no penalties yet) ascends
// from zero; the first run in every later space starts from the penalties
// it inherited; the runs after it in the same space (other propagators
// removed values meanwhile) only check the bound with a few more.
constexpr int kFirstIterations = 300;
constexpr int kNodeIterations = 12;
constexpr int kRerunIterations = 2;
// Penalties apart (twice as many) need more 1-trees per space.
constexpr int kApartNodeIterations = 30;

// What the spaces of a search share.
struct Links {
  std::shared_ptr<const AssignmentCosts> costs;
  std::vector<int> next_row;  // by value; -1 for a value of no row
  // The graph's vertex of every value: its row when the value is that row
  // itself, else a vertex of its own (vertices rows, rows + 1, ...), joined
  // to its row by a forced edge of no cost. A row reached through another
  // value is thus left by its own arcs only, and entered at that value's
  // vertex: an arc into a task and an arc out of a start node reached
  // through an end node are never taken for the same edge.
  std::vector<int> vertex;
  int vertices = 0;
  std::vector<std::pair<int, int>> joins;  // (value's vertex, its row)
  bool filter = false;                     // see CycleJoin
  std::vector<int> wait_for;               // see circuit_tree_bound
};

// The graph and the ascent of the propagations on one thread, reused.
struct Scratch {
  Matrix<long long> arc;
  std::vector<std::pair<int, int>> forced;
  std::vector<long long> out;
  std::vector<long long> in;
  std::vector<long long> spare_out;
  std::vector<long long> spare_in;
  Matrix<long long> marginal;
  DirectedTreeAscent ascent;
  std::vector<int> forced_to;  // the head of the forced arc out of a vertex, or -1
  // The propagation whose marginals these are, its 1-tree's edges and their
  // weights under its penalties.
  unsigned long long owner = 0;
  unsigned long long runs = 0;
  std::vector<std::pair<int, int>> tree;
  std::vector<long long> tree_weight;
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

std::size_t at(int v) {
  return static_cast<std::size_t>(v);
}

class TreeBound : public Propagator {
 public:
  TreeBound(Home home, ViewArray<IntView>& x, ViewArray<IntView>& group, IntView total,
            std::shared_ptr<const Links> links)
      : Propagator(home), x_(x), group_(group), total_(total), links_(std::move(links)) {
    home.notice(*this, AP_DISPOSE);
    Space& space = home;
    pi_ = space.alloc<long long>(penalties());
    std::fill(pi_, pi_ + penalties(), 0LL);
    x_.subscribe(home, *this, Int::PC_INT_DOM);
    if (watches_groups()) group_.subscribe(home, *this, Int::PC_INT_DOM);
    total_.subscribe(home, *this, Int::PC_INT_BND);
  }
  TreeBound(Space& home, TreeBound& p)
      : Propagator(home, p), links_(p.links_), ascended_(p.ascended_), apart_(p.apart_) {
    x_.update(home, p.x_);
    group_.update(home, p.group_);
    total_.update(home, p.total_);
    pi_ = home.alloc<long long>(penalties());
    std::copy(p.pi_, p.pi_ + penalties(), pi_);
  }
  Propagator* copy(Space& home) override { return new (home) TreeBound(home, *this); }
  PropCost cost(const Space&, const ModEventDelta&) const override {
    return PropCost::quadratic(PropCost::HI, x_.size());
  }
  void reschedule(Space& home) override {
    x_.reschedule(home, *this, Int::PC_INT_DOM);
    if (watches_groups()) group_.reschedule(home, *this, Int::PC_INT_DOM);
    total_.reschedule(home, *this, Int::PC_INT_BND);
  }
  std::size_t dispose(Space& home) override {
    home.ignore(*this, AP_DISPOSE);
    x_.cancel(home, *this, Int::PC_INT_DOM);
    if (watches_groups()) group_.cancel(home, *this, Int::PC_INT_DOM);
    total_.cancel(home, *this, Int::PC_INT_BND);
    links_.~shared_ptr();
    (void)Propagator::dispose(home);
    return sizeof(*this);
  }

  ExecStatus propagate(Space& home, const ModEventDelta&) override {
    if (ascended_ && waiting()) return ES_FIX;
    Scratch& s = scratch();
    const long long target = static_cast<long long>(total_.max()) + 1;
    // Within a space, domains only shrink: the arcs left cost as much or
    // more and the circuits are fewer, so the last bound and marginals
    // still hold.
    if (rerun_ && bound_ >= target) return ES_FAILED;
    if (!fill_graph(s) || !s.ascent.load(s.arc, s.forced)) return ES_FAILED;
    // When every edge of the last 1-tree still weighs what it did, that
    // 1-tree is still the least under the same penalties: its bound and
    // marginals are exact again, and only the target may have moved.
    if (rerun_ && links_->filter && s.owner == stamp_ && tree_kept(s)) {
      GECODE_ES_CHECK(remove_dear_values(home, s, target));
      return ES_FIX;
    }
    const int nv = links_->vertices;
    s.out.assign(pi_, pi_ + nv);
    s.in.assign(pi_ + nv, pi_ + penalties());
    const long long bound = ascended_
                                ? s.ascent.ascend(s.out, s.in, target, iterations(), 1.0, !apart_)
                                : first_ascent(s, target);
    ascended_ = true;
    rerun_ = true;
    std::copy(s.out.begin(), s.out.end(), pi_);
    std::copy(s.in.begin(), s.in.end(), pi_ + nv);
    if (bound == OneTreeAscent::kInfeasible || bound >= target) return ES_FAILED;
    bound_ = bound;
    if (!links_->filter) return ES_FIX;
    // Every circuit left costs at least the bound.
    if (bound > total_.min()) GECODE_ME_CHECK(total_.gq(home, static_cast<int>(bound)));
    (void)s.ascent.bound(s.out, s.in);
    s.ascent.marginals(s.out, s.in, s.marginal);
    keep_tree(s);
    GECODE_ES_CHECK(remove_dear_values(home, s, target));
    return ES_FIX;
  }

 private:
  bool watches_groups() const { return !links_->costs->same_for_every_group(); }
  // Out and in, one of each per vertex.
  std::ptrdiff_t penalties() const { return 2 * static_cast<std::ptrdiff_t>(links_->vertices); }

  // Whether a row of wait_for is not yet joined by fixed values to a value
  // that is not a row of its own (a fixed cycle of rows does not wait: the
  // bound fails it).
  bool waiting() const {
    const std::vector<int>& next_row = links_->next_row;
    for (int row : links_->wait_for) {
      for (int steps = 0; steps < x_.size(); ++steps) {
        if (!x_[row].assigned()) return true;
        const int v = x_[row].val();
        if (next_row[at(v)] != v) break;
        row = v;
      }
    }
    return false;
  }

  int iterations() const {
    if (rerun_) return kRerunIterations;
    return apart_ ? kApartNodeIterations : kNodeIterations;
  }

  // The first run of a search ascends from zero both ways, the penalties
  // tied and apart, and keeps the way that bounds higher for the search:
  // apart when the legs' direction weighs (a strong wind), tied otherwise,
  // where the same 1-trees per space climb higher. Apart costs about twice
  // the 1-trees per space, so it is kept only where the bound comes within
  // half of the target: below (the routes of machines flying sorties, whose
  // landings the legs do not count: a fifth of it), neither way cuts much,
  // and tied is the cheaper.
  long long first_ascent(Scratch& s, long long target) {
    const long long tied = s.ascent.ascend(s.out, s.in, target, kFirstIterations, 2.0, true);
    if (tied == OneTreeAscent::kInfeasible || tied >= target) return tied;
    std::vector<long long>& out = s.spare_out;
    std::vector<long long>& in = s.spare_in;
    out.assign(s.out.size(), 0);
    in.assign(s.in.size(), 0);
    const long long apart = s.ascent.ascend(out, in, target, kFirstIterations, 2.0, false);
    if (apart <= tied || 2 * apart < target) return tied;
    apart_ = true;
    s.out.swap(out);
    s.in.swap(in);
    return apart;
  }

  // The arc from row i by value v, at the cheapest group still possible.
  long long arc(int i, int v) const {
    const AssignmentCosts& costs = *links_->costs;
    if (!watches_groups()) return costs.cost(0, i, v);
    Int::ViewValues<IntView> g(group_[i]);
    int best = costs.cost(g.val(), i, v);
    for (++g; g(); ++g) best = std::min(best, costs.cost(g.val(), i, v));
    return best;
  }

  // Removes every value whose arc, with the least 1-tree that holds its
  // edge, reaches target.
  ExecStatus remove_dear_values(Space& home, const Scratch& s, long long target) {
    const std::vector<int>& next_row = links_->next_row;
    Region region;
    // Values lead to distinct rows: a domain holds at most as many values.
    int* drop = region.alloc<int>(x_.size());
    for (int i = 0; i < x_.size(); ++i) {
      if (x_[i].assigned()) continue;
      int nb = 0;
      for (Int::ViewValues<IntView> v(x_[i]); v(); ++v) {
        if (next_row[at(v.val())] == i) continue;
        const int j = links_->vertex[at(v.val())];
        if (s.marginal(i, j) >= target) drop[nb++] = v.val();
      }
      for (int k = 0; k < nb; ++k) GECODE_ME_CHECK(x_[i].nq(home, drop[k]));
    }
    return ES_OK;
  }

  // Edge {a, b}'s weight in the graph filled last, under the penalties
  // kept: its forced arc's, else the cheaper of its arcs (kNoEdge for none).
  long long edge_weight(const Scratch& s, int a, int b) const {
    const int nv = links_->vertices;
    const auto way = [&](int u, int v) {
      const long long c = s.arc(u, v);
      return c == OneTreeAscent::kNoEdge ? c : c + pi_[u] + pi_[nv + v];
    };
    if (s.forced_to[at(a)] == b) return way(a, b);
    if (s.forced_to[at(b)] == a) return way(b, a);
    return std::min(way(a, b), way(b, a));
  }

  // Records the least 1-tree of the last bound, for the runs that follow
  // in this space.
  void keep_tree(Scratch& s) {
    stamp_ = ++s.runs;
    s.owner = stamp_;
    s.ascent.edges(s.tree);
    s.tree_weight.clear();
    for (const auto& [a, b] : s.tree) s.tree_weight.push_back(edge_weight(s, a, b));
  }

  // Whether every edge of the recorded 1-tree weighs what it did.
  bool tree_kept(const Scratch& s) const {
    for (std::size_t e = 0; e < s.tree.size(); ++e)
      if (edge_weight(s, s.tree[e].first, s.tree[e].second) != s.tree_weight[e]) return false;
    return true;
  }

  // The undirected graph of the arcs left; false when a fixed arc leads a
  // row to itself (no circuit through every row then).
  bool fill_graph(Scratch& s) const {
    const int r = x_.size();
    const std::vector<int>& next_row = links_->next_row;
    const std::vector<int>& vertex = links_->vertex;
    s.arc.assign(links_->vertices, links_->vertices, OneTreeAscent::kNoEdge);
    s.forced.assign(links_->joins.begin(), links_->joins.end());
    s.forced_to.assign(at(links_->vertices), -1);
    for (const auto& [a, b] : links_->joins) {
      s.arc(a, b) = 0;
      s.forced_to[at(a)] = b;
    }
    for (int i = 0; i < r; ++i) {
      for (Int::ViewValues<IntView> v(x_[i]); v(); ++v) {
        if (next_row[at(v.val())] == i) continue;
        const int j = vertex[at(v.val())];
        s.arc(i, j) = arc(i, v.val());
      }
    }
    for (int i = 0; i < r; ++i) {
      if (!x_[i].assigned()) continue;
      if (next_row[at(x_[i].val())] == i) return false;
      s.forced.emplace_back(i, vertex[at(x_[i].val())]);
      s.forced_to[at(i)] = vertex[at(x_[i].val())];
    }
    return true;
  }

  ViewArray<IntView> x_;
  ViewArray<IntView> group_;
  IntView total_;
  std::shared_ptr<const Links> links_;
  long long* pi_ = nullptr;       // the penalties, out then in, one per vertex each
  long long bound_ = 0;           // the last bound in this space
  unsigned long long stamp_ = 0;  // the propagation that kept the scratch's 1-tree
  bool ascended_ = false;         // whether pi_ comes from an ascent
  bool rerun_ = false;            // whether it has run in this space (a copy starts afresh)
  bool apart_ = false;            // whether the penalties out and in move apart
};

}  // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): Home and IntVar by value, as Gecode's
void circuit_tree_bound(Home home, const IntVarArgs& x, const IntVarArgs& group, IntVar total,
                        std::shared_ptr<const AssignmentCosts> costs,
                        const std::vector<int>& next_row, CycleJoin join,
                        const std::vector<int>& wait_for) {
  constexpr const char* kWhere = "uav::circuit_tree_bound";
  if (x.size() != group.size()) throw Int::ArgumentSizeMismatch(kWhere);
  if (!costs) throw Exception(kWhere, "no costs given");
  const int rows = x.size();
  std::vector<char> reached(at(rows), 0);
  std::vector<char> seen(next_row.size(), 0);
  for (int i = 0; i < rows; ++i)
    for (IntVarValues v(x[i]); v(); ++v) {
      const int row = v.val() >= 0 && at(v.val()) < next_row.size() ? next_row[at(v.val())] : -1;
      if (row < 0 || row >= rows) throw Int::OutOfLimits(kWhere);
      if (seen[at(v.val())]++ == 0 && reached[at(row)]++ != 0)
        throw Exception(kWhere, "two values lead to the same row");
    }
  for (int row : wait_for)
    if (row < 0 || row >= rows) throw Int::OutOfLimits(kWhere);
  GECODE_POST;
  if (rows < 3) return;
  auto links = std::make_shared<Links>();
  links->costs = std::move(costs);
  links->next_row = next_row;
  links->vertex.assign(next_row.size(), -1);
  links->vertices = rows;
  for (std::size_t v = 0; v < next_row.size(); ++v) {
    if (seen[v] == 0) continue;
    const int row = next_row[v];
    if (at(row) == v) {
      links->vertex[v] = row;
    } else {
      links->vertex[v] = links->vertices++;
      links->joins.emplace_back(links->vertex[v], row);
    }
  }
  links->filter = join == CycleJoin::filter;
  links->wait_for = wait_for;
  ViewArray<IntView> xv(home, x);
  ViewArray<IntView> gv(home, group);
  (void)new (home) TreeBound(home, xv, gv, total, std::move(links));
}

}  // namespace uav
