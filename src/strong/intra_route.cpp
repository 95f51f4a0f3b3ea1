#include "strong/intra_route.hpp"

#include <algorithm>
#include <cassert>

namespace uav::strong {

void Prefix::build(const Context& cx, int k, std::span<const int> route) {
  const std::size_t n = route.size();
  forward.resize(n);
  backward.resize(n);
  forward[0] = 0;
  backward[0] = 0;
  for (std::size_t p = 1; p < n; ++p) {
    forward[p] = forward[p - 1] + cx.leg(k, route[p - 1], route[p]);
    backward[p] = backward[p - 1] + cx.leg(k, route[p], route[p - 1]);
  }
}

Duration two_opt_delta(const Context& cx, int k, std::span<const int> route, const Prefix& prefix,
                       int i, int j) noexcept {
  const auto iu = static_cast<std::size_t>(i);
  const auto ju = static_cast<std::size_t>(j);
  const Duration before = prefix.forward[ju + 1] - prefix.forward[iu - 1];
  const Duration after = cx.leg(k, route[iu - 1], route[ju]) + prefix.backward[ju] -
                         prefix.backward[iu] + cx.leg(k, route[iu], route[ju + 1]);
  return after - before;
}

Duration or_opt_delta(const Context& cx, int k, std::span<const int> route, const Prefix& prefix,
                      int i, int j, int p, bool reversed) noexcept {
  const auto iu = static_cast<std::size_t>(i);
  const auto ju = static_cast<std::size_t>(j);
  const auto pu = static_cast<std::size_t>(p);
  const int a = route[iu - 1];
  const int b = route[ju + 1];
  const int f = route[iu];
  const int l = route[ju];
  const int x = route[pu];
  const int y = route[pu + 1];
  Duration delta =
      static_cast<Duration>(cx.leg(k, a, b)) - cx.leg(k, a, f) - cx.leg(k, l, b) - cx.leg(k, x, y);
  if (reversed) {
    delta += static_cast<Duration>(cx.leg(k, x, l)) + cx.leg(k, f, y) +
             (prefix.backward[ju] - prefix.backward[iu]) -
             (prefix.forward[ju] - prefix.forward[iu]);
  } else {
    delta += static_cast<Duration>(cx.leg(k, x, f)) + cx.leg(k, l, y);
  }
  return delta;
}

void apply_two_opt(std::vector<int>& route, int i, int j) {
  std::reverse(route.begin() + i, route.begin() + j + 1);
}

void apply_or_opt(std::vector<int>& route, int i, int j, int p, bool reversed) {
  const int len = j - i + 1;
  int seg[3];
  assert(len <= 3);
  for (int q = 0; q < len; ++q) seg[q] = route[static_cast<std::size_t>(reversed ? j - q : i + q)];
  route.erase(route.begin() + i, route.begin() + j + 1);
  const int at = p > j ? p - len + 1 : p + 1;
  route.insert(route.begin() + at, seg, seg + len);
}

namespace {

struct IntraMove {
  Duration delta = 0;
  int kind = -1;  // 0: 2-opt, 1: or-opt, 2: or-opt reversed
  int i = 0, j = 0, p = 0;
};

// Every 2-opt and or-opt move of the route.
void full_pass(const Context& cx, int k, std::span<const int> route, const Prefix& prefix,
               IntraMove& best) {
  const int n = static_cast<int>(route.size());
  for (int i = 1; i < n - 2; ++i)
    for (int j = i + 1; j <= n - 2; ++j) {
      const Duration d = two_opt_delta(cx, k, route, prefix, i, j);
      if (d < best.delta) best = {d, 0, i, j, 0};
    }
  for (int len = 1; len <= 3; ++len)
    for (int i = 1; i + len - 1 <= n - 2; ++i) {
      const int j = i + len - 1;
      for (int p = 0; p <= n - 2; ++p) {
        if (p >= i - 1 && p <= j) continue;
        const Duration d = or_opt_delta(cx, k, route, prefix, i, j, p, false);
        if (d < best.delta) best = {d, 1, i, j, p};
        if (len > 1) {
          const Duration dr = or_opt_delta(cx, k, route, prefix, i, j, p, true);
          if (dr < best.delta) best = {dr, 2, i, j, p};
        }
      }
    }
}

// The moves at position i that make a new leg from a task to one of its
// near_out tasks or into a task from one of its near_in tasks, and those that
// make a leg from the start or to the end: reversals of i..j and moves of
// i..i+len-1. prefix.position holds the positions of the route's tasks.
void granular_at(const Context& cx, const Routes& r, int k, std::span<const int> route,
                 const Prefix& prefix, int i, IntraMove& best) {
  const int n = static_cast<int>(route.size());
  const std::vector<int>& pos = prefix.position;
  const auto in_route = [&](int t) { return r.machine_of[static_cast<std::size_t>(t)] == k; };
  const auto two_opt = [&](int j) {
    if (j <= i || j > n - 2) return;
    const Duration d = two_opt_delta(cx, k, route, prefix, i, j);
    if (d < best.delta) best = {d, 0, i, j, 0};
  };
  // Reversing i..j makes the legs route[i-1] -> route[j] and route[i] -> route[j+1].
  if (i < n - 2) {
    const int a = route[static_cast<std::size_t>(i - 1)];
    if (cx.is_task(a)) {
      for (const int v : cx.out_near(k, a))
        if (in_route(v)) two_opt(pos[static_cast<std::size_t>(v)]);
    } else {
      for (int j = i + 1; j <= n - 2; ++j) two_opt(j);
    }
    for (const int w : cx.out_near(k, route[static_cast<std::size_t>(i)]))
      if (in_route(w)) two_opt(pos[static_cast<std::size_t>(w)] - 1);
    two_opt(n - 2);
  }
  // Moving i..j between p and p + 1 makes the legs route[p] -> first and
  // last -> route[p+1] (first and last swap places when reversed).
  for (int len = 1; len <= 3 && i + len - 1 <= n - 2; ++len) {
    const int j = i + len - 1;
    const auto or_opt = [&](int p, bool reversed) {
      if (p < 0 || p > n - 2 || (p >= i - 1 && p <= j)) return;
      const Duration d = or_opt_delta(cx, k, route, prefix, i, j, p, reversed);
      if (d < best.delta) best = {d, reversed ? 2 : 1, i, j, p};
    };
    for (int rev = 0; rev < (len > 1 ? 2 : 1); ++rev) {
      const int first = route[static_cast<std::size_t>(rev ? j : i)];
      const int last = route[static_cast<std::size_t>(rev ? i : j)];
      for (const int x : cx.in_near(k, first))
        if (in_route(x)) or_opt(pos[static_cast<std::size_t>(x)], rev == 1);
      for (const int y : cx.out_near(k, last))
        if (in_route(y)) or_opt(pos[static_cast<std::size_t>(y)] - 1, rev == 1);
      or_opt(0, rev == 1);
      or_opt(n - 2, rev == 1);
    }
  }
}

void apply(std::vector<int>& route, const IntraMove& move) {
  if (move.kind == 0)
    apply_two_opt(route, move.i, move.j);
  else
    apply_or_opt(route, move.i, move.j, move.p, move.kind == 2);
}

// Stamps the tasks whose legs the move changes (before it is applied).
void mark_move(const Context& cx, Routes& r, std::span<const int> route, const IntraMove& move) {
  const auto at = [&](int p) { mark_changed(cx, r, route[static_cast<std::size_t>(p)]); };
  at(move.i - 1);
  at(move.i);
  at(move.j);
  at(move.j + 1);
  if (move.kind != 0) {
    at(move.p);
    at(move.p + 1);
  }
}

void index_positions(const Context& cx, std::span<const int> route, Prefix& prefix) {
  prefix.position.resize(static_cast<std::size_t>(cx.nb_tasks));
  for (std::size_t p = 1; p + 1 < route.size(); ++p)
    prefix.position[static_cast<std::size_t>(route[p])] = static_cast<int>(p);
}

// Sweeps over the positions, applying the best granular move at each one as
// soon as it is found (a pass costs a few neighbours per position, so a long
// route improves in a few sweeps instead of a pass per move). Only positions
// next to a task changed since the last complete search of the route are
// looked at, then those changed by the previous sweep.
bool optimise_granular(const Context& cx, Routes& r, int k, Prefix& prefix, Poll* poll) {
  const auto ku = static_cast<std::size_t>(k);
  std::vector<int>& route = r.route[ku];
  bool changed = false;
  std::int64_t since = r.optimised_at[ku];
  const auto hot = [&](int i) {
    for (int q = i - 1; q <= i + 1; ++q) {
      const int node = route[static_cast<std::size_t>(q)];
      if (cx.is_task(node) && r.task_changed_at[static_cast<std::size_t>(node)] > since)
        return true;
    }
    return false;
  };
  for (bool again = true; again;) {
    again = false;
    const std::int64_t sweep_start = r.clock;
    prefix.build(cx, k, route);
    index_positions(cx, route, prefix);
    for (int i = 1; i <= static_cast<int>(route.size()) - 2; ++i) {
      if (!hot(i)) continue;
      if (poll && (*poll)(16L * (cx.granularity + 2))) return changed;
      IntraMove best;
      granular_at(cx, r, k, route, prefix, i, best);
      if (best.kind < 0) continue;
      r.changed_at[ku] = ++r.clock;
      mark_move(cx, r, route, best);
      apply(route, best);
      r.duration[ku] += best.delta;
      assert(r.duration[ku] == route_duration(cx.sc, k, route, cx.sorties(k)));
      changed = again = true;
      prefix.build(cx, k, route);
      index_positions(cx, route, prefix);
      --i;  // the same position again
    }
    since = sweep_start;
  }
  r.optimised_at[ku] = r.clock;
  return changed;
}

// Every 2-opt and or-opt move of a route flown in sorties, each moved route
// evaluated by its best split; an order that no split can fly is never taken.
bool optimise_sorties(const Context& cx, Routes& r, int k, Prefix& prefix, Poll* poll) {
  const auto ku = static_cast<std::size_t>(k);
  std::vector<int>& route = r.route[ku];
  std::vector<int>& trial = prefix.trial;
  bool changed = false;
  for (;;) {
    const int n = static_cast<int>(route.size());
    if (n < 4) break;
    if (poll && (*poll)(6L * n * n * n)) break;
    IntraMove best;
    const Duration now = r.duration[ku];
    const auto consider = [&](int kind, int i, int j, int p) {
      trial.assign(route.begin(), route.end());
      apply(trial, IntraMove{0, kind, i, j, p});
      const Duration d = route_duration(cx.sc, k, trial, cx.sorties(k));
      if (d == kNoSplit) return;
      if (d - now < best.delta) best = {d - now, kind, i, j, p};
    };
    for (int i = 1; i < n - 2; ++i)
      for (int j = i + 1; j <= n - 2; ++j) consider(0, i, j, 0);
    for (int len = 1; len <= 3; ++len)
      for (int i = 1; i + len - 1 <= n - 2; ++i) {
        const int j = i + len - 1;
        for (int p = 0; p <= n - 2; ++p) {
          if (p >= i - 1 && p <= j) continue;
          consider(1, i, j, p);
          if (len > 1) consider(2, i, j, p);
        }
      }
    if (best.kind < 0) break;
    apply(route, best);
    r.duration[ku] += best.delta;
    assert(r.duration[ku] == route_duration(cx.sc, k, route, cx.sorties(k)));
    changed = true;
  }
  if (changed) {
    r.changed_at[ku] = ++r.clock;
    for (const int node : route) mark_changed(cx, r, node);
  }
  r.optimised_at[ku] = r.clock;
  return changed;
}

}  // namespace

bool optimise_route(const Context& cx, Routes& r, int k, Prefix& prefix, Poll* poll) {
  if (cx.sorties(k)) return optimise_sorties(cx, r, k, prefix, poll);
  const auto ku = static_cast<std::size_t>(k);
  std::vector<int>& route = r.route[ku];
  // A full pass reads about 2-opt's n^2 / 2 and or-opt's 5 n^2 pairs of legs,
  // a granular one some 16 per neighbour and position, but only around the
  // tasks changed since the last search (a few of them after a ruin): a
  // route is searched granularly when that is less than four full passes
  // (above about 17 tasks with lists of 24).
  const long n0 = static_cast<long>(route.size());
  if (cx.granular && 16L * (cx.granularity + 2) < 24L * n0)
    return optimise_granular(cx, r, k, prefix, poll);
  bool changed = false;
  for (;;) {
    const int n = static_cast<int>(route.size());
    if (n < 4) break;  // fewer than two tasks: nothing to reorder
    if (poll && (*poll)(6L * n * n)) break;
    prefix.build(cx, k, route);
    IntraMove best;
    full_pass(cx, k, route, prefix, best);
    if (best.kind < 0) break;
    apply(route, best);
    r.duration[ku] += best.delta;
    assert(r.duration[ku] == route_duration(cx.sc, k, route, cx.sorties(k)));
    changed = true;
  }
  if (changed) {
    r.changed_at[ku] = ++r.clock;
    for (const int node : route) mark_changed(cx, r, node);
  }
  r.optimised_at[ku] = r.clock;
  return changed;
}

}  // namespace uav::strong
