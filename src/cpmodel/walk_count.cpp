#include "cpmodel/walk_count.hpp"

#include <algorithm>
#include <utility>

namespace uav {

namespace {

constexpr long long kNone = WalkLegs::kNoLeg;
constexpr std::size_t kNoTask = static_cast<std::size_t>(-1);

// Keeps w as the best or second-best way into a task, w coming from task a;
// each a is offered once, so the second best comes from another task.
void offer(long long w, std::size_t a, long long& best, long long& second, std::size_t& from) {
  if (best == kNone || w < best) {
    second = best;
    best = w;
    from = a;
  } else if (second == kNone || w < second) {
    second = w;
  }
}

}  // namespace

void shortest_walks(const WalkLegs& legs, long long room, WalkScratch& s,
                    std::vector<long long>& shortest) {
  const std::size_t q = legs.tasks();
  shortest.clear();
  // best[a]: the shortest walk of `steps` tasks ending at task a, its
  // last-but-one task from[a]; second: the shortest from another task.
  s.best.resize(q);
  s.second.assign(q, kNone);
  s.from.assign(q, kNoTask);
  for (std::size_t a = 0; a < q; ++a) s.best[a] = legs.at(q, a);
  std::size_t fits = 0;  // walks up to here are kept
  for (std::size_t steps = 1; steps <= q; ++steps) {
    long long least = kNone;
    long long closing = kNone;
    for (std::size_t a = 0; a < q; ++a) {
      if (s.best[a] == kNone) continue;
      least = least == kNone ? s.best[a] : std::min(least, s.best[a]);
      const long long home = legs.at(a, q);
      if (home != kNone && (closing == kNone || s.best[a] + home < closing))
        closing = s.best[a] + home;
    }
    shortest.push_back(closing);
    if (closing != kNone && closing <= room) fits = steps;
    // Legs are never negative: no longer walk fits either.
    if (least == kNone || least > room || steps == q) break;
    s.next_best.assign(q, kNone);
    s.next_second.assign(q, kNone);
    s.next_from.assign(q, kNoTask);
    for (std::size_t a = 0; a < q; ++a) {
      if (s.best[a] == kNone || s.best[a] > room) continue;
      for (std::size_t b = 0; b < q; ++b) {
        const long long leg = legs.at(a, b);
        if (b == a || leg == kNone) continue;
        // Into b from a, by a walk that did not come to a from b.
        const long long walk = s.from[a] != b ? s.best[a] : s.second[a];
        if (walk == kNone) continue;
        offer(walk + leg, a, s.next_best[b], s.next_second[b], s.next_from[b]);
      }
    }
    std::swap(s.best, s.next_best);
    std::swap(s.second, s.next_second);
    std::swap(s.from, s.next_from);
  }
  shortest.resize(fits);
}

int most_tasks_by_walks(const WalkLegs& legs, long long room, WalkScratch& s) {
  shortest_walks(legs, room, s, s.shortest);
  return static_cast<int>(s.shortest.size());
}

}  // namespace uav
