/*
 * Two fixed-size hash tables let the search drop partial routes and remainders that an earlier
 * record already covers. A state hashes to one slot without probing, so a new state overwrites a
 * different one found there. Lookups compare the stored key and set too, so such a collision only
 * forgets a record and costs repeated work.
 */
#include "cpmodel/route_memo.hpp"

#include <cassert>

namespace uav {

// A power-of-two size lets a mask pick the slot: log2_slots = 3 gives 8 slots and mask 7.
RouteMemo::RouteMemo(int log2_slots)
    : slots_(std::size_t{1} << log2_slots), mask_((std::uint64_t{1} << log2_slots) - 1) {}

namespace {

// splitmix64's finaliser.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

std::size_t RouteMemo::slot_of(std::int32_t key, std::uint64_t set) const {
  // The set mixed with the key.
  return static_cast<std::size_t>(
      mix(set ^ (static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ULL)) & mask_);
}

bool RouteMemo::dominated_or_record(int machine, int last, std::uint64_t set, int time,
                                    std::uint32_t order) {
  assert(machine >= 0 && machine < (1 << 14) && last >= 0 && last < (1 << 16));
  const std::int32_t key = key_of(machine, last);
  Slot& s = slots_[slot_of(key, set)];
  if (s.key == key && s.set == set) {
    if (s.beats(time, order)) return true;
    s.time = time;
    s.order = order;
    return false;
  }
  s = Slot{set, key, time, order};
  return false;
}

// Writes nothing, because the brancher asks about successors it has not taken yet.
bool RouteMemo::dominated(int machine, int last, std::uint64_t set, int time,
                          std::uint32_t order) const {
  const std::int32_t key = key_of(machine, last);
  const Slot& s = slots_[slot_of(key, set)];
  return s.key == key && s.set == set && s.beats(time, order);
}

RemainderMemo::RemainderMemo(int log2_slots)
    : slots_(std::size_t{1} << log2_slots), mask_((std::uint64_t{1} << log2_slots) - 1) {}

std::size_t RemainderMemo::slot_of(int k, std::uint64_t set) const {
  return static_cast<std::size_t>(
      mix(set ^ (static_cast<std::uint64_t>(k + 1) * 0xD6E8FEB86659FD93ULL)) & mask_);
}

bool RemainderMemo::exhausted(int k, std::uint64_t rest, const int* done) const {
  if (k < 1 || k > kMaxDone) return false;
  const Slot& s = slots_[slot_of(k, rest)];
  if (s.k != k || s.set != rest) return false;
  // Both lists are sorted non-increasingly, so positions compare directly: with {9, 5} recorded,
  // {9, 6} is exhausted, but {10, 4} is not, as 4 < 5.
  for (int j = 0; j < k; ++j)
    if (done[j] < s.done[j]) return false;
  return true;
}

void RemainderMemo::record(int k, std::uint64_t rest, const int* done) {
  if (k < 1 || k > kMaxDone) return;
  Slot& s = slots_[slot_of(k, rest)];
  if (exhausted(k, rest, done)) return;  // the record covers more already
  // An incomparable record is replaced as well: {10, 4} evicts {9, 5}, after which {9, 6} is
  // explored again.
  s.set = rest;
  s.k = k;
  for (int j = 0; j < k; ++j) s.done[j] = done[j];
}

}  // namespace uav
