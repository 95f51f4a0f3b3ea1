#pragma once
// A small hand-made scenario shared by the insertion and planning tests:
// 3 tasks and 2 machines, 7 nodes.
//
//   tasks 0 1 2 (0 and 1 of kind 0), start nodes 3 (machine 0) and 4
//   (machine 1), end nodes 5 and 6.
//
// The entries are chosen so that the rules show: inserting task 2 into [4, 6]
// costs 10 + 10 - 50 = -30; in [3, 1, 2, 5] task 0 costs 100, 40, 40 at
// positions 1, 2, 3 (a tie, lowest wins); in [4, 2, 6] task 0 costs 70 at
// position 1 and 30 at position 2. The legs from an end node back to a start
// node are 999, so that a route that counts them shows.

#include <vector>

#include "scenario/scenario.hpp"

namespace uav::testing {

// clang-format off
inline const std::vector<int> kSmallMatrix = {
    //  to: t0   t1   t2   s0   s1   e0   e1
    /* t0 */ 60, 100,  40, 100, 100,  50,  20,
    /* t1 */ 30,  60,  30, 100, 100,  40, 100,
    /* t2 */ 20,  60,  60, 100, 100,  30,  10,
    /* s0 */100, 100, 100,  60, 100,  70, 100,
    /* s1 */ 40, 100,  10, 100,  60, 100,  50,
    /* e0 */100, 100, 100, 999, 100,  60, 100,
    /* e1 */100, 100, 100, 100, 999, 100,  60,
};
// clang-format on

inline Scenario small_scenario() {
  return Scenario::from_matrix(3, 2, kSmallMatrix);
}

// The same with leg t0 -> e1 at 60: task 0 then costs 70 at both positions of [4, 2, 6].
inline Scenario small_scenario_with_tie() {
  std::vector<int> m = kSmallMatrix;
  m[0 * 7 + 6] = 60;
  return Scenario::from_matrix(3, 2, std::move(m));
}

// Route duration read entry by entry from the checked accessor.
inline int route_of(const Scenario& sc, int m, const std::vector<int>& plan) {
  int sum = 0;
  for (std::size_t i = 1; i < plan.size(); ++i) sum += sc.cost_matrices(m, plan[i - 1], plan[i]);
  return sum;
}

}  // namespace uav::testing
