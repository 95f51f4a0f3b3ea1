#include "constraint/assignment_bound.hpp"

#include <algorithm>
#include <cassert>
#include <limits>
#include <vector>

namespace uav {

using namespace Gecode;
using Int::IntView;

long long hungarian(int rows, int cols, const long long* a, long long* u, long long* w,
                    int* match) {
  assert(rows <= cols);
  // Rows and columns counted from 1; column 0 and row 0 are the method's
  // virtual start.
  constexpr long long kInfinity = std::numeric_limits<long long>::max() / 4;
  Region r;
  long long* pu = r.alloc<long long>(rows + 1);
  long long* pw = r.alloc<long long>(cols + 1);
  long long* minv = r.alloc<long long>(cols + 1);
  int* p = r.alloc<int>(cols + 1);  // row matched to each column, 0 for none
  int* way = r.alloc<int>(cols + 1);
  bool* used = r.alloc<bool>(cols + 1);
  for (int i = 0; i <= rows; ++i) pu[i] = 0;
  for (int j = 0; j <= cols; ++j) {
    pw[j] = 0;
    p[j] = way[j] = 0;
  }
  for (int i = 1; i <= rows; ++i) {
    p[0] = i;
    int j0 = 0;
    for (int j = 0; j <= cols; ++j) {
      minv[j] = kInfinity;
      used[j] = false;
    }
    do {
      used[j0] = true;
      const int i0 = p[j0];
      long long delta = kInfinity;
      int j1 = 0;
      const long long* row = a + static_cast<std::ptrdiff_t>(i0 - 1) * cols;
      for (int j = 1; j <= cols; ++j) {
        if (used[j]) continue;
        const long long cur = row[j - 1] - pu[i0] - pw[j];
        if (cur < minv[j]) {
          minv[j] = cur;
          way[j] = j0;
        }
        if (minv[j] < delta) {
          delta = minv[j];
          j1 = j;
        }
      }
      for (int j = 0; j <= cols; ++j) {
        if (used[j]) {
          pu[p[j]] += delta;
          pw[j] -= delta;
        } else {
          minv[j] -= delta;
        }
      }
      j0 = j1;
    } while (p[j0] != 0);
    do {
      const int j1 = way[j0];
      p[j0] = p[j1];
      j0 = j1;
    } while (j0 != 0);
  }
  for (int i = 0; i < rows; ++i) u[i] = pu[i + 1];
  for (int j = 0; j < cols; ++j) w[j] = pw[j + 1];
  if (match != nullptr)
    for (int j = 1; j <= cols; ++j)
      if (p[j] != 0) match[p[j] - 1] = j - 1;
  return -pw[0];
}

long long min_arborescence(int nodes, const long long* weight, int root) {
  assert(nodes >= 1 && root >= 0 && root < nodes);
  Region r;
  const int size = nodes;
  // The current (contracted) graph's weights, nodes x nodes, row-major.
  long long* g = r.alloc<long long>(size * size);
  long long* next = r.alloc<long long>(size * size);
  long long* in = r.alloc<long long>(size);
  int* pre = r.alloc<int>(size);
  int* id = r.alloc<int>(size);
  int* seen = r.alloc<int>(size);
  for (int k = 0; k < size * size; ++k) g[k] = weight[k];
  long long total = 0;
  int n = nodes;
  for (;;) {
    // The cheapest arc into every node but the root.
    for (int v = 0; v < n; ++v) {
      in[v] = -1;
      pre[v] = -1;
      if (v == root) continue;
      for (int u = 0; u < n; ++u) {
        const long long c = g[u * n + v];
        if (u != v && c >= 0 && (in[v] < 0 || c < in[v])) {
          in[v] = c;
          pre[v] = u;
        }
      }
      if (in[v] < 0) return -1;
    }
    // Their cycles, each contracted into one node.
    int cycles = 0;
    for (int v = 0; v < n; ++v) {
      id[v] = -1;
      seen[v] = -1;
    }
    for (int v = 0; v < n; ++v) {
      if (v == root) continue;
      total += in[v];
      int x = v;
      while (x != root && seen[x] != v && id[x] < 0) {
        seen[x] = v;
        x = pre[x];
      }
      if (x != root && id[x] < 0 && seen[x] == v) {
        for (int y = pre[x]; y != x; y = pre[y]) id[y] = cycles;
        id[x] = cycles++;
      }
    }
    if (cycles == 0) return total;
    int m = cycles;
    for (int v = 0; v < n; ++v)
      if (id[v] < 0) id[v] = m++;
    // An arc into a cycle now costs what it saves over the cycle's own arc.
    for (int k = 0; k < m * m; ++k) next[k] = -1;
    for (int u = 0; u < n; ++u)
      for (int v = 0; v < n; ++v) {
        const long long c = g[u * n + v];
        if (c < 0 || id[u] == id[v] || v == root) continue;
        const long long reduced = c - in[v];
        long long& e = next[id[u] * m + id[v]];
        if (e < 0 || reduced < e) e = reduced;
      }
    std::swap(g, next);
    root = id[root];
    n = m;
  }
}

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
    const AssignmentCosts& costs = *c.costs;
    const int rows = x_.size();
    const int cols = c.nb_columns;
    const bool by_group = watches_groups();
    auto column = [&](int value) {
      return c.column[static_cast<std::size_t>(value - c.first_value)];
    };
    auto entry = [&](int i, int value) {
      if (!by_group) return costs.cost(0, i, value);
      Int::ViewValues<IntView> g(group_[i]);
      int best = costs.cost(g.val(), i, value);
      for (++g; g(); ++g) best = std::min(best, costs.cost(g.val(), i, value));
      return best;
    };

