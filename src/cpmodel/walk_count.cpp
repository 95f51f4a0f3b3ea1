#include "cpmodel/walk_count.hpp"

#include <algorithm>
#include <utility>

namespace uav {

namespace {

constexpr long long kNone = WalkLegs::kNoLeg;
constexpr long long kUnset = 4 * kNone;  // above every sum of a walk and a leg
constexpr std::size_t kNoTask = static_cast<std::size_t>(-1);

}  // namespace

void shortest_walks(const WalkLegs& legs, long long room, std::size_t most, WalkScratch& s,
                    std::vector<long long>& shortest) {
  const std::size_t q = legs.tasks();
  const std::size_t steps_most = std::min(q, most);
  shortest.clear();
  // best[a]: the shortest walk of `steps` tasks ending at task a, its
  // last-but-one task from[a]; second: the shortest from another task.
  // Values of kNone or more are walks over a leg that cannot be flown.
  s.best.resize(q);
  s.second.assign(q, kUnset);
  s.from.assign(q, kNoTask);
  for (std::size_t a = 0; a < q; ++a) s.best[a] = legs.at(q, a);
  std::size_t fits = 0;  // walks up to here are kept
  for (std::size_t steps = 1; steps <= steps_most; ++steps) {
    long long least = kUnset;
    long long closing = kUnset;
    for (std::size_t a = 0; a < q; ++a) {
      least = std::min(least, s.best[a]);
      closing = std::min(closing, s.best[a] + legs.at(a, q));
    }
    shortest.push_back(std::min(closing, kNone));
    if (closing <= room) fits = steps;
    // Legs are never negative: no longer walk fits either.
    if (least > room || steps == steps_most) break;
    s.next_best.assign(q, kUnset);
    s.next_second.assign(q, kUnset);
    s.next_from.assign(q, kNoTask);
    for (std::size_t a = 0; a < q; ++a) {
      if (s.best[a] > room) continue;
      // Into b from a, by a walk that did not come to a from b; a task's
      // leg to itself cannot be flown.
      const long long walk = s.best[a];
      const std::size_t back = s.from[a];
      const long long other = s.second[a];
      for (std::size_t b = 0; b < q; ++b) {
        const long long w = (b == back ? other : walk) + legs.at(a, b);
        if (w < s.next_best[b]) {
          s.next_second[b] = s.next_best[b];  // each a is offered once
          s.next_best[b] = w;
          s.next_from[b] = a;
        } else if (w < s.next_second[b]) {
          s.next_second[b] = w;
        }
      }
    }
    std::swap(s.best, s.next_best);
    std::swap(s.second, s.next_second);
    std::swap(s.from, s.next_from);
  }
  shortest.resize(fits);
}

int most_tasks_by_walks(const WalkLegs& legs, long long room, WalkScratch& s) {
  shortest_walks(legs, room, legs.tasks(), s, s.shortest);
  return static_cast<int>(s.shortest.size());
}

}  // namespace uav
