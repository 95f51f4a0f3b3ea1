#include "constraint/tree_bound.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "assignment/one_tree.hpp"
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

// What the spaces of a search share.
struct Links {
  std::shared_ptr<const AssignmentCosts> costs;
  std::vector<int> next_row;  // by value; -1 for a value of no row
  bool filter = false;        // see CycleJoin
};

// The graph and the ascent of the propagations on one thread, reused.
struct Scratch {
  Matrix<long long> weight;
  std::vector<std::pair<int, int>> forced;
  std::vector<long long> pi;
  std::vector<int> degree;
  Matrix<long long> marginal;
  OneTreeAscent ascent;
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
    pi_ = space.alloc<long long>(x_.size());
    std::fill(pi_, pi_ + x_.size(), 0LL);
    x_.subscribe(home, *this, Int::PC_INT_DOM);
    if (watches_groups()) group_.subscribe(home, *this, Int::PC_INT_DOM);
    total_.subscribe(home, *this, Int::PC_INT_BND);
  }
  TreeBound(Space& home, TreeBound& p)
      : Propagator(home, p), links_(p.links_), ascended_(p.ascended_) {
    x_.update(home, p.x_);
    group_.update(home, p.group_);
    total_.update(home, p.total_);
    pi_ = home.alloc<long long>(x_.size());
    std::copy(p.pi_, p.pi_ + p.x_.size(), pi_);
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
    Scratch& s = scratch();
    if (!fill_graph(s) || !s.ascent.load(s.weight, s.forced)) return ES_FAILED;
    s.pi.assign(pi_, pi_ + x_.size());
    const long long target = static_cast<long long>(total_.max()) + 1;
    const int iterations =
        !ascended_ ? kFirstIterations : (rerun_ ? kRerunIterations : kNodeIterations);
    const long long bound = s.ascent.ascend(s.pi, target, iterations, ascended_ ? 1.0 : 2.0);
    ascended_ = true;
    rerun_ = true;
    std::copy(s.pi.begin(), s.pi.end(), pi_);
    if (bound == OneTreeAscent::kInfeasible || bound >= target) return ES_FAILED;
    if (links_->filter) GECODE_ES_CHECK(remove_dear_values(home, s, target));
    return ES_FIX;
  }

 private:
  bool watches_groups() const { return !links_->costs->same_for_every_group(); }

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
  ExecStatus remove_dear_values(Space& home, Scratch& s, long long target) {
    (void)s.ascent.tree(s.pi, s.degree);
    s.ascent.marginals(s.pi, s.marginal);
    const std::vector<int>& next_row = links_->next_row;
    Region region;
    // Values lead to distinct rows: a domain holds at most as many values.
    int* drop = region.alloc<int>(x_.size());
    for (int i = 0; i < x_.size(); ++i) {
      if (x_[i].assigned()) continue;
      int nb = 0;
      for (Int::ViewValues<IntView> v(x_[i]); v(); ++v) {
        const int j = next_row[at(v.val())];
        if (j == i) continue;
        // The arc may cost more than its edge, the cheaper way round.
        const long long more = arc(i, v.val()) - s.weight(i, j);
        if (s.marginal(i, j) + more >= target) drop[nb++] = v.val();
      }
      for (int k = 0; k < nb; ++k) GECODE_ME_CHECK(x_[i].nq(home, drop[k]));
    }
    return ES_OK;
  }

  // The undirected graph of the arcs left; false when a fixed arc leads a
  // row to itself (no circuit through every row then).
  bool fill_graph(Scratch& s) const {
    const int r = x_.size();
    const std::vector<int>& next_row = links_->next_row;
    s.weight.assign(r, r, OneTreeAscent::kNoEdge);
    s.forced.clear();
    for (int i = 0; i < r; ++i) {
      for (Int::ViewValues<IntView> v(x_[i]); v(); ++v) {
        const int j = next_row[at(v.val())];
        if (j == i) continue;
        const long long c = arc(i, v.val());
        long long& w = s.weight(i, j);
        if (w == OneTreeAscent::kNoEdge || c < w) w = s.weight(j, i) = c;
      }
    }
    // A fixed arc is the edge's only use: it costs what that arc costs.
    for (int i = 0; i < r; ++i) {
      if (!x_[i].assigned()) continue;
      const int j = next_row[at(x_[i].val())];
      if (j == i) return false;
      s.weight(i, j) = s.weight(j, i) = arc(i, x_[i].val());
      s.forced.emplace_back(i, j);
    }
    return true;
  }

  ViewArray<IntView> x_;
  ViewArray<IntView> group_;
  IntView total_;
  std::shared_ptr<const Links> links_;
  long long* pi_ = nullptr;  // the penalties, one per row
  bool ascended_ = false;    // whether pi_ comes from an ascent
  bool rerun_ = false;       // whether it has run in this space (a copy starts afresh)
};

}  // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): Home and IntVar by value, as Gecode's
void circuit_tree_bound(Home home, const IntVarArgs& x, const IntVarArgs& group, IntVar total,
                        std::shared_ptr<const AssignmentCosts> costs,
                        const std::vector<int>& next_row, CycleJoin join) {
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
  GECODE_POST;
  if (rows < 3) return;
  auto links = std::make_shared<Links>();
  links->costs = std::move(costs);
  links->next_row = next_row;
  links->filter = join == CycleJoin::filter;
  ViewArray<IntView> xv(home, x);
  ViewArray<IntView> gv(home, group);
  (void)new (home) TreeBound(home, xv, gv, total, std::move(links));
}

}  // namespace uav