    Region r;
    long long* a = r.alloc<long long>(rows * cols);
    // Every allowed assignment costs at most `span` in absolute value; a
    // forbidden entry costs more than any two of them apart, so that the
    // least cost exceeds `span` exactly when no allowed assignment exists.
    long long span = 0;
    for (int i = 0; i < rows; ++i) {
      long long* row = a + static_cast<std::ptrdiff_t>(i) * cols;
      long long largest = 0;
      for (Int::ViewValues<IntView> v(x_[i]); v(); ++v) {
        const long long e = entry(i, v.val());
        row[column(v.val())] = e;
        largest = std::max(largest, e < 0 ? -e : e);
      }
      span += largest;
    }
    const long long forbidden = 2 * span + 1;
    for (int i = 0; i < rows; ++i) {
      long long* row = a + static_cast<std::ptrdiff_t>(i) * cols;
      int next = 0;  // columns below are either set above or forbidden
      for (Int::ViewValues<IntView> v(x_[i]); v(); ++v) {
        const int j = column(v.val());
        for (; next < j; ++next) row[next] = forbidden;
        next = j + 1;
      }
      for (; next < cols; ++next) row[next] = forbidden;
    }
    long long* u = r.alloc<long long>(rows);
    long long* w = r.alloc<long long>(cols);
    int* match = r.alloc<int>(rows);
    const long long least = hungarian(rows, cols, a, u, w, match);
    if (least > span) return ES_FAILED;

