#include "cpmodel/ng_walks.hpp"

#include <algorithm>
#include <utility>

namespace uav {

namespace {

constexpr long long kNone = WalkLegs::kNoLeg;
constexpr long long kUnset = 4 * kNone;  // above every sum of a walk and a leg
constexpr unsigned char kBarred = 0xFF;

// Each task's neighbourhood (itself, then the nearest others by the legs
// both ways) and every task's place in every neighbourhood.
void neighbourhoods(const WalkLegs& legs, std::size_t size, NgScratch& s) {
  const std::size_t q = legs.tasks();
  s.near.assign(q * size, -1);
  s.place.assign(q * q, -1);
  for (std::size_t a = 0; a < q; ++a) {
    s.order.clear();
    for (std::size_t b = 0; b < q; ++b)
      if (b != a) s.order.emplace_back(legs.at(a, b) + legs.at(b, a), static_cast<int>(b));
    const std::size_t others = std::min(size - 1, s.order.size());
    std::partial_sort(s.order.begin(), s.order.begin() + static_cast<long>(others), s.order.end());
    s.near[a * size] = static_cast<int>(a);
    s.place[a * q + a] = 0;
    for (std::size_t i = 0; i < others; ++i) {
      const auto b = static_cast<std::size_t>(s.order[i].second);
      s.near[a * size + i + 1] = static_cast<int>(b);
      s.place[a * q + b] = static_cast<int>(i + 1);
    }
  }
}

// For every pair (a, b) and memory at a, the memory at b after the leg from
// a to b, or kBarred when the leg cannot be flown or b is remembered at a:
// b remembers those of its neighbours that a remembers (a itself, and a's
// neighbours whose bit is set).
void steps_between(const WalkLegs& legs, std::size_t size, NgScratch& s) {
  const std::size_t q = legs.tasks();
  const std::size_t masks = std::size_t{1} << (size - 1);
  s.step.assign(q * q * masks, kBarred);
  for (std::size_t a = 0; a < q; ++a)
    for (std::size_t b = 0; b < q; ++b) {
      if (legs.at(a, b) >= kNone) continue;
      for (std::size_t mask = 0; mask < masks; ++mask) {
        const auto remembers = [&](int e) {
          const int p = s.place[a * q + static_cast<std::size_t>(e)];
          return p == 0 || (p > 0 && ((mask >> (p - 1)) & 1U) != 0);
        };
        if (remembers(static_cast<int>(b))) continue;
        unsigned next_mask = 0;
        for (std::size_t i = 1; i < size; ++i) {
          const int e = s.near[b * size + i];
          if (e >= 0 && remembers(e)) next_mask |= 1U << (i - 1);
        }
        s.step[(a * q + b) * masks + mask] = static_cast<unsigned char>(next_mask);
      }
    }
}

}  // namespace

void shortest_ng_walks(const WalkLegs& legs, long long room, std::size_t most, NgScratch& s,
                       std::vector<long long>& shortest) {
  const std::size_t q = legs.tasks();
  const std::size_t steps_most = std::min(q, most);
  shortest.clear();
  if (steps_most == 0) return;
  const std::size_t size = std::min(kNgSize, q);
  // A state's memory: bit i - 1 for the i-th of its task's neighbours.
  const std::size_t masks = std::size_t{1} << (size - 1);
  neighbourhoods(legs, size, s);
  steps_between(legs, size, s);
  s.cur.assign(q * masks, kUnset);
  for (std::size_t a = 0; a < q; ++a) s.cur[a * masks] = legs.at(q, a);
  std::size_t fits = 0;
  for (std::size_t steps = 1; steps <= steps_most; ++steps) {
    long long least = kUnset;
    long long closing = kUnset;
    for (std::size_t a = 0; a < q; ++a)
      for (std::size_t mask = 0; mask < masks; ++mask) {
        const long long w = s.cur[a * masks + mask];
        least = std::min(least, w);
        closing = std::min(closing, w + legs.at(a, q));
      }
    shortest.push_back(std::min(closing, kNone));
    if (closing <= room) fits = steps;
    // Legs are never negative: no longer walk fits either.
    if (least > room || steps == steps_most) break;
    s.next.assign(q * masks, kUnset);
    for (std::size_t a = 0; a < q; ++a) {
      for (std::size_t mask = 0; mask < masks; ++mask) {
        const long long walk = s.cur[a * masks + mask];
        if (walk > room) continue;
        const unsigned char* to_b = &s.step[a * q * masks + mask];
        for (std::size_t b = 0; b < q; ++b) {
          const unsigned char next_mask = to_b[b * masks];
          if (next_mask == kBarred) continue;
          long long& to = s.next[b * masks + next_mask];
          to = std::min(to, walk + legs.at(a, b));
        }
      }
    }
    std::swap(s.cur, s.next);
  }
  shortest.resize(fits);
}

}  // namespace uav
