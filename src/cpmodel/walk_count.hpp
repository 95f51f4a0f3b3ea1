#pragma once
// How many tasks one machine can still fly within the time it has left,
// bounded from above by walks: the exact answer asks for the shortest route
// through every c of the tasks, a travelling-salesman problem of its own;
// a walk may visit a task twice, so the shortest walk of c tasks is found
// by a recurrence over the number of tasks, O(c q^2) for q tasks. Every
// route of c distinct tasks is such a walk, so the count is never too low.
// Walks that go straight back to the task they came from are left out (the
// best and second-best way into every task, by different predecessors,
// are kept): without that, two close tasks visited in turn would make any
// count cheap.

#include <cstddef>
#include <vector>

namespace uav {

// The legs of one machine among q tasks, its origin and its end: row a < q
// leaves task a, row q the origin; column b < q reaches task b, column q the
// end. kNoLeg where the leg cannot be flown: longer than any route, so that
// a walk over it never fits (and sums of a few stay far within range). Legs
// are never negative.
class WalkLegs {
 public:
  static constexpr long long kNoLeg = 1LL << 50;

  void reset(std::size_t q) {
    q_ = q;
    legs_.assign((q + 1) * (q + 1), kNoLeg);
  }
  std::size_t tasks() const noexcept { return q_; }
  long long& at(std::size_t from, std::size_t to) noexcept { return legs_[from * (q_ + 1) + to]; }
  long long at(std::size_t from, std::size_t to) const noexcept {
    return legs_[from * (q_ + 1) + to];
  }
  // The legs out of from, by the node they reach.
  const long long* row(std::size_t from) const noexcept { return &legs_[from * (q_ + 1)]; }

 private:
  std::size_t q_ = 0;
  std::vector<long long> legs_;
};

// Reused between calls, so that the search allocates nothing per node.
struct WalkScratch {
  std::vector<long long> best, second, next_best, next_second;
  std::vector<std::size_t> from, next_from;
  std::vector<long long> shortest;
};

// shortest[c - 1]: the shortest walk origin -> v_1 -> ... -> v_c -> end over
// the legs, never the same task twice in a row nor straight back to the
// task before, for every c up to the largest whose walk fits within room
// (kNoLeg or more where no walk of c tasks ends), and c at most most; empty
// when none fits.
void shortest_walks(const WalkLegs& legs, long long room, std::size_t most, WalkScratch& s,
                    std::vector<long long>& shortest);

// The largest c whose shortest walk takes at most room (0 when none does).
int most_tasks_by_walks(const WalkLegs& legs, long long room, WalkScratch& s);

}  // namespace uav
