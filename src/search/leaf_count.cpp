/*
 * Multiplies the free choices of the other tasks by the kind-0 placements: a falling product if no
 * machine takes two, recursion otherwise.
 */
#include "search/leaf_count.hpp"

#include <algorithm>
#include <vector>

namespace uav {
namespace {

// Ordered placements of k kind-0 tasks on machines with capacity left.
long count_kind0(std::vector<int>& caps, int k) {
  if (k == 0) return 1;
  long n = 0;
  // Capacities 2 and 1 with k = 2 give 3: machines (0,0), (0,1) and (1,0).
  for (int& c : caps) {
    if (c <= 0) continue;
    --c;
    n += count_kind0(caps, k - 1);
    ++c;
  }
  return n;
}

}  // namespace

long count_leaves(const Scenario& sc, std::span<const int> tasks, std::span<const int> caps) {
  long count = 1;
  int kind0 = 0;
  for (int t : tasks) {
    if (sc.is_kind0(t))
      ++kind0;
    else
      count *= sc.nb_machines();
  }
  if (kind0 == 0) return count;
  if (std::all_of(caps.begin(), caps.end(), [](int c) { return c <= 1; })) {
    const long open = std::count_if(caps.begin(), caps.end(), [](int c) { return c > 0; });
    // Three open machines and two tasks give 3 * 2 = 6; too many tasks give 0.
    for (int i = 0; i < kind0; ++i) count *= std::max(0L, open - i);
    return count;
  }
  std::vector<int> left(caps.begin(), caps.end());
  return count * count_kind0(left, kind0);
}

}  // namespace uav
