#include "cpmodel/remaining_bound.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "cpmodel/walk_count.hpp"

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
  std::vector<int> index;  // a node's row and column in legs, or -1
  WalkLegs legs;
  WalkScratch walks;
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
  // within room: the fewer of the two counts, by walks and by the cheapest
  // legs in and out of each task.
  long long most_tasks(Scratch& s, int j, int origin, long long room) const {
    s.allowed.clear();
    for (int v : s.left)
      if (machine_[v].in(j)) s.allowed.push_back(v);
    if (s.allowed.empty()) return 0;
    fill_legs(s, j, origin);
    const std::size_t q = s.allowed.size();
    const WalkLegs& legs = s.legs;
    constexpr long long kNo = WalkLegs::kNoLeg;
    const auto less = [](long long a, long long b) { return a != kNo && (b == kNo || a < b); };
    s.in.clear();
    s.out.clear();
    long long into_end = kNo;
    long long out_of_origin = kNo;
    for (std::size_t v = 0; v < q; ++v) {
      long long in = kNo;
      long long out = kNo;
      for (std::size_t u = 0; u <= q; ++u) {
        if (u == v) continue;
        if (less(legs.at(u, v), in)) in = legs.at(u, v);
        if (less(legs.at(v, u), out)) out = legs.at(v, u);
      }
      // A task that machine j cannot reach or leave is not one it takes.
      if (in == kNo || out == kNo) continue;
      s.in.push_back(in);
      s.out.push_back(out);
      if (less(legs.at(v, q), into_end)) into_end = legs.at(v, q);
      if (less(legs.at(q, v), out_of_origin)) out_of_origin = legs.at(q, v);
    }
    if (s.in.empty() || into_end == kNo || out_of_origin == kNo) return 0;
    std::sort(s.in.begin(), s.in.end());
    std::sort(s.out.begin(), s.out.end());
    long long by_in = into_end;
    long long by_out = out_of_origin;
    long long c = 0;
    for (std::size_t i = 0; i < s.in.size(); ++i) {
      by_in += s.in[i];
      by_out += s.out[i];
      if (by_in > room || by_out > room) break;
      ++c;
    }
    if (c == 0) return 0;
    return std::min<long long>(c, most_tasks_by_walks(legs, room, s.walks));
  }

  // Machine j's legs among its allowed tasks, origin and end, as far as the
  // successors' domains still allow them.
  void fill_legs(Scratch& s, int j, int origin) const {
    const ModelData& d = *data_;
    const int end = d.end_node(j);
    const std::size_t q = s.allowed.size();
    s.index.assign(at(d.nodes), -1);
    for (std::size_t a = 0; a < q; ++a) s.index[at(s.allowed[a])] = static_cast<int>(a);
    s.index[at(end)] = static_cast<int>(q);
    s.legs.reset(q);
    const auto row = [&](std::size_t a, int node) {
      for (Int::ViewValues<IntView> v(succ_[node]); v(); ++v) {
        const int b = s.index[at(v.val())];
        if (b >= 0) s.legs.at(a, at(b)) = d.leg(j, node, v.val());
      }
    };
    for (std::size_t a = 0; a < q; ++a) row(a, s.allowed[a]);
    row(q, origin);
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
