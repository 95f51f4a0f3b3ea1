#pragma once
// Lower bounds on the insertion deltas of the removed tasks of one repair
// scan, for the whole scan and at a node of its path, in the form the
// levelled leximin bound takes them: the totals of their negative and of
// their positive parts over the tasks still to place.
//
// When task j goes in, it goes between two nodes adjacent at that moment:
// either two nodes adjacent at some earlier point of the path (at the root: in
// the partial plans), or a node and a removed task placed before it, on either
// side. The cheapest insertion into each plan covers the first kind; the pair
// bound (j, i), the smallest delta of task j right before or right after task
// i whatever the other node, covers the second. With the triangle inequality
// broken by the wind these bounds can be negative.

#include <cstdint>
#include <vector>

#include "plans/plan.hpp"
#include "scenario/scenario.hpp"
#include "search/insertion_memo.hpp"

namespace uav {

class DeltaBounds {
 public:
  // The scan's removed tasks (in path order), the plans and kind-0
  // capacities along the path, and the memo of its insertions: read at every
  // call, so they must outlive this object.
  DeltaBounds(const Scenario& sc, const std::vector<int>& tasks, const Plans& plans,
              const std::vector<int>& caps, InsertionMemo& memo)
      : sc_(sc), tasks_(tasks), plans_(plans), caps_(caps), memo_(memo) {}
  // Bound to the scan state of its owner (FastPlanningProblem's members):
  // a copy would follow that state and not its own owner's.
  DeltaBounds(const DeltaBounds&) = delete;
  DeltaBounds& operator=(const DeltaBounds&) = delete;
  DeltaBounds(DeltaBounds&&) = delete;
  DeltaBounds& operator=(DeltaBounds&&) = delete;
  ~DeltaBounds() = default;

  // The bounds for the whole scan, at its start (plans as given, memo started);
  // fills the memo's entries of the start.
  void compute();

  // Totals of the negative and positive parts of the whole scan's bounds of
  // the tasks from this depth on.
  long long neg_below(int depth) const { return neg_below_[static_cast<std::size_t>(depth)]; }
  long long pos_below(int depth) const { return pos_below_[static_cast<std::size_t>(depth)]; }

  // The node bounds need the memo.
  bool has_node_bounds() const noexcept { return memo_.enabled(); }
  // At a child of depth `depth` whose parent put a task on `machine`: follows
  // the cheapest insertions of the later tasks (only that machine's plan and
  // capacity changed).
  void update_cheapest(int depth, int machine);
  // The totals of the negative and of the positive parts of the bounds of the
  // tasks still to place at a node of this depth (tighter than neg_below and
  // pos_below).
  void node_bounds(int depth, long long& neg, long long& pos) const;

 private:
  void cheapest_over_machines(int depth, int j);
  std::int64_t delta(int j, int machine) {
    const auto m = static_cast<std::size_t>(machine);
    return memo_.get(sc_, j, tasks_[static_cast<std::size_t>(j)], machine, plans_[m]).delta;
  }

  const Scenario& sc_;
  const std::vector<int>& tasks_;
  const Plans& plans_;
  const std::vector<int>& caps_;
  InsertionMemo& memo_;

  std::vector<long long> neg_below_;  // per depth: sum of the negative parts of later bounds
  std::vector<long long> pos_below_;  // per depth: sum of the positive parts of later bounds
  std::vector<long long> lower_;      // per depth: lower bound on the task's insertion delta
  std::vector<long long> pair_;       // r x r: bound on task j's delta next to an earlier task i
  std::vector<long long> base_min_;   // per depth and task: its cheapest insertion now
  std::vector<int> base_arg_;         // the machine of that insertion (-1: none)
  std::vector<int> column_;           // one matrix entry into each task
};

}  // namespace uav
