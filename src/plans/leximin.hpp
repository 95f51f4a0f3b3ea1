#pragma once
// The objective: route durations compared in the leximin order, the longest
// route first, then the second longest, and so on.

#include <cstdio>
#include <span>
#include <vector>

namespace uav {

// Route durations in machine order.
using CostVector = std::vector<int>;

// The longest route duration; "index out of bounds" without machines.
int longest(std::span<const int> durations);

// Whether a is strictly better than b, both sorted non-increasingly: the first
// differing position decides, equal sequences are not better. The positions
// of a are read in b with a check ("index out of bounds" when b is shorter and
// agrees with a up to its end).
bool leximin_less(std::span<const int> a_down, std::span<const int> b_down);

// Route durations as the leximin order sees them: sorted from the longest
// down, so that comparing two of them is one pass.
class Leximin {
 public:
  explicit Leximin(std::span<const int> durations);

  std::span<const int> sorted() const noexcept { return sorted_; }
  int longest() const { return uav::longest(sorted_); }

  friend bool operator<(const Leximin& a, const Leximin& b) {
    return leximin_less(a.sorted_, b.sorted_);
  }
  friend bool operator==(const Leximin&, const Leximin&) = default;

 private:
  std::vector<int> sorted_;
};

// Writes one report line: "%04.2f\t", the longest duration "%d\t\t", then each
// duration "%d\t", a newline; flushes. With no machines the time is written
// and the longest duration fails with "index out of bounds".
void print_report_line(std::FILE* out, double elapsed, std::span<const int> durations);

}  // namespace uav
