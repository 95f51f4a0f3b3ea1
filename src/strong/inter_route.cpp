/*
 * Improves pairs of routes by moving tasks between them. improve_between_routes takes pairs from
 * the longest route down, and for each pair the relocations (both ways), swaps and tail exchanges
 * compete for one shared best Move. That move alone is applied, both routes are optimised again,
 * and the whole pass restarts. Granular searches read the positions and hot marks in InterScratch,
 * so mark_hot must run on the same pair just before them. The stamps changed_at, task_changed_at
 * and checked_at, compared with each other, decide which pairs and which tasks are looked at
 * again.
 */
#include "strong/inter_route.hpp"

#include <algorithm>
#include <cassert>
#include <climits>

#include "strong/moved_routes.hpp"

namespace uav::strong {

namespace {

enum class MoveKind { none, relocate, swap, tails };

// new_a and new_b follow the order of the pair, whichever route a string leaves. For a swap, i and
// j are the positions of the two tasks in routes a and b; for tails, they are the last positions
// that routes a and b keep.
struct Move {
  MoveKind kind = MoveKind::none;
  Duration new_a = 0;  // new durations of routes a and b
  Duration new_b = 0;
  // relocate: from route `from` positions i..j (reversed?) to after position p of the other
  int from = 0, i = 0, j = 0, p = 0;
  bool reversed = false;
};

// Keeps the better of the current best move and a candidate (pair order).
inline bool better(const Move& best, Duration a, Duration b, Duration da, Duration db) {
  // Until a move is found, a candidate has to beat the pair's present durations.
  if (best.kind == MoveKind::none) return pair_better(a, b, da, db);
  return pair_better(a, b, best.new_a, best.new_b);
}

// The longer duration of the pair that a move must beat: a move whose new
// duration of either route passes it is not better.
inline Duration limit_of(const Move& best, Duration da, Duration db) {
  return best.kind == MoveKind::none ? std::max(da, db) : std::max(best.new_a, best.new_b);
}

// Relocations of strings of route `from` (machine kf) into route `to` (machine kt).
void search_relocate(const Context& cx, const Routes& r, int kf, int kt, bool from_is_a,
                     InterScratch& s, bool granular, Move& best) {
  const std::vector<char>& hot = from_is_a ? s.hot_a : s.hot_b;
  const std::vector<int>& x = r.route[static_cast<std::size_t>(kf)];
  const std::vector<int>& y = r.route[static_cast<std::size_t>(kt)];
  const Duration df = r.duration[static_cast<std::size_t>(kf)];
  const Duration dt = r.duration[static_cast<std::size_t>(kt)];
  const int nx = static_cast<int>(x.size());
  const int ny = static_cast<int>(y.size());
  // Free places of route kt for tasks of kind 0 and, below, of kind 1; a string fits only if both
  // suffice.
  const int room0 =
      cx.capacity0[static_cast<std::size_t>(kt)] - r.load0[static_cast<std::size_t>(kt)];
  const int room1 =
      cx.capacity1[static_cast<std::size_t>(kt)] - r.load1[static_cast<std::size_t>(kt)];
  for (int len = 1; len <= 3; ++len) {
    // Positions 0 and nx - 1 hold the machine's start and end nodes, which never move, so a string
    // lies within 1..nx - 2.
    for (int i = 1; i + len - 1 <= nx - 2; ++i) {
      const int j = i + len - 1;
      if (granular && !hot[static_cast<std::size_t>(i)] && !hot[static_cast<std::size_t>(j)])
        continue;
      int c0 = 0, c1 = 0;
      // Legs may differ by machine and by direction, hence three sums. For the string 4, 7, 9,
      // internal_t adds kt's legs 4 to 7 and 7 to 9, internal_tr its legs 7 to 4 and 9 to 7.
      Duration internal_f = 0, internal_t = 0, internal_tr = 0;  // own table; other fwd, rev
      for (int q = i; q <= j; ++q) {
        const int kind = cx.kind[static_cast<std::size_t>(x[static_cast<std::size_t>(q)])];
        c0 += kind == 0;
        c1 += kind == 1;
        if (q > i) {
          const int u = x[static_cast<std::size_t>(q - 1)];
          const int v = x[static_cast<std::size_t>(q)];
          internal_f += cx.leg(kf, u, v);
          internal_t += cx.leg(kt, u, v);
          internal_tr += cx.leg(kt, v, u);
        }
      }
      if (c0 > room0 || c1 > room1) continue;
      const int a = x[static_cast<std::size_t>(i) - 1];
      const int b = x[static_cast<std::size_t>(j) + 1];
      const int f = x[static_cast<std::size_t>(i)];
      const int l = x[static_cast<std::size_t>(j)];
      // Without sorties the gap is closed by arithmetic: with a duration of 100, legs of 8 into
      // and 7 out of the string, 5 inside it and 6 for the direct leg, 100 + 6 - 8 - 7 - 5 = 86
      // remains. With sorties, without_string works out the new duration instead.
      const Duration new_from =
          cx.sorties(kf) ? without_string(cx, kf, x, i, j, s.trial)
                         : df + cx.leg(kf, a, b) - cx.leg(kf, a, f) - cx.leg(kf, l, b) - internal_f;
      // A move is better only when both new durations stay at most the
      // longer of the pair it must beat.
      const Duration limit = limit_of(best, df, dt);
      // limit is taken once per string, so it may lag behind `best` while places are tried. It is
      // then merely too wide, and better() still decides.
      if (new_from > limit) continue;
      // Puts the string between y[p] and y[p + 1], so p must lie in 0..ny - 2. The leg between
      // those two is replaced by a leg into the string, its inner legs in the chosen direction,
      // and a leg out of it.
      const auto place = [&](int p, int rev) {
        const int u = y[static_cast<std::size_t>(p)];
        const int v = y[static_cast<std::size_t>(p) + 1];
        const Duration base = dt - cx.leg(kt, u, v);
        const Duration new_to = cx.sorties(kt)
                                    ? with_string(cx, kt, y, p, x, i, j, rev == 1, s.trial)
                                : rev ? base + cx.leg(kt, u, l) + internal_tr + cx.leg(kt, f, v)
                                      : base + cx.leg(kt, u, f) + internal_t + cx.leg(kt, l, v);
        if (new_to > limit) return;
        // `best` is kept in pair order, so the durations are swapped back when the string comes
        // from route b.
        const Duration na = from_is_a ? new_from : new_to;
        const Duration nb = from_is_a ? new_to : new_from;
        const Duration da = from_is_a ? df : dt;
        const Duration db = from_is_a ? dt : df;
        if (better(best, na, nb, da, db)) {
          best = Move{MoveKind::relocate, na, nb, kf, i, j, p, rev == 1};
        }
      };
      if (!granular) {
        for (int p = 0; p <= ny - 2; ++p)
          for (int rev = 0; rev < (len > 1 ? 2 : 1); ++rev) place(p, rev);
        continue;
      }
      // The places next to a near task of the string's new first or last
      // task, and those after the start and before the end.
      for (int rev = 0; rev < (len > 1 ? 2 : 1); ++rev) {
        // Reversed, the string is flown from its old last task to its old first one, so the near
        // lists must be asked for the swapped ends.
        const int first = rev ? l : f;
        const int last = rev ? f : l;
        // Positions are filled in only for the two routes of the pair, so the machine must be
        // checked before a position is read.
        for (const int u : cx.in_near(kt, first))
          if (r.machine_of[static_cast<std::size_t>(u)] == kt)
            place(s.position[static_cast<std::size_t>(u)], rev);
        // The string has to land just before v: with v at position 5, p is 4.
        for (const int v : cx.out_near(kt, last))
          if (r.machine_of[static_cast<std::size_t>(v)] == kt)
            place(s.position[static_cast<std::size_t>(v)] - 1, rev);
        place(0, rev);
        place(ny - 2, rev);
      }
    }
  }
}

// Tries to exchange one task of each route, each taking the other's exact place. Without sorties
// only the two legs around each place change, so a pair of positions costs constant time.
void search_swap(const Context& cx, const Routes& r, int ka, int kb, InterScratch& s, bool granular,
                 Move& best) {
  const std::vector<int>& x = r.route[static_cast<std::size_t>(ka)];
  const std::vector<int>& y = r.route[static_cast<std::size_t>(kb)];
  const Duration da = r.duration[static_cast<std::size_t>(ka)];
  const Duration db = r.duration[static_cast<std::size_t>(kb)];
  const auto ua = static_cast<std::size_t>(ka);
  const auto ub = static_cast<std::size_t>(kb);
  const auto exchange = [&](std::size_t i, std::size_t j) {
    const int u = x[i];
    const int ku = cx.kind[static_cast<std::size_t>(u)];
    const int v = y[j];
    const int kv = cx.kind[static_cast<std::size_t>(v)];
    // Tasks of the same kind leave every load as it was. Otherwise all four loads are checked: a
    // route with 3 tasks of kind 0 and room for 3 cannot give one of kind 1 for one of kind 0, as
    // 3 - 0 + 1 = 4.
    if (ku != kv) {
      if (r.load0[ua] - (ku == 0) + (kv == 0) > cx.capacity0[ua]) return;
      if (r.load1[ua] - (ku == 1) + (kv == 1) > cx.capacity1[ua]) return;
      if (r.load0[ub] - (kv == 0) + (ku == 0) > cx.capacity0[ub]) return;
      if (r.load1[ub] - (kv == 1) + (ku == 1) > cx.capacity1[ub]) return;
    }
    const Duration na = cx.sorties(ka) ? with_task(cx, ka, x, i, v, s.trial)
                                       : da - cx.leg(ka, x[i - 1], u) - cx.leg(ka, u, x[i + 1]) +
                                             cx.leg(ka, x[i - 1], v) + cx.leg(ka, v, x[i + 1]);
    // Route a alone can rule the exchange out, which saves working out route b.
    if (na > limit_of(best, da, db)) return;
    const Duration nb = cx.sorties(kb) ? with_task(cx, kb, y, j, u, s.trial)
                                       : db - cx.leg(kb, y[j - 1], v) - cx.leg(kb, v, y[j + 1]) +
                                             cx.leg(kb, y[j - 1], u) + cx.leg(kb, u, y[j + 1]);
    if (better(best, na, nb, da, db)) {
      best = Move{MoveKind::swap, na, nb, ka, static_cast<int>(i), static_cast<int>(j), 0, false};
    }
  };
  if (!granular) {
    for (std::size_t i = 1; i + 1 < x.size(); ++i)
      for (std::size_t j = 1; j + 1 < y.size(); ++j) exchange(i, j);
    return;
  }
  // Pairs where a task lands next to one of its near tasks: v after x[i-1] or
  // before x[i+1], u after y[j-1] or before y[j+1].
  const auto at = [&](int t) {
    return static_cast<std::size_t>(s.position[static_cast<std::size_t>(t)]);
  };
  for (std::size_t i = 1; i + 1 < x.size(); ++i) {
    if (!s.hot_a[i]) continue;
    // The neighbour may be the start or end node, for which the near lists are not asked.
    if (cx.is_task(x[i - 1]))
      for (const int v : cx.out_near(ka, x[i - 1]))
        if (r.machine_of[static_cast<std::size_t>(v)] == kb) exchange(i, at(v));
    if (cx.is_task(x[i + 1]))
      for (const int v : cx.in_near(ka, x[i + 1]))
        if (r.machine_of[static_cast<std::size_t>(v)] == kb) exchange(i, at(v));
  }
  // The loop above finds only good new neighbours in route a; this one finds those in route b. A
  // pair may be tried by both.
  for (std::size_t j = 1; j + 1 < y.size(); ++j) {
    if (!s.hot_b[j]) continue;
    if (cx.is_task(y[j - 1]))
      for (const int u : cx.out_near(kb, y[j - 1]))
        if (r.machine_of[static_cast<std::size_t>(u)] == ka) exchange(at(u), j);
    if (cx.is_task(y[j + 1]))
      for (const int u : cx.in_near(kb, y[j + 1]))
        if (r.machine_of[static_cast<std::size_t>(u)] == ka) exchange(at(u), j);
  }
}

// Route a keeps x[0..i] and takes y[j+1..], route b keeps y[0..j] and takes x[i+1..].
void search_tails(const Context& cx, const Routes& r, int ka, int kb, InterScratch& s,
                  bool granular, Move& best) {
  const std::vector<int>& x = r.route[static_cast<std::size_t>(ka)];
  const std::vector<int>& y = r.route[static_cast<std::size_t>(kb)];
  const Duration da = r.duration[static_cast<std::size_t>(ka)];
  const Duration db = r.duration[static_cast<std::size_t>(kb)];
  const auto ua = static_cast<std::size_t>(ka);
  const auto ub = static_cast<std::size_t>(kb);
  const int nx = static_cast<int>(x.size());
  const int ny = static_cast<int>(y.size());
  // Prefix sums let every pair of cuts be priced in constant time when there are no sorties. fa[i]
  // stands for route a flown up to x[i], and a difference of two entries of s.cross_a or s.cross_b
  // gives the inner legs of a tail under the other machine's table.
  s.prefix.build(cx, ka, x);
  s.prefix_b.build(cx, kb, y);
  const std::vector<Duration>& fa = s.prefix.forward;
  const std::vector<Duration>& fb = s.prefix_b.forward;
  cross_prefix(cx, kb, x, s.cross_a);  // x's task legs under b's table
  cross_prefix(cx, ka, y, s.cross_b);  // y's task legs under a's table
  kind_prefix(cx, x, s.kinds_a0, s.kinds_a1);
  kind_prefix(cx, y, s.kinds_b0, s.kinds_b1);
  const int ea = x[static_cast<std::size_t>(nx - 1)];
  const int eb = y[static_cast<std::size_t>(ny - 1)];
  const int last_x = x[static_cast<std::size_t>(nx - 2)];
  const int last_y = y[static_cast<std::size_t>(ny - 2)];
  // Entry p of a kinds array counts the first p nodes, so a head that ends at position i is read
  // at i + 1 and the whole route at nx or ny.
  const int total_a0 = s.kinds_a0[static_cast<std::size_t>(nx)];
  const int total_a1 = s.kinds_a1[static_cast<std::size_t>(nx)];
  const int total_b0 = s.kinds_b0[static_cast<std::size_t>(ny)];
  const int total_b1 = s.kinds_b1[static_cast<std::size_t>(ny)];
  const auto exchange = [&](int i, int j) {
    // At nx - 2 the cut lies after the last task and only the end node follows, so there is no
    // tail to give.
    const bool x_tail = i < nx - 2;
    const bool y_tail = j < ny - 2;
    if (!x_tail && !y_tail) return;
    const auto iu = static_cast<std::size_t>(i);
    const auto ju = static_cast<std::size_t>(j);
    // Capacities: a holds head_a + tail_b, b holds head_b + tail_a.
    const int head_a0 = s.kinds_a0[iu + 1], head_a1 = s.kinds_a1[iu + 1];
    const int head_b0 = s.kinds_b0[ju + 1], head_b1 = s.kinds_b1[ju + 1];
    // If a's head has 2 tasks of kind 0, and b has 5 of which 1 is in its head, route a would hold
    // 2 + (5 - 1) = 6.
    if (head_a0 + (total_b0 - head_b0) > cx.capacity0[ua] ||
        head_a1 + (total_b1 - head_b1) > cx.capacity1[ua] ||
        head_b0 + (total_a0 - head_a0) > cx.capacity0[ub] ||
        head_b1 + (total_a1 - head_a1) > cx.capacity1[ub])
      return;
    const int xi = x[iu];
    const int yj = y[ju];
    Duration na = fa[iu];
    if (cx.sorties(ka)) {
      na = head_and_tail(cx, ka, x, i, y, j, s.trial);
    } else if (y_tail) {
      na += cx.leg(ka, xi, y[ju + 1]) +
            (s.cross_b[static_cast<std::size_t>(ny - 2)] - s.cross_b[ju + 1]) +
            cx.leg(ka, last_y, ea);
    } else {
      // Nothing comes over from y, so a flies from x[i] straight to its own end node. End nodes
      // stay with their machines.
      na += cx.leg(ka, xi, ea);
    }
    if (na > limit_of(best, da, db)) return;
    Duration nb = fb[ju];
    if (cx.sorties(kb)) {
      nb = head_and_tail(cx, kb, y, j, x, i, s.trial);
    } else if (x_tail) {
      // x's tail x[i+1..nx-2], flown by b.
      nb += cx.leg(kb, yj, x[iu + 1]) +
            (s.cross_a[static_cast<std::size_t>(nx - 2)] - s.cross_a[iu + 1]) +
            cx.leg(kb, last_x, eb);
    } else {
      nb += cx.leg(kb, yj, eb);
    }
    if (better(best, na, nb, da, db)) best = Move{MoveKind::tails, na, nb, ka, i, j, 0, false};
  };
  if (!granular) {
    for (int i = 0; i <= nx - 2; ++i)
      for (int j = 0; j <= ny - 2; ++j) exchange(i, j);
    return;
  }
  // The exchanges whose new leg out of x[i] or out of y[j] reaches a near task,
  // those from a start, and those that leave a tail empty.
  const auto at = [&](int t) { return s.position[static_cast<std::size_t>(t)]; };
  for (int i = 0; i <= nx - 2; ++i) {
    if (!s.hot_a[static_cast<std::size_t>(i)]) continue;
    const int xi = x[static_cast<std::size_t>(i)];
    if (cx.is_task(xi)) {
      // y's tail must start at w, so the cut in y is one position earlier: with w at position 4, j
      // is 3 and y[j + 1] is w.
      for (const int w : cx.out_near(ka, xi))
        if (r.machine_of[static_cast<std::size_t>(w)] == kb) exchange(i, at(w) - 1);
    } else {
      // x[i] is the start node here, which has no near list to narrow the choice, so every cut of
      // y with a tail is tried.
      for (int j = 0; j < ny - 2; ++j) exchange(i, j);
    }
    // This cut takes nothing from y and hands all of x's tail to route b.
    exchange(i, ny - 2);
  }
  // The same from route b's side, for the new leg out of y[j]; the cut at nx - 2 leaves x whole
  // and appends y's tail to it.
  for (int j = 0; j <= ny - 2; ++j) {
    if (!s.hot_b[static_cast<std::size_t>(j)]) continue;
    const int yj = y[static_cast<std::size_t>(j)];
    if (cx.is_task(yj)) {
      for (const int w : cx.out_near(kb, yj))
        if (r.machine_of[static_cast<std::size_t>(w)] == ka) exchange(at(w) - 1, j);
    } else {
      for (int i = 0; i < nx - 2; ++i) exchange(i, j);
    }
    exchange(nx - 2, j);
  }
}

// Carries out a move found by the searches on these same routes with the same ka and kb; its
// positions mean nothing once either route has changed.
void apply(const Context& cx, Routes& r, int ka, int kb, const Move& m, InterScratch& s) {
  std::vector<int>& x = r.route[static_cast<std::size_t>(ka)];
  std::vector<int>& y = r.route[static_cast<std::size_t>(kb)];
  // The clock advances before anything is marked: a checked_at stamp holds an earlier clock value,
  // so a change stamped with the new one counts as later.
  ++r.clock;
  const auto mark = [&](const std::vector<int>& route, int p) {
    mark_changed(cx, r, route[static_cast<std::size_t>(p)]);
  };
  switch (m.kind) {
    case MoveKind::relocate: {
      std::vector<int>& from = m.from == ka ? x : y;
      std::vector<int>& to = m.from == ka ? y : x;
      // The string and its neighbours on both sides are marked while the move's positions still
      // fit the routes, that is, before the erase and the insert.
      for (int q = m.i - 1; q <= m.j + 1; ++q) mark(from, q);
      mark(to, m.p);
      mark(to, m.p + 1);
      // The string is copied in its new order before it is erased: for positions 2..4 reversed,
      // those at 4, 3, 2.
      s.tail.clear();
      for (int q = 0; q <= m.j - m.i; ++q)
        s.tail.push_back(from[static_cast<std::size_t>(m.reversed ? m.j - q : m.i + q)]);
      from.erase(from.begin() + m.i, from.begin() + m.j + 1);
      to.insert(to.begin() + m.p + 1, s.tail.begin(), s.tail.end());
      break;
    }
    case MoveKind::swap:
      for (int q = -1; q <= 1; ++q) {
        mark(x, m.i + q);
        mark(y, m.j + q);
      }
      std::swap(x[static_cast<std::size_t>(m.i)], y[static_cast<std::size_t>(m.j)]);
      break;
    case MoveKind::tails: {
      for (const int p : {m.i, m.i + 1, static_cast<int>(x.size()) - 2}) mark(x, p);
      for (const int p : {m.j, m.j + 1, static_cast<int>(y.size()) - 2}) mark(y, p);
      const int ea = x.back();
      const int eb = y.back();
      // Both tails are copied before either route is cut, as each route overwrites what the other
      // still needs. With x = start, 1, 2, 3, end cut at i = 1 and y = start, 4, 5, end cut at j =
      // 0, x becomes start, 1, 4, 5, end and y becomes start, 2, 3, end, each with its own start
      // and end.
      std::vector<int> x_tail(x.begin() + m.i + 1, x.end() - 1);
      s.tail.assign(y.begin() + m.j + 1, y.end() - 1);
      x.resize(static_cast<std::size_t>(m.i) + 1);
      x.insert(x.end(), s.tail.begin(), s.tail.end());
      x.push_back(ea);
      y.resize(static_cast<std::size_t>(m.j) + 1);
      y.insert(y.end(), x_tail.begin(), x_tail.end());
      y.push_back(eb);
      break;
    }
    case MoveKind::none:
      return;
  }
  // The durations come from the search, not from a new sum, so the formulas there must agree
  // exactly with route_duration; the asserts below compare them in builds that keep asserts.
  r.duration[static_cast<std::size_t>(ka)] = m.new_a;
  r.duration[static_cast<std::size_t>(kb)] = m.new_b;
  touch(cx, r, ka);
  touch(cx, r, kb);
  assert(m.new_a == route_duration(cx.sc, ka, x, cx.sorties(ka)));
  assert(m.new_b == route_duration(cx.sc, kb, y, cx.sorties(kb)));
}

// Positions of the tasks of routes ka and kb, and the positions of each
// route whose moves are looked at: next to a task changed after `since`, or
// to a near task of one changed in the other route.
void mark_hot(const Context& cx, const Routes& r, int ka, int kb, std::int64_t since,
              InterScratch& s) {
  // Only tasks of ka and kb get a position here. Entries of other tasks keep whatever an earlier
  // pair left, so readers must check machine_of first.
  s.position.resize(static_cast<std::size_t>(cx.nb_tasks));
  for (const int k : {ka, kb}) {
    const std::vector<int>& route = r.route[static_cast<std::size_t>(k)];
    std::vector<char>& hot = k == ka ? s.hot_a : s.hot_b;
    hot.assign(route.size(), 0);
    for (std::size_t p = 1; p + 1 < route.size(); ++p)
      s.position[static_cast<std::size_t>(route[p])] = static_cast<int>(p);
  }
  // Marks positions p - before to p + after, cut off at the route's ends: p = 1 with 2 before and
  // 1 after marks 0..2.
  const auto spread = [](std::vector<char>& hot, int p, int before, int after) {
    const int lo = std::max(0, p - before);
    const int hi = std::min(static_cast<int>(hot.size()) - 1, p + after);
    for (int q = lo; q <= hi; ++q) hot[static_cast<std::size_t>(q)] = 1;
  };
  // A second loop, because a change in one route marks positions in the other, whose positions and
  // hot array must be ready by then.
  for (const int k : {ka, kb}) {
    const int other = k == ka ? kb : ka;
    const std::vector<int>& route = r.route[static_cast<std::size_t>(k)];
    std::vector<char>& hot = k == ka ? s.hot_a : s.hot_b;
    std::vector<char>& other_hot = k == ka ? s.hot_b : s.hot_a;
    for (std::size_t p = 1; p + 1 < route.size(); ++p) {
      const int t = route[p];
      if (r.task_changed_at[static_cast<std::size_t>(t)] <= since) continue;
      spread(hot, static_cast<int>(p), 1, 1);
      // Strings of the other route that end or start at a near task, and
      // the exchanges around it.
      for (const auto& near : {cx.out_near(other, t), cx.in_near(other, t)})
        for (const int w : near)
          if (r.machine_of[static_cast<std::size_t>(w)] == other)
            spread(other_hot, s.position[static_cast<std::size_t>(w)], 2, 1);
    }
  }
}

}  // namespace

// Ends when no pair has a better move left or when poll asks to stop; either way it returns the
// number of moves applied, and those stay in the routes.
int improve_between_routes(const Context& cx, Routes& r, InterScratch& s, Poll* poll) {
  const int m = cx.nb_machines;
  int applied = 0;
  for (bool again = true; again;) {
    again = false;
    s.order.resize(static_cast<std::size_t>(m));
    for (int k = 0; k < m; ++k) s.order[static_cast<std::size_t>(k)] = k;
    // Longest first; equal durations are ordered by machine number, so the order does not depend
    // on how the sort treats ties.
    std::sort(s.order.begin(), s.order.end(), [&r](int a, int b) {
      const Duration da = r.duration[static_cast<std::size_t>(a)];
      const Duration db = r.duration[static_cast<std::size_t>(b)];
      return da != db ? da > db : a < b;
    });
    for (int ia = 0; ia < m && !again; ++ia) {
      const int ka = s.order[static_cast<std::size_t>(ia)];
      if (r.is_frozen(ka)) continue;
      for (int ib = ia + 1; ib < m && !again; ++ib) {
        const int kb = s.order[static_cast<std::size_t>(ib)];
        if (r.is_frozen(kb)) continue;
        // The smaller machine comes first in the index, so both orders of a pair share one entry:
        // with 5 machines, 3 and 1 give 1 * 5 + 3 = 8.
        const auto pair = static_cast<std::size_t>(std::min(ka, kb)) * static_cast<std::size_t>(m) +
                          static_cast<std::size_t>(std::max(ka, kb));
        const std::int64_t last = std::max(r.changed_at[static_cast<std::size_t>(ka)],
                                           r.changed_at[static_cast<std::size_t>(kb)]);
        // Neither route has changed since this pair was searched without finding a move, so
        // searching it again would find none.
        if (r.checked_at[pair] >= last) continue;
        // Relocations, swaps and tails read about 14 legs per pair of positions,
        // or some 20 per position and neighbour when granular, but then only
        // around the tasks changed since the pair was last searched: granular
        // when that is less than four full searches.
        const long na = static_cast<long>(r.route[static_cast<std::size_t>(ka)].size());
        const long nb = static_cast<long>(r.route[static_cast<std::size_t>(kb)].size());
        const long full = 14 * na * nb;
        const long near = 20 * (na + nb) * (cx.granularity + 2);
        // With 30 nodes in each route and a granularity of 10, near is 14400 against 4 * 12600, so
        // the search is granular. With 5 nodes each, near is 2400 against 4 * 350, so everything
        // is searched.
        const bool granular = cx.granular && near < 4 * full;
        // Asked with the estimated work before this pair is touched, so a stop leaves its routes
        // and its stamp as they were.
        if (poll && (*poll)(granular ? near : full)) return applied;
        if (granular) mark_hot(cx, r, ka, kb, r.checked_at[pair], s);
        Move best;
        // All four searches share `best`, so a move found early tightens the limit for the later
        // ones.
        search_relocate(cx, r, ka, kb, true, s, granular, best);
        search_relocate(cx, r, kb, ka, false, s, granular, best);
        search_swap(cx, r, ka, kb, s, granular, best);
        search_tails(cx, r, ka, kb, s, granular, best);
        if (best.kind == MoveKind::none) {
          // Stamped only when nothing was found. After an applied move the old stamp stays, so
          // tasks changed since then still count as changed when the pair comes up again.
          r.checked_at[pair] = r.clock;
          continue;
        }
        apply(cx, r, ka, kb, best, s);
        optimise_route(cx, r, ka, s.prefix, poll);
        optimise_route(cx, r, kb, s.prefix, poll);
        ++applied;
        // Leaves both loops, as the durations, and with them the order of the routes, may have
        // changed.
        again = true;
      }
    }
  }
  return applied;
}

}  // namespace uav::strong
