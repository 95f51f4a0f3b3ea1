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

int two_opt_delta(const Context& cx, int k, std::span<const int> route, const Prefix& prefix, int i,
                  int j) noexcept {
  const auto iu = static_cast<std::size_t>(i);
  const auto ju = static_cast<std::size_t>(j);
  const int before = prefix.forward[ju + 1] - prefix.forward[iu - 1];
  const int after = cx.leg(k, route[iu - 1], route[ju]) + prefix.backward[ju] -
                    prefix.backward[iu] + cx.leg(k, route[iu], route[ju + 1]);
  return after - before;
}

int or_opt_delta(const Context& cx, int k, std::span<const int> route, const Prefix& prefix, int i,
                 int j, int p, bool reversed) noexcept {
  const auto iu = static_cast<std::size_t>(i);
  const auto ju = static_cast<std::size_t>(j);
  const auto pu = static_cast<std::size_t>(p);
  const int a = route[iu - 1];
  const int b = route[ju + 1];
  const int f = route[iu];
  const int l = route[ju];
  const int x = route[pu];
  const int y = route[pu + 1];
  int delta = cx.leg(k, a, b) - cx.leg(k, a, f) - cx.leg(k, l, b) - cx.leg(k, x, y);
  if (reversed) {
    delta += cx.leg(k, x, l) + cx.leg(k, f, y) + (prefix.backward[ju] - prefix.backward[iu]) -
             (prefix.forward[ju] - prefix.forward[iu]);
  } else {
    delta += cx.leg(k, x, f) + cx.leg(k, l, y);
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

bool optimise_route(const Context& cx, Routes& r, int k, Prefix& prefix, Poll* poll) {
  const auto ku = static_cast<std::size_t>(k);
  std::vector<int>& route = r.route[ku];
  bool changed = false;
  for (;;) {
    const int n = static_cast<int>(route.size());
    if (n < 4) break;  // fewer than two tasks: nothing to reorder
    // A pass reads about 2-opt's n^2 / 2 and or-opt's 5 n^2 pairs of legs.
    if (poll && (*poll)(6L * n * n)) break;
    prefix.build(cx, k, route);
    int best = 0;
    int kind = -1;  // 0: 2-opt, 1: or-opt, 2: or-opt reversed
    int bi = 0, bj = 0, bp = 0;
    for (int i = 1; i < n - 2; ++i)
      for (int j = i + 1; j <= n - 2; ++j) {
        const int d = two_opt_delta(cx, k, route, prefix, i, j);
        if (d < best) best = d, kind = 0, bi = i, bj = j;
      }
    for (int len = 1; len <= 3; ++len)
      for (int i = 1; i + len - 1 <= n - 2; ++i) {
        const int j = i + len - 1;
        for (int p = 0; p <= n - 2; ++p) {
          if (p >= i - 1 && p <= j) continue;
          const int d = or_opt_delta(cx, k, route, prefix, i, j, p, false);
          if (d < best) best = d, kind = 1, bi = i, bj = j, bp = p;
          if (len > 1) {
            const int dr = or_opt_delta(cx, k, route, prefix, i, j, p, true);
            if (dr < best) best = dr, kind = 2, bi = i, bj = j, bp = p;
          }
        }
      }
    if (kind < 0) break;
    if (kind == 0)
      apply_two_opt(route, bi, bj);
    else
      apply_or_opt(route, bi, bj, bp, kind == 2);
    r.duration[ku] += best;
    assert(r.duration[ku] == route_duration(cx, k, route));
    changed = true;
  }
  if (changed) r.changed_at[ku] = ++r.clock;
  return changed;
}

}  // namespace uav::strong
