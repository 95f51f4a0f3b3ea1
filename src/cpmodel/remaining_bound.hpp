#pragma once
// What the machines still open can do with the tasks left: a counting bound
// for the exact search of the model (model.hpp), whose routes are built one
// machine after the other.
//
// Machines 0..k-1 have complete routes; machine k's route is fixed from its
// start node to node o_k, reached at time t_k; machines k+1..m-1 may still
// take anything (o_j is their start node, t_j = 0). The q tasks on none of
// those routes are left, and machines k..m-1 must fly them, each within its
// largest duration U_j. Machine j flying c of them goes o_j -> v_1 -> ... ->
// v_c -> end_j: each v reached from o_j or from another task left, the end
// from one of those tasks. So its duration is at least t_j plus the c
// cheapest legs into tasks it may take (each at its cheapest predecessor)
// plus the cheapest leg into its end, and likewise with the legs out of them
// (each to its cheapest successor, or its end) and the cheapest leg out of
// o_j. The largest c that both keep within U_j, and that the shortest walk
// of c tasks from o_j to end_j keeps within U_j - t_j (walk_count.hpp: it
// sees that the tasks of one route must follow each other, where the
// cheapest legs may all come from different places), and the shortest walk
// that remembers its neighbourhoods (ng_walks.hpp: it does not go round a
// group of close tasks again, which the plain walks may) keep within it, is
// what machine j can take at most; when these add up to fewer than q, no planning below the
// durations' limits holds the node, which fails. Every leg counted is one
// that the successors' domains still allow. Legs need not obey the triangle
// inequality: every bound is a sum of the route's own legs. Leg durations
// hold the service times, so on scenarios where they dominate, this is a
// bin-packing bound on the tasks per machine.
// The walks that remember their neighbourhoods cost the most, and they are
// found only where they can change the answer: the counts by the other
// bounds are the most each machine can take; the quick routes of
// greedy_walks.hpp, which it can fly, tell the least that the sharper walks
// leave it. When the checks fail with the most, or hold with the least, the
// answer is known; otherwise the machine whose count may drop the most is
// sharpened, and the checks run again. The answer is the one with every
// machine sharpened (debug builds check it).
// The propagator only fails: it changes no domain. O(m c q^2 s 2^(s-1)) per
// run, c the largest count, s the neighbourhoods' size.

#include <algorithm>
#include <functional>
#include <gecode/int.hh>
#include <memory>
#include <utility>
#include <vector>

#include "cpmodel/model_data.hpp"

namespace uav {

// The best durations found so far by a branch-and-bound, sorted
// non-increasingly, shared by all its spaces (one search, one thread): a
// planning that the search still looks for is strictly better in the
// leximin order. Only a strictly better offer replaces them, so that they
// never go back.
class Incumbent {
 public:
  void offer(std::vector<int> durations) {
    std::sort(durations.begin(), durations.end(), std::greater<>());
    if (sorted_.empty() || durations < sorted_) sorted_ = std::move(durations);
  }
  const std::vector<int>& sorted() const noexcept { return sorted_; }

 private:
  std::vector<int> sorted_;  // empty before the first planning
};

// succ and machine: one per node; duration: one per machine. incumbent: the
// search's, or null.
void remaining_machines_bound(Gecode::Home home, const Gecode::IntVarArgs& succ,
                              const Gecode::IntVarArgs& machine, const Gecode::IntVarArgs& duration,
                              std::shared_ptr<const Incumbent> incumbent,
                              std::shared_ptr<const ModelData> data);

}  // namespace uav
