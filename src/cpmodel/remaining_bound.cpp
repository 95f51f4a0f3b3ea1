#include "cpmodel/remaining_bound.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

#include "cpmodel/greedy_walks.hpp"
#include "cpmodel/ng_walks.hpp"
#include "cpmodel/walk_count.hpp"

namespace uav {

using namespace Gecode;
using Int::IntView;

namespace {

std::size_t at(int v) {
  return static_cast<std::size_t>(v);
}

constexpr long long kNo = WalkLegs::kNoLeg;
// Machines matched to the incumbent's durations in every order: m! orders.
constexpr int kMaxMatched = 5;

struct Scratch {
  std::vector<char> routed;
  std::vector<long long> done;               // a complete route's duration, or -1
  std::vector<long long> spent;              // the open machine's time so far, else 0
  std::vector<std::vector<long long>> need;  // by machine: needs()
  std::vector<long long> room, cap;
  std::vector<int> order;
  std::vector<int> left;     // the tasks left
  std::vector<int> allowed;  // those that one machine may take
  std::vector<long long> in, out;
  std::vector<int> index;  // a node's row and column in legs, or -1
  // By machine: its legs, the time it has left at most, whether need holds
  // the walks that remember their neighbourhoods yet, and the lengths of
  // routes it can fly (greedy_walks.hpp): what the count may drop to.
  std::vector<WalkLegs> legs;
  std::vector<long long> left_at_most;
  std::vector<char> strong;
  std::vector<std::vector<long long>> route;
  WalkScratch walks;
  NgScratch ng;
  std::vector<long long> ng_shortest;
  RouteScratch routes;
};

Scratch& scratch(int m) {
  thread_local Scratch s;
  const auto size = static_cast<std::size_t>(m);
  if (s.need.size() < size) {
    s.need.resize(size);
    s.legs.resize(size);
    s.route.resize(size);
  }
  return s;
}

// Which counts the checks use: each machine's need as far as it is known
// (the most it can take: if the checks fail with these, they fail with the
// sharpest need), or the routes that it can fly where its need is not the
// sharpest yet (the least the sharpest need lets it take: if the checks hold
// with these, they hold with the sharpest need).
enum class Counts { kMost, kLeast };

class RemainingBound : public Propagator {
 public:
  RemainingBound(Home home, ViewArray<IntView>& succ, ViewArray<IntView>& machine,
                 ViewArray<IntView>& duration, std::shared_ptr<const Incumbent> incumbent,
                 std::shared_ptr<const ModelData> data)
      : Propagator(home),
        succ_(succ),
        machine_(machine),
        duration_(duration),
        incumbent_(std::move(incumbent)),
        data_(std::move(data)) {
    home.notice(*this, AP_DISPOSE);
    succ_.subscribe(home, *this, Int::PC_INT_VAL);
    machine_.subscribe(home, *this, Int::PC_INT_DOM);
    duration_.subscribe(home, *this, Int::PC_INT_BND);
  }
  RemainingBound(Space& home, RemainingBound& p)
      : Propagator(home, p), incumbent_(p.incumbent_), data_(p.data_) {
    succ_.update(home, p.succ_);
    machine_.update(home, p.machine_);
    duration_.update(home, p.duration_);
  }
  Propagator* copy(Space& home) override { return new (home) RemainingBound(home, *this); }
  PropCost cost(const Space&, const ModEventDelta&) const override {
    return PropCost::cubic(PropCost::HI, succ_.size());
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
    incumbent_.~shared_ptr();
    data_.~shared_ptr();
    (void)Propagator::dispose(home);
    return sizeof(*this);
  }

  ExecStatus propagate(Space& home, const ModEventDelta&) override {
    const ModelData& d = *data_;
    const NodeNumbering nodes = d.numbering();
    Scratch& s = scratch(d.m);
    s.routed.assign(at(d.n), 0);
    // The first machine whose route is open: its last fixed node and time;
    // the durations of the complete routes before it.
    s.done.assign(at(d.m), -1);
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
      s.done[at(k)] = time;
    }
    if (k == d.m) return home.ES_SUBSUMED(*this);  // every route is complete
    s.left.clear();
    for (int v = 0; v < d.n; ++v)
      if (s.routed[at(v)] == 0) s.left.push_back(v);
    s.spent.assign(at(d.m), 0);
    s.spent[at(k)] = time;
    s.left_at_most.assign(at(d.m), 0);
    s.strong.assign(at(d.m), 1);
    for (int j = k; j < d.m; ++j) {
      const int origin = j == k ? last : nodes.start(j);
      s.left_at_most[at(j)] = duration_[j].max() - s.spent[at(j)];
      s.strong[at(j)] = 0;
      needs(s, j, origin, s.left_at_most[at(j)], s.need[at(j)]);
    }
    s.room.resize(at(d.m));
    // The walks that remember their neighbourhoods cost the most: they are
    // found only for the machines whose counts could still change the
    // answer, one at a time, until the counts at most fail or the counts at
    // least hold.
    for (;;) {
      if (!holds(s, k, Counts::kMost)) return ES_FAILED;
      if (holds(s, k, Counts::kLeast)) {
        assert(holds_sharpest(s, k));
        return ES_FIX;
      }
      // Once every machine is sharpened, both counts are the same.
      const int j = weakest(s, k);
      if (j < 0) return ES_FIX;
      strengthen(s, j);
    }
  }

