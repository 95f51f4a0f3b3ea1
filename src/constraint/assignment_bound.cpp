#include "constraint/assignment_bound.hpp"

#include <algorithm>
#include <climits>
#include <vector>

#include "assignment/circuit_join.hpp"
#include "assignment/hungarian.hpp"
#include "utils/matrix.hpp"

namespace uav {

using namespace Gecode;
using Int::IntView;

namespace {

// What the spaces of a search share: the costs and the columns of the
// values (fixed at posting; domains only shrink).
struct Columns {
  std::shared_ptr<const AssignmentCosts> costs;
  int first_value = 0;
  std::vector<int> column;  // of value first_value + k; -1 for none
  int nb_columns = 0;
  std::vector<int> row_of_column;  // circuit links; empty without them
  bool join_filters = true;        // see CycleJoin
};

// The tables and buffers of the propagations on one thread (a propagation
// runs to its end before the next one starts there): they grow to the
// largest constraint and are then reused, so that a propagation allocates
// nothing.
struct Scratch {
  Matrix<long long> cost;  // the relaxation's table
  long long span = 0;
  long long forbidden = 0;
  AssignmentSolver assignment;
  CycleJoiner joiner;
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

// No circuit links, or a join that only fails: nothing added to any value.
const CircuitJoin kNoJoin{};

class AssignmentBound : public Propagator {
 public:
  static ExecStatus post(Home home, ViewArray<IntView>& x, ViewArray<IntView>& group, IntView total,
                         std::shared_ptr<const Columns> columns) {
    if (x.size() == 0) {
      GECODE_ME_CHECK(total.gq(home, 0));
      return ES_OK;
    }
    if (columns->nb_columns < x.size()) return ES_FAILED;
    (void)new (home) AssignmentBound(home, x, group, total, std::move(columns));
    return ES_OK;
  }

  AssignmentBound(Space& home, AssignmentBound& p) : Propagator(home, p), columns_(p.columns_) {
    x_.update(home, p.x_);
    group_.update(home, p.group_);
    total_.update(home, p.total_);
  }
  Propagator* copy(Space& home) override { return new (home) AssignmentBound(home, *this); }
  PropCost cost(const Space&, const ModEventDelta&) const override {
    return PropCost::cubic(PropCost::LO, x_.size());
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
    columns_.~shared_ptr();
    (void)Propagator::dispose(home);
    return sizeof(*this);
  }

  ExecStatus propagate(Space& home, const ModEventDelta&) override {
    const Columns& c = *columns_;
    Scratch& s = scratch();
    fill_relaxation(s);
    const Assignment& least = s.assignment.solve(s.cost);
    if (least.cost > s.span) return ES_FAILED;
    // With circuit links: the cost of joining the least assignment's cycles.
    const CircuitJoin* join = &kNoJoin;
    if (!c.row_of_column.empty()) {
      join = s.joiner.join(s.cost, least, c.row_of_column, s.forbidden);
      if (join == nullptr) return ES_FAILED;  // the cycles cannot be joined
    }
    const long long bound = least.cost + join->largest;
    if (bound > total_.max()) return ES_FAILED;
    // Failing alone leaves every domain as the plain bound leaves it.
    const bool filter = c.join_filters;
    GECODE_ME_CHECK(total_.gq(home, static_cast<int>(filter ? bound : least.cost)));
    GECODE_ES_CHECK(remove_dear_values(home, s.cost, least, filter ? *join : kNoJoin));
    // Removing values of large reduced cost leaves the least assignment as
    // it is, so one run reaches the fixpoint (with circuit links, joining
    // the cycles may then cost more; the next run sees it). Once every row
    // and group is fixed the bound is the exact sum and total >= it holds
    // for good.
    if (x_.assigned() && (!watches_groups() || group_.assigned())) return home.ES_SUBSUMED(*this);
    return ES_FIX;
  }

 private:
  AssignmentBound(Home home, ViewArray<IntView>& x, ViewArray<IntView>& group, IntView total,
                  std::shared_ptr<const Columns> columns)
      : Propagator(home), x_(x), group_(group), total_(total), columns_(std::move(columns)) {
    home.notice(*this, AP_DISPOSE);
    x_.subscribe(home, *this, Int::PC_INT_DOM);
    if (watches_groups()) group_.subscribe(home, *this, Int::PC_INT_DOM);
    total_.subscribe(home, *this, Int::PC_INT_BND);
  }
  bool watches_groups() const { return !columns_->costs->same_for_every_group(); }
  int column(int value) const {
    return columns_->column[static_cast<std::size_t>(value - columns_->first_value)];
  }
  // The cost of row i taking value, at its cheapest group still possible.
  long long entry(int i, int value, bool by_group) const {
    const AssignmentCosts& costs = *columns_->costs;
    if (!by_group) return costs.cost(0, i, value);
    Int::ViewValues<IntView> g(group_[i]);
    int best = costs.cost(g.val(), i, value);
    for (++g; g(); ++g) best = std::min(best, costs.cost(g.val(), i, value));
    return best;
  }

