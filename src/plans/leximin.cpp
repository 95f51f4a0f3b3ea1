/*
 * Compares sets of route durations by their longest member, then by the next. A Leximin holds its
 * durations sorted non-increasingly, so one pass that ends at the first difference decides the
 * order. The levelled functions share levels(), which describes a cut and filled vector by two
 * levels or by one mean; assign_levelled writes that vector out, while levelled_less compares it
 * value by value as it goes.
 */
#include "plans/leximin.hpp"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <functional>

#include "utils/failure.hpp"
#include "utils/utils.hpp"

namespace uav {
namespace {

long long floor_div(long long a, long long b) noexcept {
  // Division truncates towards zero, so a negative inexact quotient is lowered by one: -7 / 2
  // gives -3, returned as -4.
  const long long q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// a * b (b >= 0), held at the end of the range that it passes: compared with
// a sum of durations, which is always within the range.
long long times(long long a, long long b) noexcept {
  long long p = 0;
  if (__builtin_mul_overflow(a, b, &p)) return a < 0 ? LLONG_MIN : LLONG_MAX;
  return p;
}

}  // namespace

bool operator==(const CostVector& wide, const std::vector<int>& narrow) noexcept {
  // Given both ends of each range, std::equal also returns false when the lengths differ.
  return std::equal(wide.begin(), wide.end(), narrow.begin(), narrow.end(),
                    [](std::int64_t a, int b) { return a == b; });
}

std::int64_t longest(std::span<const std::int64_t> durations) {
  return max_array<std::int64_t>(durations);
}

bool sorted_less(std::span<const std::int64_t> a_down, std::span<const std::int64_t> b_down) {
  const std::size_t n = std::min(a_down.size(), b_down.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a_down[i] < b_down[i]) return true;
    if (b_down[i] < a_down[i]) return false;
  }
  if (a_down.size() > b_down.size()) index_out_of_bounds();
  return false;
}

bool leximin_less(std::span<const std::int64_t> a, std::span<const std::int64_t> b) {
  return Leximin(a) < Leximin(b);
}

bool leximin_less(std::span<const int> a, std::span<const int> b) {
  return leximin_less(CostVector(a.begin(), a.end()), CostVector(b.begin(), b.end()));
}

void Leximin::assign(std::span<const std::int64_t> durations) {
  sorted_.assign(durations.begin(), durations.end());
  // Insertion sort for the few machines of a fleet.
  if (sorted_.size() > 32) {
    std::sort(sorted_.begin(), sorted_.end(), std::greater<>());
    return;
  }
  for (std::size_t i = 1; i < sorted_.size(); ++i) {
    const std::int64_t x = sorted_[i];
    std::size_t j = i;
    // The strict < stops at equal values; shifting the smaller ones right leaves the hole where x
    // belongs.
    for (; j > 0 && sorted_[j - 1] < x; --j) sorted_[j] = sorted_[j - 1];
    sorted_[j] = x;
  }
}

// With s = {9, 5, 2}, cut 5 takes in two routes, (9 + 5 - 5) / 2 = 4 rounded down, and fill 1
// lifts the last to 3: {4, 4, 3}. With fill 4 the last two would reach 5, above 4, so every route
// takes the mean (16 + 4 - 5) / 3 = 5.
Leximin::Levels Leximin::levels(const std::vector<std::int64_t>& from, long long cut,
                                long long fill) noexcept {
  const int k = static_cast<int>(from.size());
  const std::int64_t* s = from.data();
  Levels l;
  if (k == 0) return l;
  if (cut > 0) {
    l.top = 1;
    // Another route joins while the common level would otherwise fall below it; multiplying by the
    // count keeps rounding out of that test.
    long long sum = s[0];
    while (l.top < k && sum - cut < times(s[l.top], l.top)) sum += s[l.top++];
    l.top_level = floor_div(sum - cut, l.top);
  }
  if (fill > 0) {
    l.low = 1;
    long long sum = s[k - 1];
    while (l.low < k && sum + fill > times(s[k - 1 - l.low], l.low)) sum += s[k - 1 - l.low++];
    l.low_level = floor_div(sum + fill, l.low);
  }
  if (l.top + l.low > k || (l.top > 0 && l.low > 0 && l.top_level < l.low_level)) {
    long long total = fill - cut;
    for (int i = 0; i < k; ++i) total += s[i];
    l.at_mean = true;
    l.mean = floor_div(total, k);
  }
  // Otherwise still non-increasing: top_level >= s[top] and low_level <=
  // s[k - 1 - low] by the loops above, and top_level >= low_level.
  return l;
}

void Leximin::assign_levelled(const Leximin& from, long long cut, long long fill) {
  assert(this != &from && cut >= 0 && fill >= 0);
  const Levels l = levels(from.sorted_, cut, fill);
  const int k = static_cast<int>(from.sorted_.size());
  sorted_.resize(from.sorted_.size());
  for (int i = 0; i < k; ++i) sorted_[static_cast<std::size_t>(i)] = l(from.sorted_.data(), k, i);
}

bool Leximin::levelled_less(const Leximin& from, long long cut, long long fill,
                            const Leximin& other) noexcept {
  // b is indexed up to k without a bounds check, so the sizes have to be equal.
  assert(other.sorted_.size() == from.sorted_.size());
  const Levels l = levels(from.sorted_, cut, fill);
  const int k = static_cast<int>(from.sorted_.size());
  const std::int64_t* b = other.sorted_.data();
  for (int i = 0; i < k; ++i) {
    const long long x = l(from.sorted_.data(), k, i);
    if (x < b[i]) return true;
    if (x > b[i]) return false;
  }
  return false;
}

void print_report_line(std::FILE* out, double elapsed, std::span<const std::int64_t> durations) {
  std::fprintf(out, "%04.2f\t", elapsed);
  std::fprintf(out, "%" PRId64 "\t\t", longest(durations));
  for (const std::int64_t d : durations) std::fprintf(out, "%" PRId64 "\t", d);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace uav
