#include "cpmodel/route_memo.hpp"

#include <cassert>

namespace uav {

RouteMemo::RouteMemo(int log2_slots)
    : slots_(std::size_t{1} << log2_slots), mask_((std::uint64_t{1} << log2_slots) - 1) {}

std::size_t RouteMemo::slot_of(std::int32_t key, std::uint64_t set) const {
  // splitmix64's finaliser over the set mixed with the key.
  std::uint64_t z = set ^ (static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<std::size_t>(z & mask_);
}

bool RouteMemo::dominated_or_record(int machine, int last, std::uint64_t set, int time) {
  assert(machine >= 0 && machine < (1 << 14) && last >= 0 && last < (1 << 16));
  const std::int32_t key = key_of(machine, last);
  Slot& s = slots_[slot_of(key, set)];
  if (s.key == key && s.set == set) {
    if (s.time < time) return true;
    s.time = time;
    return false;
  }
  s = Slot{set, key, time};
  return false;
}

bool RouteMemo::dominated(int machine, int last, std::uint64_t set, int time) const {
  const std::int32_t key = key_of(machine, last);
  const Slot& s = slots_[slot_of(key, set)];
  return s.key == key && s.set == set && s.time < time;
}

}  // namespace uav
