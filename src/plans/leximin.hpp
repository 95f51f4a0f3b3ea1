#pragma once
// The objective: route durations compared in the leximin order, the longest
// route first, then the second longest, and so on.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace uav {

// Route durations in machine order. A leg is an int; a route's duration, a
// sum of legs, is 64-bit, so that no number of legs can pass its range.
using CostVector = std::vector<std::int64_t>;

// Durations kept in 32 bits (such as the constraint model's variables) equal
// to 64-bit ones, value by value.
bool operator==(const CostVector& wide, const std::vector<int>& narrow) noexcept;

// The longest route duration; "index out of bounds" without machines.
std::int64_t longest(std::span<const std::int64_t> durations);

// Whether the sequence a_down is lexicographically smaller than b_down: the
// first differing position decides, equal sequences are not smaller. Both are
// meant sorted non-increasingly (as Leximin keeps them), and are read as given.
// Fails with "index out of bounds" when b_down is shorter and agrees with
// a_down up to its end.
bool sorted_less(std::span<const std::int64_t> a_down, std::span<const std::int64_t> b_down);

// Whether the route durations a (in any order, such as machine order) are
// strictly better than b in the leximin order: both sorted from the longest
// down, the first differing position decides. {3, 3} is better than {1, 5}.
// Fails as sorted_less does.
bool leximin_less(std::span<const std::int64_t> a, std::span<const std::int64_t> b);
// The same for durations that a caller keeps in 32 bits.
bool leximin_less(std::span<const int> a, std::span<const int> b);

// Route durations as the leximin order sees them: sorted from the longest
// down, so that comparing two of them is one pass. The assign operations
// reuse the storage: once a value has held k durations, making it another
// value of at most k durations allocates nothing (the search's inner loops
// keep a few of them and reassign them).
class Leximin {
 public:
  Leximin() = default;
  explicit Leximin(std::span<const std::int64_t> durations) { assign(durations); }

  // Makes this the order of durations.
  void assign(std::span<const std::int64_t> durations);

  // Makes this `from` with one route changed from old_value (a duration of
  // from) to new_value. One pass, no sorting.
  void assign_replaced(const Leximin& from, std::int64_t old_value, std::int64_t new_value) {
    assert(this != &from);
    const std::size_t k = from.sorted_.size();
    sorted_.resize(k);
    ReplacedReader r(from.sorted_, old_value, new_value);
    for (std::size_t o = 0; o < k; ++o) sorted_[o] = r.next();
  }

  // The leximin-least order of the vectors from + a - b, a and b >= 0 machine
  // by machine with totals `fill` and `cut` (>= 0): the longest routes cut
  // down to a common level with cut, the shortest filled up to a common level
  // with fill, every route at the mean when the two levels cross; levels
  // rounded down (which only lowers the value). Every such vector is at least as long as it in the
  // leximin order (it is majorized by them), so it bounds them from below.
  void assign_levelled(const Leximin& from, long long cut, long long fill);

  // Whether the levelled order of from (as above) is strictly better than other (of the same size),
  // without building it: stops at the first difference.
  static bool levelled_less(const Leximin& from, long long cut, long long fill,
                            const Leximin& other) noexcept;

  // Whether this order with one route changed from old_value (one of its
  // durations) to new_value is strictly better than other (of the same
  // size), without building it: stops at the first difference.
  bool replaced_less(std::int64_t old_value, std::int64_t new_value,
                     const Leximin& other) const noexcept {
    assert(other.sorted_.size() == sorted_.size());
    const std::size_t k = sorted_.size();
    ReplacedReader r(sorted_, old_value, new_value);
    for (std::size_t o = 0; o < k; ++o) {
      const std::int64_t x = r.next();
      if (x < other.sorted_[o]) return true;
      if (x > other.sorted_[o]) return false;
    }
    return false;
  }

  std::span<const std::int64_t> sorted() const noexcept { return sorted_; }
  std::size_t size() const noexcept { return sorted_.size(); }
  std::int64_t longest() const { return uav::longest(sorted_); }

  friend bool operator<(const Leximin& a, const Leximin& b) {
    return sorted_less(a.sorted_, b.sorted_);
  }
  friend bool operator==(const Leximin&, const Leximin&) = default;

 private:
  // The levelled order of s: the `top` first values at top_level, the `low`
  // last ones at low_level, the others as in s; or all at the mean.
  struct Levels {
    int top = 0;
    long long top_level = 0;
    int low = 0;
    long long low_level = 0;
    bool at_mean = false;
    long long mean = 0;
    long long operator()(const std::int64_t* s, int k, int i) const noexcept {
      if (at_mean) return mean;
      return i < top ? top_level : i >= k - low ? low_level : s[i];
    }
  };
  static Levels levels(const std::vector<std::int64_t>& s, long long cut, long long fill) noexcept;

  // Reads s (non-increasing) with one occurrence of v left out and w put in
  // its place in the order, one value at a time.
  class ReplacedReader {
   public:
    ReplacedReader(const std::vector<std::int64_t>& s, std::int64_t v, std::int64_t w) noexcept
        : s_(s.data()), k_(s.size()), v_(v), w_(w) {}
    std::int64_t next() noexcept {
      if (!skipped_ && i_ < k_ && s_[i_] == v_) {
        ++i_;
        skipped_ = true;
      }
      if (!placed_ && (i_ >= k_ || w_ >= s_[i_])) {
        placed_ = true;
        return w_;
      }
      return s_[i_++];
    }

   private:
    const std::int64_t* s_;
    std::size_t k_;
    std::size_t i_ = 0;
    std::int64_t v_;
    std::int64_t w_;
    bool skipped_ = false;
    bool placed_ = false;
  };

  std::vector<std::int64_t> sorted_;
};

// Writes one report line: "%04.2f\t", the longest duration in decimal and
// "\t\t", then each duration in decimal and "\t", a newline; flushes. With no
// machines the time is written and the longest duration fails with "index out
// of bounds".
void print_report_line(std::FILE* out, double elapsed, std::span<const std::int64_t> durations);

}  // namespace uav
