// Random small leg tables for the bounds by walks: kinds of legs (symmetric or
// not, with service times, with legs that cannot be flown), and the shortest
// routes through them by enumeration, shared by the tests that check those
// walks against every route.
#pragma once

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "cpmodel/walk_count.hpp"

namespace uav {

struct WalkTableKind {
  const char* name;
  int service;       // added to every leg into a task
  int missing_in_8;  // legs that cannot be flown, out of 8
  bool asymmetric;
};

inline const std::vector<WalkTableKind>& walk_table_kinds() {
  static const std::vector<WalkTableKind> kinds = {
      {"symmetric legs, all flown", 0, 0, false},
      {"asymmetric legs, all flown", 0, 0, true},
      {"asymmetric legs with service times", 40, 0, true},
      {"some legs cannot be flown", 20, 2, true},
  };
  return kinds;
}

// Legs over q tasks (q is the origin and the end) that all cost `cost`,
// the origin's straight to the end included: the ground of the hand-made
// cases, which then lower the legs they are about.
inline void fill_uniform_legs(WalkLegs& legs, std::size_t q, long long cost) {
  legs.reset(q);
  for (std::size_t a = 0; a <= q; ++a)
    for (std::size_t b = 0; b <= q; ++b)
      if (a != b || a == q) legs.at(a, b) = cost;
}

// legs over q tasks (q is the origin and the end), legs of 0 to 50.
inline void fill_random_legs(WalkLegs& legs, std::size_t q, const WalkTableKind& kind,
                             std::mt19937& rng) {
  legs.reset(q);
  std::uniform_int_distribution<int> leg(0, 50);
  std::vector<long long> base((q + 1) * (q + 1));
  for (std::size_t a = 0; a <= q; ++a)
    for (std::size_t b = 0; b <= q; ++b)
      base[a * (q + 1) + b] = kind.asymmetric || b >= a ? leg(rng) : base[b * (q + 1) + a];
  for (std::size_t a = 0; a <= q; ++a)
    for (std::size_t b = 0; b <= q; ++b) {
      if (a == b && a < q) continue;
      if (static_cast<int>(rng() % 8) < kind.missing_in_8) continue;
      legs.at(a, b) = base[a * (q + 1) + b] + (b < q ? kind.service : 0);
    }
}

// shortest[c - 1]: the shortest route origin -> c distinct tasks -> end, by
// enumerating them all, or WalkLegs::kNoLeg when there is none.
inline std::vector<long long> shortest_routes(const WalkLegs& legs) {
  constexpr long long kNo = WalkLegs::kNoLeg;
  const std::size_t q = legs.tasks();
  std::vector<long long> shortest(q, kNo);
  for (unsigned mask = 1; mask < (1U << q); ++mask) {
    std::vector<std::size_t> order;
    for (std::size_t a = 0; a < q; ++a)
      if ((mask >> a & 1U) != 0) order.push_back(a);
    long long& best = shortest[order.size() - 1];
    do {
      long long d = 0;
      std::size_t at = q;
      for (std::size_t next : order) {
        d += legs.at(at, next);
        at = next;
      }
      d += legs.at(at, q);
      best = std::min(best, d);  // a leg that cannot be flown makes it kNo or more
    } while (std::next_permutation(order.begin(), order.end()));
  }
  for (long long& d : shortest) d = std::min(d, kNo);
  return shortest;
}

}  // namespace uav