 private:
  // need[c - 1]: a lower bound on the time machine j needs from origin to
  // fly c of the tasks left and reach its end, for every c up to the
  // largest whose bound fits within room; kNo or more where no route of c
  // of them ends. The larger of two bounds: the cheapest legs in and out of each
  // task, and the shortest walk of c tasks.
  void needs(Scratch& s, int j, int origin, long long room, std::vector<long long>& need) const {
    need.clear();
    s.allowed.clear();
    for (int v : s.left)
      if (machine_[v].in(j)) s.allowed.push_back(v);
    if (s.allowed.empty() || room < 0) return;
    fill_legs(s, j, origin);
    const std::size_t q = s.allowed.size();
    const WalkLegs& legs = s.legs[at(j)];
    s.in.clear();
    s.out.clear();
    long long into_end = kNo;
    long long out_of_origin = kNo;
    for (std::size_t v = 0; v < q; ++v) {
      long long in = kNo;
      long long out = kNo;
      for (std::size_t u = 0; u <= q; ++u) {
        if (u == v) continue;
        in = std::min(in, legs.at(u, v));
        out = std::min(out, legs.at(v, u));
      }
      // A task that machine j cannot reach or leave is not one it takes.
      if (in >= kNo || out >= kNo) continue;
      s.in.push_back(in);
      s.out.push_back(out);
      into_end = std::min(into_end, legs.at(v, q));
      out_of_origin = std::min(out_of_origin, legs.at(q, v));
    }
    if (s.in.empty() || into_end >= kNo || out_of_origin >= kNo) return;
    std::sort(s.in.begin(), s.in.end());
    std::sort(s.out.begin(), s.out.end());
    // First the cheapest legs, then the walks only as far as those allow.
    long long by_in = into_end;
    long long by_out = out_of_origin;
    for (std::size_t i = 0; i < s.in.size(); ++i) {
      by_in += s.in[i];
      by_out += s.out[i];
      const long long cheapest = std::max(by_in, by_out);
      if (cheapest > room) break;
      need.push_back(cheapest);
    }
    shortest_walks(legs, room, need.size(), s.walks, s.walks.shortest);
    const std::vector<long long>& walks = s.walks.shortest;
    need.resize(walks.size());
    for (std::size_t i = 0; i < need.size(); ++i) need[i] = std::max(need[i], walks[i]);
    quick_routes(legs, need.size(), s.routes, s.route[at(j)]);
  }

  // Machine j's need sharpened by the walks that remember their
  // neighbourhoods, as far as the need fits within the time it has left.
  static void strengthen(Scratch& s, int j) {
    std::vector<long long>& need = s.need[at(j)];
    if (!need.empty()) {
      shortest_ng_walks(s.legs[at(j)], s.left_at_most[at(j)], need.size(), s.ng, s.ng_shortest);
      const std::vector<long long>& ng = s.ng_shortest;
      need.resize(ng.size());
      for (std::size_t i = 0; i < need.size(); ++i) need[i] = std::max(need[i], ng[i]);
    }
    s.strong[at(j)] = 1;
  }

  // The open machine whose count may drop the most within its largest
  // duration (the first of those not sharpened yet when none may drop).
  static int weakest(const Scratch& s, int k) {
    int pick = -1;
    long long most = -1;
    for (std::size_t j = at(k); j < s.need.size() && j < s.strong.size(); ++j) {
      if (s.strong[j] != 0) continue;
      const long long drop = count(s, j, s.left_at_most[j], Counts::kMost) -
                             count(s, j, s.left_at_most[j], Counts::kLeast);
      if (drop > most) {
        most = drop;
        pick = static_cast<int>(j);
      }
    }
    return pick;
  }

