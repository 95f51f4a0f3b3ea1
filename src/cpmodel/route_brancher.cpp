#include "cpmodel/route_brancher.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "run/solution.hpp"

namespace uav {

using namespace Gecode;
using Int::IntView;

namespace {

// How many of the route's last tasks are tried in every order.
constexpr int kDepth = 4;

// Either a binary choice succ[node] = next / != next, or (beaten not empty)
// a single step removing the beaten successors, or (machine >= 0) the mark
// of a remainder: machine's route and those after it, for the tasks rest,
// after routes of durations done (sorted non-increasingly); alternative 0
// goes on, alternative 1 comes once the first is exhausted.
struct Step : public Choice {
  int node;
  int next;
  std::vector<int> beaten;
  int machine = -1;
  std::uint64_t rest = 0;
  std::vector<int> done;
  Step(const Brancher& b, int node_, int next_, std::vector<int> beaten_)
      : Choice(b, beaten_.empty() ? 2 : 1), node(node_), next(next_), beaten(std::move(beaten_)) {}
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

// The last nodes of the open route: anchor a, then tasks s1..sr; and the
// whole route so far: its tasks, their number, the time at the last node.
struct Tail {
  int nodes[kDepth + 1] = {};
  int size = 0;  // anchor included
  std::uint64_t set = 0;
  int tasks = 0;
  int time = 0;
  bool whole = false;       // set, tasks and time are known (fewer than 64 tasks)
  std::uint32_t order = 0;  // the route memo's fingerprint of the tasks' order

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
  // Whether another order of s1..sr reaches v strictly earlier.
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

// Builds the routes one machine after the other: the first node, following
// the bound successors from machine 0's start node, whose successor is still
// open gets its cheapest successor (lowest node on ties), or loses it.
class RouteBrancher : public Brancher {
 public:
  RouteBrancher(const Home& home, ViewArray<IntView>& x, const ModelData& data, RouteMemo* memo,
                RemainderMemo* remainders)
      : Brancher(home),
        x_(x),
        data_(&data),
        memo_(data.n < 64 ? memo : nullptr),
        remainders_(data.n < 64 ? remainders : nullptr) {}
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
    if (starts_remainder(i, k)) return remainder_step(i, k);
    // Both cuts compare the legs of two orders of the same tasks: for a
    // machine with an endurance, whose duration is the best split of its
    // order, a cheaper chain of legs proves nothing, so neither is made.
    const bool single_flight = data_->sorties_of(k) == nullptr;
    const bool memo =
        single_flight && memo_ != nullptr && tail.whole && data_->numbering().is_task(i);
    // A cheaper order of this very route is known, or one as cheap that the
    // search has explored: no value is worth trying.
    if (memo && tail.tasks >= 2 &&
        memo_->dominated_or_record(k, i, tail.set, tail.time, tail.order))
      return new Step(*this, i, -1, values_of(i));
    return successor_step(i, k, tail, memo, single_flight);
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
  // Whether node i is machine k's start node, about to be branched on, with
  // a remainder not marked yet.
  bool starts_remainder(int i, int k) const {
    return remainders_ != nullptr && k >= 1 && k <= RemainderMemo::kMaxDone && marked_ < k &&
           i == data_->start_node(k);
  }

  // Cuts the remainder if it is known exhausted, else marks it, to record it
  // once it is.
  const Choice* remainder_step(int i, int k) const {
    std::uint64_t rest = 0;
    std::vector<int> done;
    remainder(k, rest, done);
    if (remainders_->exhausted(k, rest, done.data())) return new Step(*this, i, -1, values_of(i));
    auto* mark = new Step(*this, i, -1, {});
    mark->machine = k;
    mark->rest = rest;
    mark->done = std::move(done);
    return mark;
  }

  // Removes the successors of i that an order of the route's last tasks, or
  // the route memo, beats; if there are none, tries the cheapest successor.
  const Choice* successor_step(int i, int k, const Tail& tail, bool memo, bool reorder) const {
    std::vector<int> beaten;
    int best = -1;
    int best_leg = 0;
    for (Int::ViewValues<IntView> v(x_[i]); v(); ++v) {
      if ((reorder && tail.beaten(*data_, k, v.val())) ||
          (memo && data_->numbering().is_task(v.val()) &&
           memo_->dominated(k, v.val(), tail.set | std::uint64_t{1} << v.val(),
                            tail.time + data_->leg(k, i, v.val()),
                            RouteMemo::order_step(tail.order, v.val())))) {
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

  // Every value left to node i's successor.
  std::vector<int> values_of(int i) const {
    std::vector<int> values;
    for (Int::ViewValues<IntView> v(x_[i]); v(); ++v) values.push_back(v.val());
    return values;
  }

  // The tasks that the complete routes of machines 0..k-1 leave, and those
  // routes' durations, sorted non-increasingly.
  void remainder(int k, std::uint64_t& rest, std::vector<int>& done) const {
    const ModelData& d = *data_;
    rest = d.n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << d.n) - 1;
    done.assign(static_cast<std::size_t>(k), 0);
    const NodeNumbering nodes = d.numbering();
    std::vector<int> route;
    for (int j = 0; j < k; ++j) {
      int node = nodes.start(j);
      int time = 0;
      route.assign(1, node);
      for (int steps = 0; steps <= d.nodes && !nodes.is_end(node); ++steps) {
        const int next = x_[node].val();
        time += d.leg(j, node, next);
        if (nodes.is_task(next)) rest &= ~(std::uint64_t{1} << next);
        node = next;
        route.push_back(node);
      }
      // A machine with an endurance lasts its best split, as the model's
      // duration of it says (within the range of the model's variables, as
      // every duration the model holds).
      if (const MachineSorties* ms = d.sorties_of(j))
        time = static_cast<int>(route_duration(*d.sc, j, route, ms));
      done[static_cast<std::size_t>(j)] = time;
    }
    std::sort(done.begin(), done.end(), std::greater<>());
  }

  // The node whose successor is to be chosen next, or -1 when every
  // successor is bound; tail (if given) receives the last nodes of its route
  // up to it. Routes complete earlier on this branch stay complete, so the
  // search resumes from the first open machine.
  int open_node(Tail* tail) const {
    const ModelData& d = *data_;
    const NodeNumbering nodes = d.numbering();
    for (; open_machine_ < d.m; ++open_machine_) {
      int i = nodes.start(open_machine_);
      if (tail != nullptr) {
        *tail = Tail{};
        tail->whole = memo_ != nullptr;
      }
      for (int steps = 0; steps <= d.nodes && !nodes.is_end(i); ++steps) {
        if (tail != nullptr) {
          tail->push(i);
          if (tail->whole && nodes.is_task(i)) {
            tail->set |= std::uint64_t{1} << i;
            tail->order = RouteMemo::order_step(tail->order, i);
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

}  // namespace

void branch_routes(Home home, const IntVarArray& succ, const ModelData& data, RouteMemo* memo,
                   RemainderMemo* remainders) {
  ViewArray<IntView> x(home, IntVarArgs(succ));
  (void)new (home) RouteBrancher(home, x, data, memo, remainders);
}

}  // namespace uav
