#pragma once
// The cheapest known time of partial routes, for a dominance cut of the
// exact search: machine k's route from its start node through the task set
// S, in some order, ending at task v, takes time t. If another order of the
// same S, from the same start and ending at the same v, takes strictly less,
// every planning through the first one has a strictly better twin (the same
// tasks on every machine, route k shorter, the other routes unchanged; a
// shorter route never worsens the leximin order), so none of them is
// optimal and the partial route can be cut.
//
// A fixed table of slots, direct-mapped: a new key takes its slot over. Only
// an entry whose key matches exactly is compared, so a lost entry costs
// pruning, never correctness. Tasks are bits of a 64-bit set: callers use
// the memo only with fewer than 64 tasks.

#include <cstdint>
#include <vector>

namespace uav {

class RouteMemo {
 public:
  // 2^log2_slots slots of 16 bytes.
  explicit RouteMemo(int log2_slots = 21);

  // True when an order of (machine, set, last) strictly cheaper than time is
  // known; otherwise records time as the cheapest known, and returns false.
  bool dominated_or_record(int machine, int last, std::uint64_t set, int time);

  // True when an order strictly cheaper than time is known; records nothing.
  bool dominated(int machine, int last, std::uint64_t set, int time) const;

 private:
  struct Slot {
    std::uint64_t set = 0;
    std::int32_t key = -1;  // machine and last task; -1: empty
    std::int32_t time = 0;
  };
  static std::int32_t key_of(int machine, int last) { return machine << 16 | last; }
  std::size_t slot_of(std::int32_t key, std::uint64_t set) const;

  std::vector<Slot> slots_;
  std::uint64_t mask_;
};

}  // namespace uav
