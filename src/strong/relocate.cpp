#include <cstddef>
#include <cstdint>
#include <vector>

#include "strong/inter_moves.hpp"
#include "strong/moved_routes.hpp"

namespace uav::strong {

namespace {

// The relocation of strings of route `from` into route `to`: a string is
// costed once (its removal, its inner legs under the other table), then at
// every place tried.
class Relocation {
 public:
  Relocation(const Context& cx, const Routes& r, int kf, int kt, bool from_is_a, InterScratch& s,
             Move& best)
      : cx_(cx),
        x_(r.route[static_cast<std::size_t>(kf)]),
        y_(r.route[static_cast<std::size_t>(kt)]),
        kf_(kf),
        kt_(kt),
        from_is_a_(from_is_a),
        df_(r.duration[static_cast<std::size_t>(kf)]),
        dt_(r.duration[static_cast<std::size_t>(kt)]),
        room0_(cx.capacity0[static_cast<std::size_t>(kt)] - r.load0[static_cast<std::size_t>(kt)]),
        room1_(cx.capacity1[static_cast<std::size_t>(kt)] - r.load1[static_cast<std::size_t>(kt)]),
        s_(s),
        best_(best) {
    ++s.search;
    s.string_seen.resize(3 * x_.size(), 0);
    s.string_cost.resize(9 * x_.size());
  }

  int from_size() const noexcept { return static_cast<int>(x_.size()); }
  int to_size() const noexcept { return static_cast<int>(y_.size()); }
  int from_task(int i) const noexcept { return x_[static_cast<std::size_t>(i)]; }
  int to_node(int p) const noexcept { return y_[static_cast<std::size_t>(p)]; }

  // Costs the string x[i..j] taken out of `from`; false when it cannot move
  // (no room in `to`) or its removal alone leaves no better pair.
  bool take(int i, int j) {
    // Strings are asked again by the places near their tasks: each is
    // costed once per search of the pair.
    const std::size_t slot = 3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(j - i);
    if (s_.string_seen[slot] == s_.search) {
      const Duration* c = &s_.string_cost[3 * slot];
      if (c[0] == kNoRoom) return false;
      set_string(i, j, c[0], c[1], c[2]);
      return new_from_ <= limit_;
    }
    s_.string_seen[slot] = s_.search;
    Duration* c = &s_.string_cost[3 * slot];
    c[0] = kNoRoom;
    int c0 = 0, c1 = 0;
    Duration internal_f = 0;  // own table
    Duration internal_t = 0;  // the other table, forward and reversed
    Duration internal_tr = 0;
    for (int q = i; q <= j; ++q) {
      const int kind = cx_.kind[static_cast<std::size_t>(x_[static_cast<std::size_t>(q)])];
      c0 += kind == 0;
      c1 += kind == 1;
      if (q > i) {
        const int u = x_[static_cast<std::size_t>(q - 1)];
        const int v = x_[static_cast<std::size_t>(q)];
        internal_f += cx_.leg(kf_, u, v);
        internal_t += cx_.leg(kt_, u, v);
        internal_tr += cx_.leg(kt_, v, u);
      }
    }
    if (c0 > room0_ || c1 > room1_) return false;
    const int a = x_[static_cast<std::size_t>(i) - 1];
    const int b = x_[static_cast<std::size_t>(j) + 1];
    const int f = x_[static_cast<std::size_t>(i)];
    const int l = x_[static_cast<std::size_t>(j)];
    const Duration new_from = cx_.sorties(kf_) ? without_string(cx_, kf_, x_, i, j, s_.trial)
                                               : df_ + cx_.leg(kf_, a, b) - cx_.leg(kf_, a, f) -
                                                     cx_.leg(kf_, l, b) - internal_f;
    c[0] = new_from;
    c[1] = internal_t;
    c[2] = internal_tr;
    set_string(i, j, new_from, internal_t, internal_tr);
    return new_from_ <= limit_;
  }

  // The string last taken, after position p of `to`, reversed or not.
  void place(int p, bool rev) {
    const int u = y_[static_cast<std::size_t>(p)];
    const int v = y_[static_cast<std::size_t>(p) + 1];
    const Duration base = dt_ - cx_.leg(kt_, u, v);
    const Duration new_to = cx_.sorties(kt_)
                                ? with_string(cx_, kt_, y_, p, x_, i_, j_, rev, s_.trial)
                            : rev ? base + cx_.leg(kt_, u, l_) + internal_tr_ + cx_.leg(kt_, f_, v)
                                  : base + cx_.leg(kt_, u, f_) + internal_t_ + cx_.leg(kt_, l_, v);
    if (new_to > limit_) return;
    const Duration na = from_is_a_ ? new_from_ : new_to;
    const Duration nb = from_is_a_ ? new_to : new_from_;
    const Duration da = from_is_a_ ? df_ : dt_;
    const Duration db = from_is_a_ ? dt_ : df_;
    if (better(best_, na, nb, da, db))
      best_ = Move{MoveKind::relocate, na, nb, kf_, i_, j_, p, rev};
  }

