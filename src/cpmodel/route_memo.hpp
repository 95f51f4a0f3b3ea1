#pragma once
// The cheapest known time of partial routes, for a dominance cut of the
// exact search: machine k's route from its start node through the task set
// S, in some order, ending at task v, takes time t. If another order of the
// same S, from the same start and ending at the same v, takes strictly less,
// every planning through the first one has a strictly better twin (the same
// tasks on every machine, route k shorter, the other routes unchanged; a
// shorter route never worsens the leximin order), so none of them is
// optimal and the partial route can be cut. If another order takes just as
// long, every planning through the later one has a twin of the same
// durations through the order recorded, whose subtree the depth-first
// search has explored (it is recorded when it is reached, and no order of S
// ending at v lies in its subtree or on the path to it): the later one is
// cut too. An order is told from another by a fingerprint of its tasks
// (RouteMemo::order_step); two orders of the same fingerprint count as the
// same order, which costs pruning only.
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
  // 2^log2_slots slots of 24 bytes.
  explicit RouteMemo(int log2_slots = 21);

  // The fingerprint of an order whose tasks are those of `order` then task.
  // The empty order's is 0.
  static std::uint32_t order_step(std::uint32_t order, int task) {
    return order * 1000003U + static_cast<std::uint32_t>(task) + 1U;
  }

  // True when an order of (machine, set, last) strictly cheaper than time,
  // or as cheap with another fingerprint, is known; otherwise records time
  // and order as the cheapest known, and returns false.
  bool dominated_or_record(int machine, int last, std::uint64_t set, int time, std::uint32_t order);

  // True when such an order is known; records nothing.
  bool dominated(int machine, int last, std::uint64_t set, int time, std::uint32_t order) const;

 private:
  struct Slot {
    std::uint64_t set = 0;
    std::int32_t key = -1;  // machine and last task; -1: empty
    std::int32_t time = 0;
    std::uint32_t order = 0;  // fingerprint of the order recorded

    // Whether the order recorded cuts another of the same key and set.
    bool beats(std::int32_t t, std::uint32_t o) const noexcept {
      return time < t || (time == t && order != o);
    }
  };
  static std::int32_t key_of(int machine, int last) { return machine << 16 | last; }
  std::size_t slot_of(std::int32_t key, std::uint64_t set) const;

  std::vector<Slot> slots_;
  std::uint64_t mask_;
};

// Remainders that the exact search has exhausted, for a cut across
// branches: once machines 0..k-1 have complete routes with durations D, what
// is left is machines k..m-1 and the task set R that those routes leave. When
// the search has explored every way of doing that remainder, none of them,
// joined to D, beat the incumbent of that moment (nor any later, better one).
// Another branch that reaches the same (k, R) with durations D' at least D
// route for route (both sorted non-increasingly) then holds nothing better
// either: each of its plannings joins the same remainder to durations no
// shorter, and the sorted durations of the whole are then no shorter, place
// for place. Direct-mapped like RouteMemo: a lost entry costs pruning only.
class RemainderMemo {
 public:
  // Durations kept per entry: machines k <= kMaxDone only.
  static constexpr int kMaxDone = 6;

  // 2^log2_slots slots of 40 bytes.
  explicit RemainderMemo(int log2_slots = 20);

  // done: the k durations of machines 0..k-1, sorted non-increasingly.
  // True when (k, rest) was exhausted after durations at most done, place
  // for place.
  bool exhausted(int k, std::uint64_t rest, const int* done) const;
  // Records (k, rest) as exhausted after done (1 <= k <= kMaxDone).
  void record(int k, std::uint64_t rest, const int* done);

 private:
  struct Slot {
    std::uint64_t set = 0;
    std::int32_t k = -1;  // -1: empty
    std::int32_t done[kMaxDone] = {};
  };
  std::size_t slot_of(int k, std::uint64_t set) const;

  std::vector<Slot> slots_;
  std::uint64_t mask_;
};

}  // namespace uav