  // The table of the relaxation over the current domains. Every allowed
  // assignment costs at most `span` in absolute value; a value out of its
  // row's domain is priced `forbidden`, more than any two of them apart, so
  // that the least cost exceeds `span` exactly when no allowed assignment
  // exists.
  void fill_relaxation(Scratch& s) const {
    constexpr long long kUnset = LLONG_MIN;  // no cost (an int) comes near
    const bool by_group = watches_groups();
    s.cost.assign(x_.size(), columns_->nb_columns, kUnset);
    s.span = 0;
    for (int i = 0; i < x_.size(); ++i) {
      long long largest = 0;
      for (Int::ViewValues<IntView> v(x_[i]); v(); ++v) {
        const long long e = entry(i, v.val(), by_group);
        s.cost(i, column(v.val())) = e;
        largest = std::max(largest, e < 0 ? -e : e);
      }
      s.span += largest;
    }
    s.forbidden = 2 * s.span + 1;
    for (long long& e : s.cost.flat())
      if (e == kUnset) e = s.forbidden;
  }

  // Removes every value whose reduced cost, with what joining the cycles
  // then adds at least, would push the bound above total's largest value.
  ExecStatus remove_dear_values(Space& home, const Matrix<long long>& cost, const Assignment& least,
                                const CircuitJoin& join) {
    const long long slack = total_.max() - least.cost;
    const bool joins = join.nb_cycles > 1;
    Region region;
    int* drop = region.alloc<int>(cost.cols());
    for (int i = 0; i < x_.size(); ++i) {
      if (x_[i].assigned()) continue;
      const long long u = least.row_potential[static_cast<std::size_t>(i)];
      int nb = 0;
      for (Int::ViewValues<IntView> v(x_[i]); v(); ++v) {
        const int j = column(v.val());
        const long long reduced =
            cost(i, j) - u - least.column_potential[static_cast<std::size_t>(j)];
        const long long more = joins ? join.beyond(i, j, columns_->row_of_column) : 0;
        if (reduced + more > slack) drop[nb++] = v.val();
      }
      for (int k = 0; k < nb; ++k) GECODE_ME_CHECK(x_[i].nq(home, drop[k]));
    }
    return ES_OK;
  }

  ViewArray<IntView> x_;
  ViewArray<IntView> group_;
  IntView total_;
  std::shared_ptr<const Columns> columns_;
};

}  // namespace

namespace {

std::shared_ptr<Columns> columns_of(const IntVarArgs& x, const IntVarArgs& group,
                                    std::shared_ptr<const AssignmentCosts> costs,
                                    const char* where) {
  if (x.size() != group.size()) throw Int::ArgumentSizeMismatch(where);
  if (!costs) throw Exception(where, "no costs given");
  auto columns = std::make_shared<Columns>();
  if (x.size() > 0) {
    int lo = x[0].min();
    int hi = x[0].max();
    for (int i = 1; i < x.size(); ++i) {
      lo = std::min(lo, x[i].min());
      hi = std::max(hi, x[i].max());
    }
    if (lo < 0 || static_cast<long long>(hi) - lo >= (1 << 20)) throw Int::OutOfLimits(where);
    columns->first_value = lo;
    columns->column.assign(static_cast<std::size_t>(hi - lo) + 1, -1);
    for (int i = 0; i < x.size(); ++i)
      for (IntVarValues v(x[i]); v(); ++v)
        columns->column[static_cast<std::size_t>(v.val() - lo)] = 0;
    for (int& c : columns->column)
      if (c == 0) c = columns->nb_columns++;
  }
  columns->costs = std::move(costs);
  return columns;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): IntVar by value, as Gecode's
void post_bound(Home home, const IntVarArgs& x, const IntVarArgs& group, IntVar total,
                std::shared_ptr<Columns> columns) {
  GECODE_POST;
  ViewArray<IntView> xv(home, x);
  ViewArray<IntView> gv(home, group);
  GECODE_ES_FAIL(AssignmentBound::post(home, xv, gv, total, std::move(columns)));
}

}  // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): Home and IntVar by value, as Gecode's
void assignment_bound(Home home, const IntVarArgs& x, const IntVarArgs& group, IntVar total,
                      std::shared_ptr<const AssignmentCosts> costs) {
  post_bound(home, x, group, total,
             columns_of(x, group, std::move(costs), "uav::assignment_bound"));
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): Home and IntVar by value, as Gecode's
void assignment_circuit_bound(Home home, const IntVarArgs& x, const IntVarArgs& group, IntVar total,
                              std::shared_ptr<const AssignmentCosts> costs,
                              const std::vector<int>& next_row, CycleJoin join) {
  constexpr const char* kWhere = "uav::assignment_circuit_bound";
  auto columns = columns_of(x, group, std::move(costs), kWhere);
  columns->join_filters = join == CycleJoin::filter;
  const int rows = x.size();
  columns->row_of_column.assign(static_cast<std::size_t>(columns->nb_columns), -1);
  std::vector<char> reached(static_cast<std::size_t>(rows), 0);
  for (std::size_t k = 0; k < columns->column.size(); ++k) {
    const int col = columns->column[k];
    if (col < 0) continue;
    const std::size_t value = k + static_cast<std::size_t>(columns->first_value);
    const int row = value < next_row.size() ? next_row[value] : -1;
    if (row < 0 || row >= rows) throw Int::OutOfLimits(kWhere);
    if (reached[static_cast<std::size_t>(row)]++ != 0)
      throw Exception(kWhere, "two values lead to the same row");
    columns->row_of_column[static_cast<std::size_t>(col)] = row;
  }
  post_bound(home, x, group, total, std::move(columns));
}

}  // namespace uav
