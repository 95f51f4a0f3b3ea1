#include "plans/leximin.hpp"

#include <algorithm>
#include <functional>

#include "utils/failure.hpp"
#include "utils/utils.hpp"

namespace uav {

int longest(std::span<const int> durations) { return max_array<int>(durations); }

bool leximin_less(std::span<const int> a_down, std::span<const int> b_down) {
  for (std::size_t i = 0; i < a_down.size(); ++i) {
    const int bi = at(b_down, static_cast<long long>(i));
    if (a_down[i] < bi) return true;
    if (bi < a_down[i]) return false;
  }
  return false;
}

Leximin::Leximin(std::span<const int> durations) : sorted_(durations.begin(), durations.end()) {
  std::sort(sorted_.begin(), sorted_.end(), std::greater<>());
}

void print_report_line(std::FILE* out, double elapsed, std::span<const int> durations) {
  std::fprintf(out, "%04.2f\t", elapsed);
  std::fprintf(out, "%d\t\t", longest(durations));
  for (int d : durations) std::fprintf(out, "%d\t", d);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace uav