    // With circuit links: the cycles of the least assignment and the
    // arborescences that join them (see the header), rooted at each cycle.
    const bool circuit = !c.row_of_column.empty();
    int nb_cycles = 1;
    int* cycle = nullptr;
    long long* joined = nullptr;  // by root cycle: arcs entering the others
    long long* left = nullptr;    // by root cycle: arcs leaving the others
    long long join = 0;           // the largest of them
    if (circuit) {
      cycle = r.alloc<int>(rows);
      for (int i = 0; i < rows; ++i) cycle[i] = -1;
      nb_cycles = 0;
      for (int s = 0; s < rows; ++s) {
        if (cycle[s] >= 0) continue;
        for (int i = s; cycle[i] < 0; i = c.row_of_column[static_cast<std::size_t>(match[i])])
          cycle[i] = nb_cycles;
        ++nb_cycles;
      }
      if (nb_cycles > 1) {
        long long* between = r.alloc<long long>(nb_cycles * nb_cycles);
        for (int k = 0; k < nb_cycles * nb_cycles; ++k) between[k] = -1;
        for (int i = 0; i < rows; ++i) {
          const long long* row = a + static_cast<std::ptrdiff_t>(i) * cols;
          for (Int::ViewValues<IntView> v(x_[i]); v(); ++v) {
            const int j = column(v.val());
            const int to = cycle[c.row_of_column[static_cast<std::size_t>(j)]];
            if (to == cycle[i]) continue;
            const long long rc = row[j] - u[i] - w[j];
            long long& e = between[cycle[i] * nb_cycles + to];
            if (e < 0 || rc < e) e = rc;
          }
        }
        // The circuit also leaves every cycle: an arborescence of the
        // reversed arcs is a bound as well.
        long long* back = r.alloc<long long>(nb_cycles * nb_cycles);
        for (int a = 0; a < nb_cycles; ++a)
          for (int b = 0; b < nb_cycles; ++b) back[b * nb_cycles + a] = between[a * nb_cycles + b];
        joined = r.alloc<long long>(nb_cycles);
        left = r.alloc<long long>(nb_cycles);
        for (int root = 0; root < nb_cycles; ++root) {
          joined[root] = min_arborescence(nb_cycles, between, root);
          left[root] = min_arborescence(nb_cycles, back, root);
          // The cycles cannot be joined.
          if (joined[root] < 0 || left[root] < 0) return ES_FAILED;
          join = std::max({join, joined[root], left[root]});
        }
      }
    }
    const long long bound = least + join;
    if (bound > total_.max()) return ES_FAILED;
    // Failing alone leaves every domain as the plain bound leaves it.
    const bool filter = c.join_filters;
    GECODE_ME_CHECK(total_.gq(home, static_cast<int>(filter ? bound : least)));

    const long long slack = total_.max() - least;
    bool all_assigned = true;
    int* drop = r.alloc<int>(cols);
    for (int i = 0; i < rows; ++i) {
      if (x_[i].assigned()) continue;
      const long long* row = a + static_cast<std::ptrdiff_t>(i) * cols;
      int nb = 0;
      for (Int::ViewValues<IntView> v(x_[i]); v(); ++v) {
        const int j = column(v.val());
        long long more = 0;  // what joining the cycles adds at least
        if (filter && nb_cycles > 1) {
          const int to = cycle[c.row_of_column[static_cast<std::size_t>(j)]];
          more = to == cycle[i] ? join : std::max(joined[to], left[cycle[i]]);
        }
        if (row[j] - u[i] - w[j] + more > slack) drop[nb++] = v.val();
      }
      for (int k = 0; k < nb; ++k) GECODE_ME_CHECK(x_[i].nq(home, drop[k]));
      all_assigned = all_assigned && x_[i].assigned();
    }
    // Removing values of large reduced cost leaves the least assignment as
    // it is, so one run reaches the fixpoint (with circuit links, joining
    // the cycles may then cost more; the next run sees it). Once every row and group is
    // fixed the bound is the exact sum and total >= it holds for good.
    if (all_assigned && (!by_group || group_.assigned())) return home.ES_SUBSUMED(*this);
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
    columns->column.assign(static_cast<std::size_t>(hi - lo + 1), -1);
    for (int i = 0; i < x.size(); ++i)
      for (IntVarValues v(x[i]); v(); ++v)
        columns->column[static_cast<std::size_t>(v.val() - lo)] = 0;
    for (int& c : columns->column)
      if (c == 0) c = columns->nb_columns++;
  }
  columns->costs = std::move(costs);
  return columns;
}

void post_bound(Home home, const IntVarArgs& x, const IntVarArgs& group, IntVar total,
                std::shared_ptr<Columns> columns) {
  GECODE_POST;
  ViewArray<IntView> xv(home, x);
  ViewArray<IntView> gv(home, group);
  GECODE_ES_FAIL(AssignmentBound::post(home, xv, gv, total, std::move(columns)));
}

}  // namespace

void assignment_bound(Home home, const IntVarArgs& x, const IntVarArgs& group, IntVar total,
                      std::shared_ptr<const AssignmentCosts> costs) {
  post_bound(home, x, group, total,
             columns_of(x, group, std::move(costs), "uav::assignment_bound"));
}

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
