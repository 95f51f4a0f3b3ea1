#include "cpmodel/model.hpp"

#include <algorithm>
#include <numeric>

#include "constraint/nosubtour.hpp"
#include "utils/failure.hpp"

namespace uav {

using namespace Gecode;
using Int::IntView;

std::shared_ptr<const ModelData> ModelData::make(const std::vector<int>& task_kind,
                                                 const std::vector<int>& kind0_capacity,
                                                 const std::vector<int>& second_capacity,
                                                 const CostMatrices& cost_matrices) {
  auto d = std::make_shared<ModelData>();
  d->n = static_cast<int>(task_kind.size());
  d->m = static_cast<int>(kind0_capacity.size());
  d->nodes = d->n + 2 * d->m;
  if (d->m == 0 || second_capacity.size() != kind0_capacity.size() ||
      cost_matrices.nb_machines() != d->m || cost_matrices.nb_nodes() != d->nodes)
    index_out_of_bounds();
  if (!cost_matrices.shared())
    throw InvalidArgument("the constraint model needs one leg table shared by every machine");
  d->legs.resize(static_cast<std::size_t>(d->nodes) * static_cast<std::size_t>(d->nodes));
  for (int i = 0; i < d->nodes; ++i)
    for (int j = 0; j < d->nodes; ++j)
      d->legs[static_cast<std::size_t>(i * d->nodes + j)] = cost_matrices(0, i, j);
  d->task_kind = task_kind;
  d->kind0_capacity = kind0_capacity;
  d->second_capacity = second_capacity;
  return d;
}

namespace {

// Builds the routes one machine after the other: the first node, following
// the bound successors from machine 0's start node, whose successor is still
// open gets its cheapest successor (lowest node on ties), or loses it.
// Before that, successors that an order of the route's last tasks beats are
// removed in one step: if the route a -> s1 -> ... -> sr -> v (r <= kDepth
// tasks) could visit s1..sr in another order for strictly less, every planning
// through it has a strictly better twin with the same tasks per machine.
class RouteBrancher : public Brancher {
 public:
  static constexpr int kDepth = 4;

  static void post(Home home, const IntVarArray& succ, const ModelData& data) {
    ViewArray<IntView> x(home, IntVarArgs(succ));
    (void)new (home) RouteBrancher(home, x, data);
  }

  RouteBrancher(Space& home, RouteBrancher& b)
      : Brancher(home, b), data_(b.data_), open_machine_(b.open_machine_) {
    x_.update(home, b.x_);
  }
  Brancher* copy(Space& home) override { return new (home) RouteBrancher(home, *this); }

  bool status(const Space&) const override { return open_node(nullptr) >= 0; }

  const Choice* choice(Space&) override {
    Tail tail;
    const int i = open_node(&tail);
    std::vector<int> beaten;
    int best = -1;
    int best_leg = 0;
    for (Int::ViewValues<IntView> v(x_[i]); v(); ++v) {
      if (tail.beaten(*data_, v.val())) {
        beaten.push_back(v.val());
        continue;
      }
      const int l = data_->leg(i, v.val());
      if (best < 0 || l < best_leg) {
        best = v.val();
        best_leg = l;
      }
    }
    if (!beaten.empty()) return new Step(*this, i, -1, std::move(beaten));
    return new Step(*this, i, best, {});
  }
  const Choice* choice(const Space&, Archive& e) override {
    int i = 0;
    int v = 0;
    int size = 0;
    e >> i >> v >> size;
    std::vector<int> beaten(static_cast<std::size_t>(size));
    for (int& b : beaten) e >> b;
    return new Step(*this, i, v, std::move(beaten));
  }
  ExecStatus commit(Space& home, const Choice& c, unsigned alt) override {
    const auto& s = static_cast<const Step&>(c);
    if (!s.beaten.empty()) {
      for (int v : s.beaten) GECODE_ME_CHECK(x_[s.node].nq(home, v));
      return ES_OK;
    }
    if (alt == 0) return me_failed(x_[s.node].eq(home, s.next)) ? ES_FAILED : ES_OK;
    return me_failed(x_[s.node].nq(home, s.next)) ? ES_FAILED : ES_OK;
  }
  void print(const Space&, const Choice& c, unsigned alt, std::ostream& o) const override {
    const auto& s = static_cast<const Step&>(c);
    if (!s.beaten.empty())
      o << "succ[" << s.node << "] loses " << s.beaten.size() << " beaten values";
    else
      o << "succ[" << s.node << "] " << (alt == 0 ? "=" : "!=") << " " << s.next;
  }

