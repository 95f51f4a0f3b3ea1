#pragma once
// Small generic helpers over arrays and lists.

#include <cmath>
#include <cstddef>
#include <span>

#include "utils/failure.hpp"
#include "utils/rng.hpp"

namespace uav {

// Smallest element; an empty array fails with "index out of bounds".
template <class T>
T min_array(std::span<const T> a) {
  if (a.empty()) index_out_of_bounds();
  T m = a[0];
  for (std::size_t i = 1; i < a.size(); ++i)
    if (a[i] <= m) m = a[i];
  return m;
}

// Largest element; an empty array fails with "index out of bounds".
template <class T>
T max_array(std::span<const T> a) {
  if (a.empty()) index_out_of_bounds();
  T m = a[0];
  for (std::size_t i = 1; i < a.size(); ++i)
    if (a[i] >= m) m = a[i];
  return m;
}

// Index of the first largest element; 0 for an empty array.
template <class T>
int arg_max(std::span<const T> a) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < a.size(); ++i)
    if (a[i] > a[best]) best = i;
  return static_cast<int>(best);
}

// Index of the first smallest element; 0 for an empty array.
template <class T>
int arg_min(std::span<const T> a) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < a.size(); ++i)
    if (a[i] < a[best]) best = i;
  return static_cast<int>(best);
}

// One element chosen uniformly with one draw; an empty list fails with
// Invalid_argument("Random.int").
template <class T>
const T& random_in_list(std::span<const T> l, Rng& rng) {
  const int r = rng.int_below(static_cast<int>(l.size()));
  return l[static_cast<std::size_t>(r)];
}

// Index of the first element equal to x; Not_found if there is none.
template <class T>
int position_in_array(const T& x, std::span<const T> a) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] == x) return static_cast<int>(i);
  throw NotFound();
}

// Nearest int, an exact half going up. A positive whole number gives itself
// (the literal floor/ceil rule would give the number plus one there, which no
// caller wants).
inline int round(double x) {
  const double f = std::floor(x);
  const double c = std::ceil(x);
  if (f == c) return static_cast<int>(f);
  return static_cast<int>(std::fabs(c - x) > std::fabs(f - x) ? f : c);
}

}  // namespace uav
