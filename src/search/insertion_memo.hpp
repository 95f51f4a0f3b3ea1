#pragma once
// The cheapest insertions of one repair scan. The cheapest insertion of a
// removed task into a machine's plan depends only on which earlier removed
// tasks the path put on that machine, so it is computed once per scan for
// each such combination: entries by (depth of the task, machine, mask of the
// earlier tasks on the machine), valid while their stamp is the scan's.
// Masks name subsets of the tasks placed before the last one; with more than
// 11 removed tasks the memo is off and every insertion is computed.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "insertion/insertion.hpp"
#include "plans/plan.hpp"
#include "scenario/scenario.hpp"

namespace uav {

class InsertionMemo {
 public:
  struct Entry {
    std::uint32_t stamp = 0;
    int position = 0;
    std::int64_t delta = 0;
  };

  // Starts a scan of r removed tasks on nb_machines machines: every entry is
  // forgotten and no machine holds a removed task.
  void start(int r, int nb_machines);

  // The cheapest insertion of task (removed at depth) into machine's plan,
  // which must be the plan of the current path.
  const Entry& get(const Scenario& sc, int depth, int task, int machine, const Plan& plan) {
    if (!enabled_) {
      const BestInsertion b = best_insertion(sc, task, plan, machine);
      scratch_ = Entry{0, b.position, b.delta};
      return scratch_;
    }
    Entry& e = memo_[(index(depth, machine) << mask_bits_) | mask_[index(0, machine)]];
    if (e.stamp != stamp_) {
      const BestInsertion b = best_insertion(sc, task, plan, machine);
      e = Entry{stamp_, b.position, b.delta};
    }
#ifndef NDEBUG
    const BestInsertion check = best_insertion(sc, task, plan, machine);
    assert(check.position == e.position && check.delta == e.delta);
#endif
    return e;
  }

  // Records the insertion of the task of this depth into machine's plan at the
  // start of the scan (no removed task on it).
  void put_start(int depth, int machine, BestInsertion b) {
    if (enabled_) memo_[index(depth, machine) << mask_bits_] = Entry{stamp_, b.position, b.delta};
  }

  // The task of this depth goes on the machine, or comes off it.
  void place(int depth, int machine) noexcept {
    mask_[index(0, machine)] |= bit(depth);
  }
  void take_off(int depth, int machine) noexcept {
    mask_[index(0, machine)] &= ~bit(depth);
  }

  bool enabled() const noexcept {
    return enabled_;
  }

 private:
  std::size_t index(int depth, int machine) const noexcept {
    return static_cast<std::size_t>(depth) * static_cast<std::size_t>(nb_machines_) +
           static_cast<std::size_t>(machine);
  }
  // Only the memo reads the masks, and only with fewer than 12 removed tasks.
  static std::uint32_t bit(int depth) noexcept {
    return depth < 32 ? 1u << depth : 0u;
  }

  int nb_machines_ = 0;
  std::vector<Entry> memo_;
  std::vector<std::uint32_t> mask_;  // per machine: bit d set when task d of the path is on it
  int mask_bits_ = 0;
  bool enabled_ = true;
  std::uint32_t stamp_ = 0;
  Entry scratch_;
};

}  // namespace uav