 private:
  // Either a binary choice succ[node] = next / != next, or (beaten not
  // empty) a single step removing the beaten successors.
  struct Step : public Choice {
    int node;
    int next;
    std::vector<int> beaten;
    Step(const Brancher& b, int node_, int next_, std::vector<int> beaten_)
        : Choice(b, beaten_.empty() ? 2 : 1),
          node(node_),
          next(next_),
          beaten(std::move(beaten_)) {}
    void archive(Archive& e) const override {
      Choice::archive(e);
      e << node << next << static_cast<int>(beaten.size());
      for (int b : beaten) e << b;
    }
  };

  // The last nodes of the open route: anchor a, then tasks s1..sr.
  struct Tail {
    int nodes[kDepth + 1] = {};
    int size = 0;  // anchor included

    void push(int node) {
      if (size == kDepth + 1) {
        for (int k = 1; k <= kDepth; ++k) nodes[k - 1] = nodes[k];
        --size;
      }
      nodes[size++] = node;
    }
    int route_cost(const ModelData& d, const int* order, int v) const {
      int c = 0;
      int prev = nodes[0];
      for (int k = 0; k + 1 < size; ++k) {
        c += d.leg(prev, order[k]);
        prev = order[k];
      }
      return c + d.leg(prev, v);
    }
    bool beaten(const ModelData& d, int v) const {
      if (size < 3) return false;  // fewer than two tasks to reorder
      int order[kDepth];
      for (int k = 1; k < size; ++k) order[k - 1] = nodes[k];
      const int r = size - 1;
      const int current = route_cost(d, order, v);
      // Insertion sort: r <= kDepth, and GCC 12 misreads std::sort on a
      // small array here as an out-of-bounds access (-Warray-bounds).
      for (int i = 1; i < r; ++i)
        for (int j = i; j > 0 && order[j - 1] > order[j]; --j) std::swap(order[j - 1], order[j]);
      do {
        if (route_cost(d, order, v) < current) return true;
      } while (std::next_permutation(order, order + r));
      return false;
    }
  };

  RouteBrancher(Home home, ViewArray<IntView>& x, const ModelData& data)
      : Brancher(home), x_(x), data_(&data) {}

  // The node whose successor is to be chosen next, or -1 when every
  // successor is bound; tail (if given) receives the last nodes of its route
  // up to it. Routes complete earlier on this branch stay complete, so the
  // search resumes from the first open machine.
  int open_node(Tail* tail) const {
    const ModelData& d = *data_;
    for (; open_machine_ < d.m; ++open_machine_) {
      int i = d.start_node(open_machine_);
      if (tail != nullptr) *tail = Tail{};
      for (int steps = 0; steps <= d.nodes && i < d.n + d.m; ++steps) {
        if (tail != nullptr) tail->push(i);
        if (!x_[i].assigned()) return i;
        i = x_[i].val();
      }
    }
    // Every route is complete; tasks left over can only close cycles, but
    // the search must still bind them to see it.
    if (tail != nullptr) *tail = Tail{};
    for (int i = 0; i < x_.size(); ++i)
      if (!x_[i].assigned()) return i;
    return -1;
  }

  ViewArray<IntView> x_;
  const ModelData* data_;  // owned by the spaces' shared pointer
  mutable int open_machine_ = 0;
};

// Total work bound: the legs of all routes together cost at least the
// cheapest assignment of a successor to every start node and task (each
// task and end node taken once), over the successors still allowed. That
// assignment bounds the total from below; a successor whose reduced cost
// would push the bound over the total's upper bound is removed.
class AssignmentBound : public Propagator {
 public:
  // x: successors of the start nodes and tasks; total: sum of the durations.
  static ExecStatus post(Home home, const ModelData& data, ViewArray<IntView>& x, IntView total) {
    (void)new (home) AssignmentBound(home, data, x, total);
    return ES_OK;
  }
  AssignmentBound(Space& home, AssignmentBound& p) : Propagator(home, p), data_(p.data_) {
    x_.update(home, p.x_);
    total_.update(home, p.total_);
  }
  Propagator* copy(Space& home) override { return new (home) AssignmentBound(home, *this); }
  PropCost cost(const Space&, const ModEventDelta&) const override {
    return PropCost::cubic(PropCost::LO, x_.size());
  }
  void reschedule(Space& home) override {
    x_.reschedule(home, *this, Int::PC_INT_DOM);
    total_.reschedule(home, *this, Int::PC_INT_BND);
  }
  std::size_t dispose(Space& home) override {
    x_.cancel(home, *this, Int::PC_INT_DOM);
    total_.cancel(home, *this, Int::PC_INT_BND);
    (void)Propagator::dispose(home);
    return sizeof(*this);
  }

