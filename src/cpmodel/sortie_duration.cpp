#include "cpmodel/sortie_duration.hpp"

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "sorties/sortie_split.hpp"

namespace uav {

using namespace Gecode;
using Int::IntView;

namespace {

// Work arrays shared by every propagation of the thread: they grow to the
// longest route once.
struct Scratch {
  std::vector<int> order;
  SortieSplitter splitter;
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

class SortieDuration : public Propagator {
 public:
  SortieDuration(Home home, ViewArray<IntView>& succ, IntView duration, const ModelData& data,
                 int k)
      : Propagator(home), succ_(succ), duration_(duration), data_(&data), k_(k) {
    succ_.subscribe(home, *this, Int::PC_INT_VAL);
  }
  SortieDuration(Space& home, SortieDuration& p) : Propagator(home, p), data_(p.data_), k_(p.k_) {
    succ_.update(home, p.succ_);
    duration_.update(home, p.duration_);
  }
  Propagator* copy(Space& home) override { return new (home) SortieDuration(home, *this); }
  PropCost cost(const Space&, const ModEventDelta&) const override {
    return PropCost::quadratic(PropCost::LO, succ_.size());
  }
  void reschedule(Space& home) override { succ_.reschedule(home, *this, Int::PC_INT_VAL); }
  std::size_t dispose(Space& home) override {
    succ_.cancel(home, *this, Int::PC_INT_VAL);
    (void)Propagator::dispose(home);
    return sizeof(*this);
  }

  ExecStatus propagate(Space& home, const ModEventDelta&) override {
    const ModelData& d = *data_;
    const MachineSorties& ms = *d.sorties_of(k_);
    Scratch& s = scratch();
    s.order.clear();
    int node = d.start_node(k_);
    for (int steps = 0; steps <= d.n; ++steps) {
      if (!succ_[node].assigned()) return open(home, ms, s, node);
      const int next = succ_[node].val();
      if (next == d.end_node(k_)) {
        const std::optional<long long> split = s.splitter.duration(*d.sc, k_, ms, s.order);
        if (!split) return ES_FAILED;
        GECODE_ME_CHECK(duration_.eq(home, clamp(*split)));
        return home.ES_SUBSUMED(*this);
      }
      // Another machine's end node: the machine constraints fail it.
      if (!d.numbering().is_task(next)) return ES_FIX;
      s.order.push_back(next);
      node = next;
    }
    return ES_FIX;  // a cycle of tasks: the no-subtour constraint fails it
  }

 private:
  static int clamp(long long v) noexcept {
    return static_cast<int>(std::min<long long>(v, Int::Limits::max + 1LL));
  }

  // The least the route flies out of task t before it next lands: to the
  // base, or to a successor t may still take (a task, or this end node).
  long long onward(int t) const {
    const ModelData& d = *data_;
    long long least = leg_to_base(*d.sc, k_, *d.sorties_of(k_), t);
    for (Int::ViewValues<IntView> v(succ_[t]); v(); ++v)
      if (d.numbering().is_task(v.val()) || v.val() == d.end_node(k_))
        least = std::min<long long>(least, d.leg(k_, t, v.val()));
    return least;
  }

  // The route is open after node (its start, or its last task so far).
  ExecStatus open(Space& home, const MachineSorties& ms, Scratch& s, int node) {
    const ModelData& d = *data_;
    if (!s.order.empty()) {
      const std::optional<long long> bound =
          s.splitter.open_duration(*d.sc, k_, ms, s.order, onward(node));
      if (!bound) return ES_FAILED;
      GECODE_ME_CHECK(duration_.gq(home, clamp(*bound)));
    }
    // The successors of node that no completion within the duration's
    // largest value can take.
    const long long most = duration_.max();
    std::vector<int>& order = s.order;
    Region r;
    int* gone = r.alloc<int>(succ_[node].size());
    int count = 0;
    for (Int::ViewValues<IntView> v(succ_[node]); v(); ++v) {
      const int next = v.val();
      std::optional<long long> least;
      if (next == d.end_node(k_)) {
        least = s.splitter.duration(*d.sc, k_, ms, order);
      } else if (d.numbering().is_task(next)) {
        order.push_back(next);
        least = s.splitter.open_duration(*d.sc, k_, ms, order, onward(next));
        order.pop_back();
      } else {
        continue;  // another machine's end node
      }
      if (!least || *least > most) gone[count++] = next;
    }
    for (int q = 0; q < count; ++q) GECODE_ME_CHECK(succ_[node].nq(home, gone[q]));
    // A successor bound by the removals extends the route: look again.
    return count > 0 ? ES_NOFIX : ES_FIX;
  }

  ViewArray<IntView> succ_;
  IntView duration_;
  const ModelData* data_;  // owned by the spaces' shared pointer
  int k_;
};

}  // namespace

void sortie_duration(Home home, const IntVarArgs& succ, const IntVar& duration,
                     const ModelData& data, int k) {
  if (home.failed()) return;
  ViewArray<IntView> x(home, succ);
  (void)new (home) SortieDuration(home, x, duration, data, k);
}

int sortie_horizon(const ModelData& data, int k, int horizon) {
  const MachineSorties* ms = data.sorties_of(k);
  if (ms == nullptr) return horizon;
  const long long sorties = static_cast<long long>(data.n) + 2;
  const long long most = sorties * ms->endurance + (sorties - 1) * ms->turnaround;
  return static_cast<int>(std::clamp<long long>(most, horizon, Int::Limits::max));
}

int leg_or_landing(const ModelData& data, int k, int i, int j) noexcept {
  const int leg = data.leg(k, i, j);
  const MachineSorties* ms = data.sorties_of(k);
  if (ms == nullptr) return leg;
  const Scenario& sc = *data.sc;
  const NodeNumbering nodes = data.numbering();
  long long down = 0;
  if (i == nodes.start(k))
    down = ms->start_to_base;
  else if (nodes.is_task(i))
    down = leg_to_base(sc, k, *ms, i);
  else
    return leg;
  long long up = 0;
  if (j == nodes.end(k))
    up = ms->base_to_end;
  else if (nodes.is_task(j))
    up = leg_from_base(sc, k, *ms, j);
  else
    return leg;
  return static_cast<int>(std::min<long long>(leg, down + ms->turnaround + up));
}

}  // namespace uav