  // The answer with every machine sharpened, to check the one found with
  // fewer (debug builds).
  bool holds_sharpest(Scratch& s, int k) const {
    for (std::size_t j = at(k); j < s.strong.size(); ++j)
      if (s.strong[j] == 0) strengthen(s, static_cast<int>(j));
    return holds(s, k, Counts::kMost);
  }

  // Whether the tasks left fit on the open machines within their largest
  // durations and within the incumbent's caps, by these counts.
  bool holds(Scratch& s, int k, Counts counts) const {
    for (int j = 0; j < data_->m; ++j) s.room[at(j)] = duration_[j].max();
    return enough(s, k, counts) && within_caps(s, k, counts);
  }

  // How many tasks a machine of these needs takes at most within room.
  static long long count(const std::vector<long long>& need, long long room) {
    for (std::size_t c = need.size(); c > 0; --c)
      if (need[c - 1] <= room) return static_cast<long long>(c);
    return 0;
  }

  // Machine j's count within room, by these counts.
  static long long count(const Scratch& s, std::size_t j, long long room, Counts counts) {
    const long long most = count(s.need[j], room);
    if (counts == Counts::kMost || s.strong[j] != 0) return most;
    return std::min(most, count(s.route[j], room));
  }

  // Whether machines k..m-1, each within s.room less what it has spent, can
  // take the tasks left.
  static bool enough(const Scratch& s, int k, Counts counts) {
    long long most = 0;
    for (std::size_t j = at(k); j < s.room.size(); ++j)
      most += count(s, j, s.room[j] - s.spent[j], counts);
    return most >= static_cast<long long>(s.left.size());
  }

  // A planning strictly better than the incumbent, whose durations sorted
  // non-increasingly are the limits L_1 >= ... >= L_m, is, for some i, equal
  // to it in its i - 1 longest routes and shorter in the i-th: its sorted
  // durations are at most (L_1, ..., L_{i-1}, L_i - 1, ..., L_i - 1). For
  // each i, the routes are matched to these caps in every way (a complete
  // route needs a cap at least its duration): the node fails when no i and
  // no matching lets the open machines take the tasks left. Up to
  // kMaxMatched machines; beyond, only each machine's own largest duration
  // counts.
  bool within_caps(Scratch& s, int k, Counts counts) const {
    const int m = data_->m;
    const std::vector<int>* best = incumbent_ != nullptr ? &incumbent_->sorted() : nullptr;
    if (best == nullptr || static_cast<int>(best->size()) != m || m > kMaxMatched) return true;
    const auto limit = [&](int p) { return static_cast<long long>((*best)[at(p)]); };
    s.cap.resize(at(m));
    s.order.resize(at(m));
    for (int i = 0; i < m; ++i) {
      for (int p = 0; p < m; ++p) s.cap[at(p)] = p < i ? limit(p) : limit(i) - 1;
      for (int p = 0; p < m; ++p) s.order[at(p)] = p;
      do {
        bool fits = true;
        for (int j = 0; j < m && fits; ++j) {
          const long long cap = s.cap[at(s.order[at(j)])];
          s.room[at(j)] = std::min<long long>(cap, duration_[j].max());
          fits = j >= k || s.done[at(j)] <= s.room[at(j)];
        }
        if (fits && enough(s, k, counts)) return true;
      } while (std::next_permutation(s.order.begin(), s.order.end()));
    }
    return false;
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
    WalkLegs& legs = s.legs[at(j)];
    legs.reset(q);
    const auto row = [&](std::size_t a, int node) {
      for (Int::ViewValues<IntView> v(succ_[node]); v(); ++v) {
        const int b = s.index[at(v.val())];
        if (b >= 0) legs.at(a, at(b)) = d.leg(j, node, v.val());
      }
    };
    for (std::size_t a = 0; a < q; ++a) row(a, s.allowed[a]);
    row(q, origin);
  }

  ViewArray<IntView> succ_;
  ViewArray<IntView> machine_;
  ViewArray<IntView> duration_;
  std::shared_ptr<const Incumbent> incumbent_;
  std::shared_ptr<const ModelData> data_;
};

}  // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): Home by value, as Gecode's
void remaining_machines_bound(Home home, const IntVarArgs& succ, const IntVarArgs& machine,
                              const IntVarArgs& duration,
                              std::shared_ptr<const Incumbent> incumbent,
                              std::shared_ptr<const ModelData> data) {
  GECODE_POST;
  if (data->m == 0 || data->n == 0) return;
  ViewArray<IntView> sv(home, succ);
  ViewArray<IntView> mv(home, machine);
  ViewArray<IntView> dv(home, duration);
  (void)new (home) RemainingBound(home, sv, mv, dv, std::move(incumbent), std::move(data));
}

}  // namespace uav
