#pragma once
// Where each sortie of a machine leaves from and lands, for the outputs that
// show or fly them: the first leaves the start, every other one the base;
// the last lands at the end, every other one at the base.

#include <cstddef>

namespace uav {

enum class SortiePlace { start, base, end };

// Sortie i (from 0) of a machine that flies count of them.
inline SortiePlace sortie_departure(std::size_t i) noexcept {
  return i == 0 ? SortiePlace::start : SortiePlace::base;
}
inline SortiePlace sortie_landing(std::size_t i, std::size_t count) noexcept {
  return i + 1 == count ? SortiePlace::end : SortiePlace::base;
}

inline const char* sortie_place_name(SortiePlace p) noexcept {
  switch (p) {
    case SortiePlace::start:
      return "start";
    case SortiePlace::base:
      return "base";
    case SortiePlace::end:
      break;
  }
  return "end";
}

}  // namespace uav
