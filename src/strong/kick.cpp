/*
 * Perturbs one route in place by rotating two adjacent random segments, updating its duration from
 * the changed legs alone.
 */
#include "strong/kick.hpp"

#include <algorithm>
#include <cassert>
#include <vector>

namespace uav::strong {

bool kick(const Context& cx, Routes& r, int k, Random& random) {
  const auto ku = static_cast<std::size_t>(k);
  std::vector<int>& route = r.route[ku];
  const int size = static_cast<int>(route.size()) - 2;
  if (size < 2 || cx.sorties(k) != nullptr) return false;
  const int most = std::max(1, std::min(kMaxKickSegment, size / 2));
  const int len_b = 1 + random.below(most);
  const int len_c = 1 + random.below(most);
  // Both lengths are at most size / 2, so a start always exists; with size 5 and lengths 2 and 1,
  // first is 1..3 and d at most position 6, the end node.
  const int first = 1 + random.below(size - len_b - len_c + 1);
  // route[first - 1] = a, then B (len_b tasks), C (len_c tasks), then d.
  const auto at = [&route](int i) { return route[static_cast<std::size_t>(i)]; };
  const int a = at(first - 1);
  const int b1 = at(first);
  const int b2 = at(first + len_b - 1);
  const int c1 = at(first + len_b);
  const int c2 = at(first + len_b + len_c - 1);
  const int d = at(first + len_b + len_c);
  // Both segments keep their direction, so inner legs cancel even when asymmetric.
  const Duration delta = static_cast<Duration>(cx.leg(k, a, c1)) + cx.leg(k, c2, b1) +
                         cx.leg(k, b2, d) - cx.leg(k, a, b1) - cx.leg(k, b2, c1) - cx.leg(k, c2, d);
  const auto begin = route.begin() + first;
  std::rotate(begin, begin + len_b, begin + len_b + len_c);
  r.duration[ku] += delta;
  touch(cx, r, k);
  // optimise_granular skips positions without a freshly stamped task nearby, so unstamped joints
  // could go unsearched.
  for (const int node : {a, b1, b2, c1, c2, d}) mark_changed(cx, r, node);
  assert(r.duration[ku] == route_duration(cx.sc, k, route, nullptr));
  return true;
}

}  // namespace uav::strong
