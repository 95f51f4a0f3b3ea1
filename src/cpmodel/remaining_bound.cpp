#include "cpmodel/remaining_bound.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace uav {

using namespace Gecode;
using Int::IntView;

namespace {

std::size_t at(int v) {
  return static_cast<std::size_t>(v);
}

struct Scratch {
  std::vector<char> routed;
  std::vector<int> left;     // the tasks left
  std::vector<int> allowed;  // those that one machine may take
  std::vector<long long> in, out;
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

class RemainingBound : public Propagator {
 public:
  RemainingBound(Home home, ViewArray<IntView>& succ, ViewArray<IntView>& machine,
                 ViewArray<IntView>& duration, std::shared_ptr<const ModelData> data)
      : Propagator(home),
        succ_(succ),
        machine_(machine),
        duration_(duration),
        data_(std::move(data)) {
    home.notice(*this, AP_DISPOSE);
    succ_.subscribe(home, *this, Int::PC_INT_VAL);
    machine_.subscribe(home, *this, Int::PC_INT_DOM);
    duration_.subscribe(home, *this, Int::PC_INT_BND);
  }
  RemainingBound(Space& home, RemainingBound& p) : Propagator(home, p), data_(p.data_) {
    succ_.update(home, p.succ_);
    machine_.update(home, p.machine_);
    duration_.update(home, p.duration_);
  }
  Propagator* copy(Space& home) override { return new (home) RemainingBound(home, *this); }
  PropCost cost(const Space&, const ModEventDelta&) const override {
    return PropCost::quadratic(PropCost::LO, succ_.size());
  }
  void reschedule(Space& home) override {
    succ_.reschedule(home, *this, Int::PC_INT_VAL);
    machine_.reschedule(home, *this, Int::PC_INT_DOM);
    duration_.reschedule(home, *this, Int::PC_INT_BND);
  }
  std::size_t dispose(Space& home) override {
    home.ignore(*this, AP_DISPOSE);
    succ_.cancel(home, *this, Int::PC_INT_VAL);
    machine_.cancel(home, *this, Int::PC_INT_DOM);
    duration_.cancel(home, *this, Int::PC_INT_BND);
    data_.~shared_ptr();
    (void)Propagator::dispose(home);
    return sizeof(*this);
  }

  ExecStatus propagate(Space& home, const ModEventDelta&) override {
    const ModelData& d = *data_;
    const NodeNumbering nodes = d.numbering();
    Scratch& s = scratch();
    s.routed.assign(at(d.n), 0);
    // The first machine whose route is open: its last fixed node and time.
    int k = 0;
    int last = -1;
    long long time = 0;
    for (; k < d.m; ++k) {
      int node = nodes.start(k);
      time = 0;
      for (int steps = 0; steps <= d.nodes && succ_[node].assigned() && !nodes.is_end(node);
           ++steps) {
        const int next = succ_[node].val();
        time += d.leg(k, node, next);
        if (nodes.is_task(next)) s.routed[at(next)] = 1;
        node = next;
      }
      if (!nodes.is_end(node)) {
        last = node;
        break;
      }
    }
    if (k == d.m) return home.ES_SUBSUMED(*this);  // every route is complete
    s.left.clear();
    for (int v = 0; v < d.n; ++v)
      if (s.routed[at(v)] == 0) s.left.push_back(v);
    long long most = 0;  // tasks that machines k..m-1 can take at most
    for (int j = k; j < d.m; ++j) {
      const int origin = j == k ? last : nodes.start(j);
      const long long room = duration_[j].max() - (j == k ? time : 0);
      most += most_tasks(s, j, origin, room);
      if (most >= static_cast<long long>(s.left.size())) return ES_FIX;
    }
    return ES_FAILED;
  }

 private:
  // How many of the tasks left machine j can take at most, from origin
  // within room.
  long long most_tasks(Scratch& s, int j, int origin, long long room) const {
    const ModelData& d = *data_;
    const int end = d.numbering().end(j);
    s.allowed.clear();
    for (int v : s.left)
      if (machine_[v].in(j)) s.allowed.push_back(v);
    if (s.allowed.empty()) return 0;
    s.in.clear();
    s.out.clear();
    long long into_end = -1;
    long long out_of_origin = -1;
    for (int v : s.allowed) {
      long long in = d.leg(j, origin, v);
      long long out = d.leg(j, v, end);
      for (int u : s.allowed) {
        if (u == v) continue;
        in = std::min<long long>(in, d.leg(j, u, v));
        out = std::min<long long>(out, d.leg(j, v, u));
      }
      s.in.push_back(in);
      s.out.push_back(out);
      const long long e = d.leg(j, v, end);
      const long long o = d.leg(j, origin, v);
      into_end = into_end < 0 || e < into_end ? e : into_end;
      out_of_origin = out_of_origin < 0 || o < out_of_origin ? o : out_of_origin;
    }
    std::sort(s.in.begin(), s.in.end());
    std::sort(s.out.begin(), s.out.end());
    long long by_in = into_end;
    long long by_out = out_of_origin;
    long long c = 0;
    for (std::size_t k = 0; k < s.in.size(); ++k) {
      by_in += s.in[k];
      by_out += s.out[k];
      if (by_in > room || by_out > room) break;
      ++c;
    }
    return c;
  }

  ViewArray<IntView> succ_;
  ViewArray<IntView> machine_;
  ViewArray<IntView> duration_;
  std::shared_ptr<const ModelData> data_;
};

}  // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): Home by value, as Gecode's
void remaining_machines_bound(Home home, const IntVarArgs& succ, const IntVarArgs& machine,
                              const IntVarArgs& duration, std::shared_ptr<const ModelData> data) {
  GECODE_POST;
  if (data->m == 0 || data->n == 0) return;
  ViewArray<IntView> sv(home, succ);
  ViewArray<IntView> mv(home, machine);
  ViewArray<IntView> dv(home, duration);
  (void)new (home) RemainingBound(home, sv, mv, dv, std::move(data));
}

}  // namespace uav
