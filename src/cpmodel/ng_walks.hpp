#pragma once
// A sharper lower bound on the time one machine needs to fly c of the tasks
// left than the walks of walk_count.hpp: walks that may come back to a task
// only once they are far from it. Every task a has a neighbourhood N(a): a
// and the few tasks nearest to it (legs both ways). A walk remembers the
// tasks it has visited that lie in the neighbourhood of every task since;
// it may not visit a remembered task. A route visits no task twice, so it
// is such a walk whatever the neighbourhoods are: the shortest of these
// walks of c tasks is never longer than the shortest route of c tasks. What
// they rule out are the cheap loops among close tasks (a, b, c, a, b, ...)
// that make the plain walks cheaper than any route. The shortest walks of
// each length are found by a recurrence over (last task, what it
// remembers of its neighbourhood): O(c q^2 2^(s-1) s) for q tasks and
// neighbourhoods of s tasks, less where the room is tight: a leg a -> b is
// followed only when the shortest paths from the origin to a and from b to
// the end leave room for it.

#include <cstddef>
#include <utility>
#include <vector>

#include "cpmodel/walk_count.hpp"

namespace uav {

// Reused between calls, so that the search allocates nothing per node.
struct NgScratch {
  std::vector<int> near;   // by task: its neighbourhood, itself first
  std::vector<int> place;  // by pair (a, b): b's place in N(a), or -1
  // By (a, b, memory at a): the memory at b, or barred (ng_walks.cpp).
  std::vector<unsigned char> step;
  // The shortest paths from the origin and to the end; by task a, the
  // tasks b (and the shortest walk from a through b to the end) whose leg
  // from a can lie on a walk within the room.
  std::vector<long long> from_origin, to_end;
  std::vector<char> done;
  std::vector<std::pair<long long, std::size_t>> onward;
  std::vector<std::size_t> onward_count;
  std::vector<long long> cur, next;
  std::vector<std::pair<long long, int>> order;
};

// The tasks in each neighbourhood, the task itself included.
constexpr std::size_t kNgSize = 4;
static_assert(kNgSize >= 1 && kNgSize <= 8, "a memory is kept in a byte");

// shortest[c - 1]: the shortest such walk origin -> v_1 -> ... -> v_c -> end
// over the legs, for every c up to the largest whose walk fits within room
// (kNoLeg or more where none of c tasks ends within room: walks that cannot
// end within it are not followed), and c at most most; empty when none
// fits.
void shortest_ng_walks(const WalkLegs& legs, long long room, std::size_t most, NgScratch& s,
                       std::vector<long long>& shortest);

}  // namespace uav