  // The places next to a near task of the string's new first or last task,
  // and those after the start and before the end.
  void near_places(bool rev, const Routes& r) {
    const int first = rev ? l_ : f_;
    const int last = rev ? f_ : l_;
    for (const int u : cx_.in_near(kt_, first))
      if (r.machine_of[static_cast<std::size_t>(u)] == kt_)
        place(s_.position[static_cast<std::size_t>(u)], rev);
    for (const int v : cx_.out_near(kt_, last))
      if (r.machine_of[static_cast<std::size_t>(v)] == kt_)
        place(s_.position[static_cast<std::size_t>(v)] - 1, rev);
    place(0, rev);
    place(to_size() - 2, rev);
  }

  // Place p of `to` for the strings of one to three tasks that start (or
  // end) at position w of `from`, flown forward when `forward`, else
  // reversed (so that the same task of `from` comes next to place p's side).
  // Strings next to a changed task of `from` (own) were already tried at
  // every place beside their near tasks.
  void strings_at(int p, int w, bool starting, bool forward, const std::vector<char>& own) {
    const int nx = from_size();
    for (int len = 1; len <= 3; ++len) {
      if (!forward && len == 1) continue;
      const int i = starting ? w : w - len + 1;
      const int j = starting ? w + len - 1 : w;
      if (i < 1 || j > nx - 2) continue;
      if (own[static_cast<std::size_t>(i)] || own[static_cast<std::size_t>(j)]) continue;
      if (take(i, j)) place(p, !forward);
    }
  }

 private:
  static constexpr Duration kNoRoom = INT64_MAX;

  void set_string(int i, int j, Duration new_from, Duration internal_t, Duration internal_tr) {
    i_ = i;
    j_ = j;
    f_ = x_[static_cast<std::size_t>(i)];
    l_ = x_[static_cast<std::size_t>(j)];
    new_from_ = new_from;
    internal_t_ = internal_t;
    internal_tr_ = internal_tr;
    // A move is better only when both new durations stay at most the
    // longer of the pair it must beat.
    limit_ = limit_of(best_, df_, dt_);
  }

  const Context& cx_;
  const std::vector<int>& x_;
  const std::vector<int>& y_;
  const int kf_, kt_;
  const bool from_is_a_;
  const Duration df_, dt_;
  const int room0_, room1_;
  InterScratch& s_;
  Move& best_;
  // The string last taken.
  int i_ = 0, j_ = 0, f_ = 0, l_ = 0;
  Duration internal_t_ = 0, internal_tr_ = 0, new_from_ = 0, limit_ = 0;
};

}  // namespace

void search_relocate(const Context& cx, const Routes& r, int kf, int kt, bool from_is_a,
                     InterScratch& s, bool granular, Move& best) {
  Relocation m(cx, r, kf, kt, from_is_a, s, best);
  const int nx = m.from_size();
  const int ny = m.to_size();
  if (!granular) {
    for (int len = 1; len <= 3; ++len)
      for (int i = 1; i + len - 1 <= nx - 2; ++i) {
        if (!m.take(i, i + len - 1)) continue;
        for (int p = 0; p <= ny - 2; ++p)
          for (int rev = 0; rev < (len > 1 ? 2 : 1); ++rev) m.place(p, rev == 1);
      }
    return;
  }
  // Strings whose removal changed: next to a changed task of their own route.
  const std::vector<char>& own = from_is_a ? s.hot_a : s.hot_b;
  for (int len = 1; len <= 3; ++len)
    for (int i = 1; i + len - 1 <= nx - 2; ++i) {
      const int j = i + len - 1;
      if (!own[static_cast<std::size_t>(i)] && !own[static_cast<std::size_t>(j)]) continue;
      if (!m.take(i, j)) continue;
      for (int rev = 0; rev < (len > 1 ? 2 : 1); ++rev) m.near_places(rev == 1, r);
    }
  // Places whose legs changed: the strings whose new leg into or out of the
  // place reaches a near task (u -> first short, or last -> v short).
  for (const int p : from_is_a ? s.places_b : s.places_a) {
    const int u = m.to_node(p);
    const int v = m.to_node(p + 1);
    const auto at = [&](int t) { return s.position[static_cast<std::size_t>(t)]; };
    if (cx.is_task(u))
      for (const int w : cx.out_near(kt, u))
        if (r.machine_of[static_cast<std::size_t>(w)] == kf) {
          m.strings_at(p, at(w), true, true, own);
          m.strings_at(p, at(w), false, false, own);
        }
    if (cx.is_task(v))
      for (const int w : cx.in_near(kt, v))
        if (r.machine_of[static_cast<std::size_t>(w)] == kf) {
          m.strings_at(p, at(w), false, true, own);
          m.strings_at(p, at(w), true, false, own);
        }
  }
}

}  // namespace uav::strong
