#pragma once
// The moves between two routes as the search of a pair of routes keeps them:
// the best one found so far, and the relocation of strings, whose granular
// search lives in a file of its own.

#include <algorithm>

#include "strong/inter_route.hpp"
#include "strong/routes.hpp"

namespace uav::strong {

enum class MoveKind { none, relocate, swap, tails };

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
  if (best.kind == MoveKind::none) return pair_better(a, b, da, db);
  return pair_better(a, b, best.new_a, best.new_b);
}

// The longer duration of the pair that a move must beat: a move whose new
// duration of either route passes it is not better.
inline Duration limit_of(const Move& best, Duration da, Duration db) {
  return best.kind == MoveKind::none ? std::max(da, db) : std::max(best.new_a, best.new_b);
}

// Relocations of strings of one to three tasks of route `from` (machine kf)
// into route kt, either way round. Granular: the strings next to a task of
// `from` changed since the pair was last searched (s.hot_*), each at the
// places beside its near tasks and at the route's ends; and the places of
// kt next to a changed task of kt (s.changed_*), each for the strings whose
// new first task follows it closely, or whose new last task precedes it
// closely, by the near lists. Otherwise every string at every place.
void search_relocate(const Context& cx, const Routes& r, int kf, int kt, bool from_is_a,
                     InterScratch& s, bool granular, Move& best);

}  // namespace uav::strong
