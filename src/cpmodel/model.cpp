#include "cpmodel/model.hpp"

#include <algorithm>
#include <memory>
#include <numeric>

#include "constraint/assignment_bound.hpp"
#include "constraint/nosubtour.hpp"
#include "cpmodel/neighbourhood.hpp"
#include "utils/failure.hpp"

namespace uav {

using namespace Gecode;
using Int::IntView;

std::shared_ptr<const ModelData> ModelData::make(const std::vector<int>& task_kind,
                                                 const std::vector<int>& kind0_capacity,
                                                 const std::vector<int>& second_capacity,
                                                 const CostMatrices& cost_matrices) {
  auto d = std::make_shared<ModelData>();
  d->sc = &cost_matrices.scenario();
  d->n = static_cast<int>(task_kind.size());
  d->m = static_cast<int>(kind0_capacity.size());
  d->nodes = d->n + 2 * d->m;
  if (d->m == 0 || second_capacity.size() != kind0_capacity.size() ||
      cost_matrices.nb_machines() != d->m || cost_matrices.nb_nodes() != d->nodes)
    index_out_of_bounds();
  // Per-machine tables may still be equal.
  auto equal_tables = [&d] {
    for (int k = 1; k < d->m; ++k)
      for (int i = 0; i < d->nodes; ++i)
        for (int j = 0; j < d->nodes; ++j)
          if (d->leg(k, i, j) != d->leg(0, i, j)) return false;
    return true;
  };
  d->same_legs = cost_matrices.shared() || equal_tables();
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
// With a route memo (route_memo.hpp), the same holds for whole partial
// routes: a route whose set of tasks and last task some other order already
// reached strictly earlier is cut, and so are successors that would make one.
class RouteBrancher : public Brancher {
 public:
  static constexpr int kDepth = 4;

  static void post(Home home, const IntVarArray& succ, const ModelData& data, RouteMemo* memo,
                   RemainderMemo* remainders) {
    ViewArray<IntView> x(home, IntVarArgs(succ));
    (void)new (home) RouteBrancher(home, x, data, memo, remainders);
  }

  RouteBrancher(Space& home, RouteBrancher& b)
      : Brancher(home, b),
        data_(b.data_),
        memo_(b.memo_),
        remainders_(b.remainders_),
        marked_(b.marked_),
        open_machine_(b.open_machine_) {
    x_.update(home, b.x_);
  }
  Brancher* copy(Space& home) override { return new (home) RouteBrancher(home, *this); }

  bool status(const Space&) const override { return open_node(nullptr) >= 0; }

  const Choice* choice(Space&) override {
    Tail tail;
    const int i = open_node(&tail);
    const int k = std::min(open_machine_, data_->m - 1);
    std::vector<int> beaten;
    if (remainders_ != nullptr && k >= 1 && k <= RemainderMemo::kMaxDone && marked_ < k &&
        i == data_->start_node(k)) {
      // Machine k's route is about to start: cut the remainder if it is
      // known exhausted, else mark it, to record it once it is.
      std::uint64_t rest = 0;
      std::vector<int> done;
      remainder(k, rest, done);
      if (remainders_->exhausted(k, rest, done.data())) {
        for (Int::ViewValues<IntView> v(x_[i]); v(); ++v) beaten.push_back(v.val());
        return new Step(*this, i, -1, std::move(beaten));
      }
      auto* mark = new Step(*this, i, -1, {});
      mark->machine = k;
      mark->rest = rest;
      mark->done = std::move(done);
      return mark;
    }
    const bool memo = memo_ != nullptr && tail.whole && i < data_->n;
    if (memo && tail.tasks >= 2 && memo_->dominated_or_record(k, i, tail.set, tail.time)) {
      // A cheaper order of this very route is known: no value is worth trying.
      for (Int::ViewValues<IntView> v(x_[i]); v(); ++v) beaten.push_back(v.val());
      return new Step(*this, i, -1, std::move(beaten));
    }
    int best = -1;
    int best_leg = 0;
    for (Int::ViewValues<IntView> v(x_[i]); v(); ++v) {
      if (tail.beaten(*data_, k, v.val()) ||
          (memo && v.val() < data_->n &&
           memo_->dominated(k, v.val(), tail.set | std::uint64_t{1} << v.val(),
                            tail.time + data_->leg(k, i, v.val())))) {
        beaten.push_back(v.val());
        continue;
      }
      const int l = data_->leg(k, i, v.val());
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
    int machine = 0;
    e >> machine;
    if (machine < 0) return new Step(*this, i, v, std::move(beaten));
    auto mark = std::make_unique<Step>(*this, i, -1, std::vector<int>{});
    mark->machine = machine;
    unsigned int low = 0;
    unsigned int high = 0;
    e >> low >> high;
    mark->rest = std::uint64_t{high} << 32 | low;
    mark->done.resize(static_cast<std::size_t>(machine));
    for (int& d : mark->done) e >> d;
    return mark.release();
  }
  ExecStatus commit(Space& home, const Choice& c, unsigned alt) override {
    const auto& s = static_cast<const Step&>(c);
    if (s.machine >= 0) {
      if (alt == 0) {
        marked_ = s.machine;
        return ES_OK;
      }
      // Every way of doing the remainder has been explored.
      remainders_->record(s.machine, s.rest, s.done.data());
      return ES_FAILED;
    }
    if (!s.beaten.empty()) {
      for (int v : s.beaten) GECODE_ME_CHECK(x_[s.node].nq(home, v));
      return ES_OK;
    }
    if (alt == 0) return me_failed(x_[s.node].eq(home, s.next)) ? ES_FAILED : ES_OK;
    return me_failed(x_[s.node].nq(home, s.next)) ? ES_FAILED : ES_OK;
  }
  void print(const Space&, const Choice& c, unsigned alt, std::ostream& o) const override {
    const auto& s = static_cast<const Step&>(c);
    if (s.machine >= 0)
      o << "remainder of machine " << s.machine << (alt == 0 ? " explored" : " exhausted");
    else if (!s.beaten.empty())
      o << "succ[" << s.node << "] loses " << s.beaten.size() << " beaten values";
    else
      o << "succ[" << s.node << "] " << (alt == 0 ? "=" : "!=") << " " << s.next;
  }

 private:
  // Either a binary choice succ[node] = next / != next, or (beaten not
  // empty) a single step removing the beaten successors, or (machine >= 0)
  // the mark of a remainder: machine's route and those after it, for the
  // tasks rest, after routes of durations done (sorted non-increasingly);
  // alternative 0 goes on, alternative 1 comes once the first is exhausted.
  struct Step : public Choice {
    int node;
    int next;
    std::vector<int> beaten;
    int machine = -1;
    std::uint64_t rest = 0;
    std::vector<int> done;
    Step(const Brancher& b, int node_, int next_, std::vector<int> beaten_)
        : Choice(b, beaten_.empty() ? 2 : 1),
          node(node_),
          next(next_),
          beaten(std::move(beaten_)) {}
    void archive(Archive& e) const override {
      Choice::archive(e);
      e << node << next << static_cast<int>(beaten.size());
      for (int b : beaten) e << b;
      e << machine;
      if (machine < 0) return;
      e << static_cast<unsigned int>(rest & 0xFFFFFFFFU) << static_cast<unsigned int>(rest >> 32);
      for (int d : done) e << d;
    }
  };

  // The tasks that the complete routes of machines 0..k-1 leave, and those
  // routes' durations, sorted non-increasingly.
  void remainder(int k, std::uint64_t& rest, std::vector<int>& done) const {
    const ModelData& d = *data_;
    rest = d.n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << d.n) - 1;
    done.assign(static_cast<std::size_t>(k), 0);
    for (int j = 0; j < k; ++j) {
      int node = d.start_node(j);
      int time = 0;
      for (int steps = 0; steps <= d.nodes && node < d.n + d.m; ++steps) {
        const int next = x_[node].val();
        time += d.leg(j, node, next);
        if (next < d.n) rest &= ~(std::uint64_t{1} << next);
        node = next;
      }
      done[static_cast<std::size_t>(j)] = time;
    }
    std::sort(done.begin(), done.end(), std::greater<>());
  }

  // The last nodes of the open route: anchor a, then tasks s1..sr; and the
  // whole route so far: its tasks, their number, the time at the last node.
  struct Tail {
    int nodes[kDepth + 1] = {};
    int size = 0;  // anchor included
    std::uint64_t set = 0;
    int tasks = 0;
    int time = 0;
    bool whole = false;  // set, tasks and time are known (fewer than 64 tasks)

    void push(int node) {
      if (size == kDepth + 1) {
        for (int k = 1; k <= kDepth; ++k) nodes[k - 1] = nodes[k];
        --size;
      }
      nodes[size++] = node;
    }
    int route_cost(const ModelData& d, int machine, const int* order, int v) const {
      int c = 0;
      int prev = nodes[0];
      for (int k = 0; k + 1 < size; ++k) {
        c += d.leg(machine, prev, order[k]);
        prev = order[k];
      }
      return c + d.leg(machine, prev, v);
    }
    bool beaten(const ModelData& d, int machine, int v) const {
      if (size < 3) return false;  // fewer than two tasks to reorder
      int order[kDepth];
      for (int k = 1; k < size; ++k) order[k - 1] = nodes[k];
      const int r = size - 1;
      const int current = route_cost(d, machine, order, v);
      // Insertion sort: r <= kDepth, and GCC 12 misreads std::sort on a
      // small array here as an out-of-bounds access (-Warray-bounds).
      for (int i = 1; i < r; ++i)
        for (int j = i; j > 0 && order[j - 1] > order[j]; --j) std::swap(order[j - 1], order[j]);
      do {
        if (route_cost(d, machine, order, v) < current) return true;
      } while (std::next_permutation(order, order + r));
      return false;
    }
  };

  RouteBrancher(Home home, ViewArray<IntView>& x, const ModelData& data, RouteMemo* memo,
                RemainderMemo* remainders)
      : Brancher(home),
        x_(x),
        data_(&data),
        memo_(data.n < 64 ? memo : nullptr),
        remainders_(data.n < 64 ? remainders : nullptr) {}

  // The node whose successor is to be chosen next, or -1 when every
  // successor is bound; tail (if given) receives the last nodes of its route
  // up to it. Routes complete earlier on this branch stay complete, so the
  // search resumes from the first open machine.
  int open_node(Tail* tail) const {
    const ModelData& d = *data_;
    for (; open_machine_ < d.m; ++open_machine_) {
      int i = d.start_node(open_machine_);
      if (tail != nullptr) {
        *tail = Tail{};
        tail->whole = memo_ != nullptr;
      }
      for (int steps = 0; steps <= d.nodes && i < d.n + d.m; ++steps) {
        if (tail != nullptr) {
          tail->push(i);
          if (tail->whole && i < d.n) {
            tail->set |= std::uint64_t{1} << i;
            ++tail->tasks;
          }
        }
        if (!x_[i].assigned()) return i;
        const int next = x_[i].val();
        if (tail != nullptr && tail->whole) tail->time += d.leg(open_machine_, i, next);
        i = next;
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
  const ModelData* data_;      // owned by the spaces' shared pointer
  RouteMemo* memo_;            // the exact search's, or none
  RemainderMemo* remainders_;  // the exact search's, or none
  int marked_ = 0;             // the last machine whose remainder is marked
  mutable int open_machine_ = 0;
};

// The legs as the assignment bound reads them: row i is node i's successor.
class LegCosts : public AssignmentCosts {
 public:
  explicit LegCosts(std::shared_ptr<const ModelData> data) : data_(std::move(data)) {}
  int cost(int machine, int row, int value) const override {
    return data_->leg(machine, row, value);
  }
  bool same_for_every_group() const override { return data_->same_legs; }

 private:
  std::shared_ptr<const ModelData> data_;
};

}  // namespace

Model::Model(std::shared_ptr<const ModelData> data, unsigned seed, RouteMemo* memo,
             CycleBound cycles, LegSums leg_sums, RemainderMemo* remainders)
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
    for (int k = 0; k < m; ++k)
      for (int j = 0; j < nodes; ++j) worst = std::max(worst, d.leg(k, i, j));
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
    // Machine kk's row i at kk * nodes; one row when no machine differs
    // (always for a start node, whose machine is fixed).
    const bool own_machine = i >= n;
    IntArgs rows(nodes * m);
    bool same = true;
    for (int kk = 0; kk < m; ++kk)
      for (int j = 0; j < nodes; ++j) {
        rows[kk * nodes + j] = d.leg(kk, i, j);
        same = same && rows[kk * nodes + j] == rows[j];
      }
    IntVar leg(*this, 0, h);
    if (own_machine || same) {
      const int kk = own_machine ? i - n : 0;
      element(*this, IntArgs(rows.slice(kk * nodes, 1, nodes)), succ_[i], leg);
    } else {
      element(*this, rows, succ_[i], nodes, machine_[i], m, leg);
    }
    element(*this, machine_, succ_[i], machine_[i]);
    IntVar arrival(*this, 0, h);
    element(*this, time_, succ_[i], arrival);
    rel(*this, arrival == time_[i] + leg);
    // leg on machine k: its row entry when machine[i] = k, else 0.
    for (int k = 0; k < m && leg_sums == LegSums::posted; ++k) {
      IntArgs table(nodes * m);
      for (int kk = 0; kk < m; ++kk)
        for (int j = 0; j < nodes; ++j) table[kk * nodes + j] = kk == k ? rows[kk * nodes + j] : 0;
      IntVar part(*this, 0, h);
      element(*this, table, succ_[i], nodes, machine_[i], m, part);
      legs_of[static_cast<std::size_t>(k)] << part;
    }
  }
  if (leg_sums == LegSums::posted)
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
  if (cycles != CycleBound::plain) {
    // Rows are the tasks and start nodes; a task leads to its own row, the
    // end node of machine k to the next machine's start node.
    std::vector<int> next_row(static_cast<std::size_t>(nodes), -1);
    for (int t = 0; t < n; ++t) next_row[static_cast<std::size_t>(t)] = t;
    for (int k = 0; k < m; ++k)
      next_row[static_cast<std::size_t>(d.end_node(k))] = d.start_node((k + 1) % m);
    assignment_circuit_bound(
        *this, IntVarArgs(succ_.slice(0, 1, n + m)), IntVarArgs(machine_.slice(0, 1, n + m)), total,
        std::make_shared<LegCosts>(data_), next_row,
        cycles == CycleBound::join_filter ? CycleJoin::filter : CycleJoin::fail_only);
  } else {
    assignment_bound(*this, IntVarArgs(succ_.slice(0, 1, n + m)),
                     IntVarArgs(machine_.slice(0, 1, n + m)), total,
                     std::make_shared<LegCosts>(data_));
  }

  RouteBrancher::post(*this, succ_, d, memo, remainders);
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

void Model::constrain_below(const std::vector<int>& durations) {
  std::vector<int> down = durations;
  std::sort(down.begin(), down.end(), std::greater<>());
  rel(*this, cost(), IRT_LE, IntArgs(down));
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
  NeighbourhoodInput in;
  in.nb_tasks = d.n;
  in.idle = state_ != nullptr ? state_->idle() : 0;
  in.level = state_ != nullptr ? static_cast<int>(state_->level()) : 0;
  if (state_ != nullptr) ++state_->restarts;
  const auto& last = static_cast<const Model&>(*mi.last());
  in.durations = last.durations();
  for (const Plan& p : last.plans()) in.routes.emplace_back(p.begin() + 1, p.end() - 1);
  // Nearness by machine 0's legs there and back.
  in.distance = [&d](int a, int b) { return d.leg(0, a, b) + d.leg(0, b, a); };
  const Neighbourhood nb = choose_neighbourhood(in, [this](unsigned bound) { return rnd_(bound); });
  if (nb.whole) return true;
  relax_around(last, nb.freed);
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