  ExecStatus propagate(Space& home, const ModEventDelta&) override {
    const ModelData& d = *data_;
    const int size = x_.size();  // rows: n + m nodes; columns: n tasks + m end nodes
    constexpr long long kForbidden = 1000000000LL;
    auto column = [&](int node) { return node < d.n ? node : node - d.m; };
    Region r;
    long long* a = r.alloc<long long>((size + 1) * (size + 1));
    for (int k = 0; k < (size + 1) * (size + 1); ++k) a[k] = kForbidden;
    for (int i = 0; i < size; ++i)
      for (Int::ViewValues<IntView> v(x_[i]); v(); ++v)
        a[(i + 1) * (size + 1) + column(v.val()) + 1] = d.leg(i, v.val());
    // Hungarian method with potentials (rows and columns counted from 1).
    long long* u = r.alloc<long long>(size + 1);
    long long* w = r.alloc<long long>(size + 1);
    long long* minv = r.alloc<long long>(size + 1);
    int* p = r.alloc<int>(size + 1);
    int* way = r.alloc<int>(size + 1);
    bool* used = r.alloc<bool>(size + 1);
    for (int j = 0; j <= size; ++j) {
      u[j] = w[j] = 0;
      p[j] = way[j] = 0;
    }
    for (int i = 1; i <= size; ++i) {
      p[0] = i;
      int j0 = 0;
      for (int j = 0; j <= size; ++j) {
        minv[j] = 4 * kForbidden;
        used[j] = false;
      }
      do {
        used[j0] = true;
        const int i0 = p[j0];
        long long delta = 4 * kForbidden;
        int j1 = 0;
        for (int j = 1; j <= size; ++j) {
          if (used[j]) continue;
          const long long cur = a[i0 * (size + 1) + j] - u[i0] - w[j];
          if (cur < minv[j]) {
            minv[j] = cur;
            way[j] = j0;
          }
          if (minv[j] < delta) {
            delta = minv[j];
            j1 = j;
          }
        }
        for (int j = 0; j <= size; ++j) {
          if (used[j]) {
            u[p[j]] += delta;
            w[j] -= delta;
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
    const long long bound = -w[0];
    if (bound >= kForbidden || bound > total_.max()) return ES_FAILED;
    GECODE_ME_CHECK(total_.gq(home, static_cast<int>(bound)));
    const long long slack = total_.max() - bound;
    for (int i = 0; i < size; ++i) {
      if (x_[i].assigned()) continue;
      Region rr;
      int* drop = rr.alloc<int>(static_cast<int>(x_[i].size()));
      int nb = 0;
      for (Int::ViewValues<IntView> v(x_[i]); v(); ++v) {
        const int j = column(v.val()) + 1;
        if (a[(i + 1) * (size + 1) + j] - u[i + 1] - w[j] > slack) drop[nb++] = v.val();
      }
      for (int k = 0; k < nb; ++k) GECODE_ME_CHECK(x_[i].nq(home, drop[k]));
    }
    return ES_FIX;
  }

 private:
  AssignmentBound(Home home, const ModelData& data, ViewArray<IntView>& x, IntView total)
      : Propagator(home), data_(&data), x_(x), total_(total) {
    x_.subscribe(home, *this, Int::PC_INT_DOM);
    total_.subscribe(home, *this, Int::PC_INT_BND);
  }

  const ModelData* data_;
  ViewArray<IntView> x_;
  IntView total_;
};

}  // namespace

Model::Model(std::shared_ptr<const ModelData> data, unsigned seed)
    : data_(std::move(data)), rnd_(seed) {
  const ModelData& d = *data_;
  const int n = d.n;
  const int m = d.m;
  const int nodes = d.nodes;
  succ_ = IntVarArray(*this, nodes, 0, nodes - 1);
  machine_ = IntVarArray(*this, nodes, 0, m - 1);

  // Successor domains.
  IntArgs ends;
  for (int k = 0; k < m; ++k) ends << d.end_node(k);
  IntArgs tasks_and_ends = IntArgs::create(n, 0) + ends;
  for (int t = 0; t < n; ++t) {
    dom(*this, succ_[t], IntSet(tasks_and_ends));
    rel(*this, succ_[t], IRT_NQ, t);
  }
  for (int k = 0; k < m; ++k) {
    dom(*this, succ_[d.start_node(k)], IntSet(IntArgs::create(n, 0) + IntArgs{d.end_node(k)}));
    rel(*this, succ_[d.end_node(k)], IRT_EQ, d.start_node((k + 1) % m));
    rel(*this, machine_[d.start_node(k)], IRT_EQ, k);
    rel(*this, machine_[d.end_node(k)], IRT_EQ, k);
  }
  distinct(*this, succ_, IPL_DOM);
  cstr(*this, n, m, succ_);

  // Arrival times; the horizon is the sum of every node's largest leg.
  long horizon = 0;
  for (int i = 0; i < n + m; ++i) {
    int worst = 0;
    for (int j = 0; j < nodes; ++j) worst = std::max(worst, d.leg(i, j));
    horizon += worst;
  }
  const int h = static_cast<int>(std::min<long>(horizon, Int::Limits::max));
  time_ = IntVarArray(*this, nodes, 0, h);
  IntVarArgs duration(m);
  for (int k = 0; k < m; ++k) {
    rel(*this, time_[d.start_node(k)], IRT_EQ, 0);
    duration[k] = time_[d.end_node(k)];
  }
  std::vector<IntVarArgs> legs_of(static_cast<std::size_t>(m));
  for (int i = 0; i < n + m; ++i) {
    IntArgs row(nodes);
    for (int j = 0; j < nodes; ++j) row[j] = d.leg(i, j);
    IntVar leg(*this, 0, h);
    element(*this, row, succ_[i], leg);
    element(*this, machine_, succ_[i], machine_[i]);
    IntVar arrival(*this, 0, h);
    element(*this, time_, succ_[i], arrival);
    rel(*this, arrival == time_[i] + leg);
    // leg on machine k: row entry when machine[i] = k, else 0.
    for (int k = 0; k < m; ++k) {
      IntArgs table(nodes * m);
      for (int kk = 0; kk < m; ++kk)
        for (int j = 0; j < nodes; ++j) table[kk * nodes + j] = kk == k ? row[j] : 0;
      IntVar part(*this, 0, h);
      element(*this, table, succ_[i], nodes, machine_[i], m, part);
      legs_of[static_cast<std::size_t>(k)] << part;
    }
  }
  for (int k = 0; k < m; ++k)
    linear(*this, legs_of[static_cast<std::size_t>(k)], IRT_EQ, duration[k]);

  // Capacities, as one cardinality constraint per kind: it sees that k
  // restricted tasks cannot share fewer than k free places.
  auto capacity = [&](int kind, const std::vector<int>& cap) {
    IntVarArgs of_kind;
    for (int t = 0; t < n; ++t)
      if (d.task_kind[static_cast<std::size_t>(t)] == kind) of_kind << machine_[t];
    if (of_kind.size() == 0) return;
    IntSetArgs allowed(m);
    for (int k = 0; k < m; ++k)
      allowed[k] = IntSet(0, std::max(0, cap[static_cast<std::size_t>(k)]));
    count(*this, of_kind, allowed, IntArgs::create(m, 0), IPL_DOM);
  };
  capacity(0, d.kind0_capacity);
  capacity(1, d.second_capacity);

  // Positions along the routes: pos[start node] = 0, pos[succ[i]] = pos[i] +
  // 1. Machine k does pos[end node of k] - 1 tasks, and the counts add up to
  // n: a route cannot end while the later routes could not take the tasks
  // left, and a complete route takes machine k off every other task.
  IntVarArray pos(*this, nodes, 0, n + 1);
  IntVarArgs route_tasks(m);
  for (int k = 0; k < m; ++k) {
    rel(*this, pos[d.start_node(k)], IRT_EQ, 0);
    route_tasks[k] = IntVar(*this, 0, n);
    rel(*this, route_tasks[k] == pos[d.end_node(k)] - 1);
    count(*this, IntVarArgs(machine_.slice(0, 1, n)), k, IRT_EQ, route_tasks[k]);
  }
  linear(*this, route_tasks, IRT_EQ, n);
  for (int i = 0; i < n + m; ++i) {
    IntVar next_pos(*this, 1, n + 1);
    element(*this, pos, succ_[i], next_pos);
    rel(*this, next_pos == pos[i] + 1);
  }

  sorted_ = IntVarArray(*this, m, 0, h);
  sorted(*this, duration, sorted_);

  IntVar total(*this, 0, Int::Limits::max);
  linear(*this, duration, IRT_EQ, total);
  if (!failed()) {
    ViewArray<IntView> x(*this, IntVarArgs(succ_.slice(0, 1, n + m)));
    if (AssignmentBound::post(*this, d, x, total) == ES_FAILED) fail();
  }

  RouteBrancher::post(*this, succ_, d);
  branch(*this, machine_, INT_VAR_NONE(), INT_VAL_MIN());
  branch(*this, time_, INT_VAR_NONE(), INT_VAL_MIN());
}

Model::Model(Model& s) : IntLexMinimizeSpace(s), data_(s.data_), rnd_(s.rnd_), state_(s.state_) {
  succ_.update(*this, s.succ_);
  machine_.update(*this, s.machine_);
  time_.update(*this, s.time_);
  sorted_.update(*this, s.sorted_);
}

Space* Model::copy() {
  return new Model(*this);
}

IntVarArgs Model::cost() const {
  IntVarArgs c(sorted_.size());
  for (int k = 0; k < sorted_.size(); ++k) c[k] = sorted_[sorted_.size() - 1 - k];
  return c;
}

Plans Model::plans() const {
  const ModelData& d = *data_;
  Plans plans(static_cast<std::size_t>(d.m));
  for (int k = 0; k < d.m; ++k) {
    Plan& p = plans[static_cast<std::size_t>(k)];
    int i = d.start_node(k);
    p.push_back(i);
    while (i < d.n + d.m && static_cast<int>(p.size()) <= d.nodes) {
      i = succ_[i].val();
      p.push_back(i);
    }
  }
  return plans;
}

std::vector<int> Model::durations() const {
  std::vector<int> dur(static_cast<std::size_t>(data_->m));
  for (int k = 0; k < data_->m; ++k)
    dur[static_cast<std::size_t>(k)] = time_[data_->end_node(k)].val();
  return dur;
}

bool Model::slave(const MetaInfo& mi) {
  if (mi.type() != MetaInfo::RESTART) return true;
  const ModelData& d = *data_;
  if (mi.last() == nullptr) {
    if (state_ != nullptr && !state_->first_posted && !state_->first.empty()) {
      state_->first_posted = true;
      for (int i = 0; i < d.nodes; ++i)
        rel(*this, succ_[i], IRT_EQ, state_->first[static_cast<std::size_t>(i)]);
    }
    return true;
  }
  const unsigned long idle = state_ != nullptr ? state_->idle() : 0;
  const int level = state_ != nullptr ? static_cast<int>(state_->level()) : 0;
  if (state_ != nullptr) ++state_->restarts;
  const auto& last = static_cast<const Model&>(*mi.last());
  const int base = 3 + static_cast<int>(rnd_(6U));
  if (base >= d.n) return true;  // every task free: the whole problem
  // Two more tasks per level of restarts without improvement.
  const int size = std::min(base + 2 * level, d.n - 1);

  // Machines by rank: longest route first (lowest machine on ties). The
  // focus rank moves down one route every kFocusRestarts restarts without
  // improvement and wraps round: once the longest route cannot be lowered,
  // the second longest may still be, without worsening the first.
  constexpr unsigned long kFocusRestarts = 8;
  constexpr int kRoutesCap = 10;
  const std::vector<int> dur = last.durations();
  const Plans routes = last.plans();
  std::vector<int> by_rank(static_cast<std::size_t>(d.m));
  std::iota(by_rank.begin(), by_rank.end(), 0);
  std::stable_sort(by_rank.begin(), by_rank.end(), [&](int a, int b) {
    return dur[static_cast<std::size_t>(a)] > dur[static_cast<std::size_t>(b)];
  });
  const int ranks = std::max(1, d.m - 1);
  const int focus_rank =
      static_cast<int>((idle / kFocusRestarts) % static_cast<unsigned long>(ranks));
  const int focus = by_rank[static_cast<std::size_t>(focus_rank)];
  auto tasks_of = [&](int k) {
    const Plan& r = routes[static_cast<std::size_t>(k)];
    return std::vector<int>(r.begin() + 1, r.end() - 1);
  };

  // One of three neighbourhoods, each a third of the time:
  //   - the tasks of the focused route and of a partner route, with four
  //     machines or more from level 2 those of a third random route: work
  //     moves between the routes that decide the cost and those that have
  //     room;
  //   - size tasks nearest (by the two legs between them) to a random task
  //     or, below the longest route, to a task of the focused route;
  //   - size tasks drawn at random.
  const unsigned kind = rnd_(3U);
  std::vector<int> freed;
  if (kind == 0 && d.m >= 2) {
    freed = tasks_of(focus);
    // The longest route with any other; a lower route with the shortest
    // or one below it.
    int partner = by_rank.back();
    if (focus_rank == 0)
      partner = by_rank[1 + rnd_(static_cast<unsigned>(d.m - 1))];
    else if (focus_rank + 2 < d.m && rnd_(2U) == 0)
      partner = by_rank[static_cast<std::size_t>(
          focus_rank + 1 + static_cast<int>(rnd_(static_cast<unsigned>(d.m - focus_rank - 1))))];
    const std::vector<int> p = tasks_of(partner);
    freed.insert(freed.end(), p.begin(), p.end());
    if (d.m >= 4 && level >= 2) {
      int third = static_cast<int>(rnd_(static_cast<unsigned>(d.m)));
      if (third != focus && third != partner) {
        const std::vector<int> t = tasks_of(third);
        freed.insert(freed.end(), t.begin(), t.end());
      }
    }
    // Below the longest route, at most kRoutesCap tasks plus two per level,
    // drawn at random: the search then works on fewer, chosen tasks.
    const int cap = focus_rank == 0 ? d.n - 1 : std::min(kRoutesCap + 2 * level, d.n - 1);
    for (int i = 0; i < cap && i < static_cast<int>(freed.size()); ++i)
      std::swap(freed[static_cast<std::size_t>(i)],
                freed[static_cast<std::size_t>(
                    i + static_cast<int>(rnd_(static_cast<unsigned>(freed.size()) -
                                              static_cast<unsigned>(i))))]);
    if (static_cast<int>(freed.size()) > cap) freed.resize(static_cast<std::size_t>(cap));
    if (!freed.empty()) {
      relax_around(last, freed);
      return false;
    }
  }
  std::vector<int> order(static_cast<std::size_t>(d.n));
  std::iota(order.begin(), order.end(), 0);
  if (kind != 2) {
    const std::vector<int> on_focus = tasks_of(focus);
    const int seed = focus_rank == 0 || on_focus.empty()
                         ? static_cast<int>(rnd_(static_cast<unsigned>(d.n)))
                         : on_focus[rnd_(static_cast<unsigned>(on_focus.size()))];
    auto closeness = [&](int t) { return t == seed ? -1 : d.leg(seed, t) + d.leg(t, seed); };
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return closeness(a) < closeness(b); });
  } else {
    for (int i = 0; i < size; ++i)
      std::swap(order[static_cast<std::size_t>(i)],
                order[static_cast<std::size_t>(
                    i + static_cast<int>(rnd_(static_cast<unsigned>(d.n - i))))]);
  }
  freed.assign(order.begin(), order.begin() + size);
  relax_around(last, freed);
  return false;
}

void Model::relax_around(const Model& last, const std::vector<int>& freed) {
  const ModelData& d = *data_;
  std::vector<char> is_free(static_cast<std::size_t>(d.nodes), 0);
  for (int t : freed) is_free[static_cast<std::size_t>(t)] = 1;
  const Plans routes = last.plans();
  for (int k = 0; k < d.m; ++k) {
    // The kept nodes of the route, in order; each is followed by the next
    // kept node or by free tasks.
    int prev = -1;
    for (int v : routes[static_cast<std::size_t>(k)]) {
      if (is_free[static_cast<std::size_t>(v)]) continue;
      if (v < d.n) rel(*this, machine_[v], IRT_EQ, k);
      if (prev >= 0) {
        IntArgs allowed(freed);
        allowed << v;
        dom(*this, succ_[prev], IntSet(allowed));
        rel(*this, time_[prev], IRT_LE, time_[v]);
      }
      prev = v;
    }
  }
}

}  // namespace uav
