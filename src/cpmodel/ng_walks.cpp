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

// The shortest paths over the legs from the origin to every task (from[a])
// and from every task to the end (to[a]), by Dijkstra's algorithm on the
// dense table: no walk through a is shorter than from[a] + to[a].
void shortest_paths(const WalkLegs& legs, bool forward, std::vector<char>& done,
                    std::vector<long long>& dist) {
  const std::size_t q = legs.tasks();
  const auto leg = [&](std::size_t a, std::size_t b) {
    return forward ? legs.at(a, b) : legs.at(b, a);
  };
  dist.resize(q);
  done.assign(q, 0);
  for (std::size_t a = 0; a < q; ++a) dist[a] = std::min(leg(q, a), kNone);
  for (std::size_t round = 0; round < q; ++round) {
    std::size_t a = q;
    for (std::size_t v = 0; v < q; ++v)
      if (done[v] == 0 && (a == q || dist[v] < dist[a])) a = v;
    if (dist[a] >= kNone) break;  // the others cannot be reached
    done[a] = 1;
    for (std::size_t b = 0; b < q; ++b)
      if (done[b] == 0) dist[b] = std::min(dist[b], dist[a] + leg(a, b));
  }
}

// For every task a, the tasks b whose leg from a lies on some walk within
// room (the origin to a, the leg, b to the end), by the shortest such walk
// first; for each such pair and every memory at a, the memory at b after
// the leg, or kBarred when b is remembered at a: b remembers those of its
// neighbours that a remembers (a itself, and a's neighbours whose bit is
// set).
void steps_between(const WalkLegs& legs, std::size_t size, long long room, NgScratch& s) {
  const std::size_t q = legs.tasks();
  const std::size_t masks = std::size_t{1} << (size - 1);
  s.step.resize(q * q * masks);
  s.onward.resize(q * q);
  s.onward_count.assign(q, 0);
  for (std::size_t a = 0; a < q; ++a) {
    if (s.from_origin[a] + s.to_end[a] > room) continue;
    s.order.clear();
    for (std::size_t b = 0; b < q; ++b) {
      const long long through = legs.at(a, b) + s.to_end[b];
      if (legs.at(a, b) < kNone && s.from_origin[a] + through <= room)
        s.order.emplace_back(through, static_cast<int>(b));
    }
    std::sort(s.order.begin(), s.order.end());
    for (const auto& [through, b] : s.order)
      s.onward[a * q + s.onward_count[a]++] = {through, static_cast<std::size_t>(b)};
  }
  for (std::size_t a = 0; a < q; ++a)
    for (std::size_t n = 0; n < s.onward_count[a]; ++n) {
      const std::size_t b = s.onward[a * q + n].second;
      for (std::size_t mask = 0; mask < masks; ++mask) {
        const auto remembers = [&](int e) {
          const int p = s.place[a * q + static_cast<std::size_t>(e)];
          return p == 0 || (p > 0 && ((mask >> (p - 1)) & 1U) != 0);
        };
        if (remembers(static_cast<int>(b))) {
          s.step[(a * q + b) * masks + mask] = kBarred;
          continue;
        }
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
  shortest_paths(legs, true, s.done, s.from_origin);
  shortest_paths(legs, false, s.done, s.to_end);
  steps_between(legs, size, room, s);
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
    long long* next = s.next.data();
    for (std::size_t a = 0; a < q; ++a) {
      const std::size_t count = s.onward_count[a];
      const std::pair<long long, std::size_t>* onward = &s.onward[a * q];
      const long long* from_a = legs.row(a);
      for (std::size_t mask = 0; mask < masks && count > 0; ++mask) {
        const long long walk = s.cur[a * masks + mask];
        if (walk + s.to_end[a] > room) continue;
        const unsigned char* to_b = &s.step[a * q * masks + mask];
        // By the shortest walk through the leg first: the rest ends later.
        for (std::size_t i = 0; i < count && walk + onward[i].first <= room; ++i) {
          const std::size_t b = onward[i].second;
          const unsigned char next_mask = to_b[b * masks];
          if (next_mask == kBarred) continue;
          long long& to = next[b * masks + next_mask];
          to = std::min(to, walk + from_a[b]);
        }
      }
    }
    std::swap(s.cur, s.next);
  }
  shortest.resize(fits);
}

}  // namespace uav
