#pragma once
// Random tables for the tests: a scenario whose legs are independent random
// durations, and a plain table of independent random entries.

#include <random>
#include <utility>
#include <vector>

#include "scenario/scenario.hpp"
#include "utils/matrix.hpp"

namespace uav::testing {

// A table with independent random legs in [lo, hi], shared by every machine:
// asymmetric, and without the triangle inequality when lo is small against
// hi. The same table for the same arguments.
inline Scenario random_table(int tasks, int machines, unsigned seed, int lo = 1, int hi = 100) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> leg(lo, hi);
  const int n = tasks + 2 * machines;
  std::vector<int> table(static_cast<std::size_t>(n * n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) table[static_cast<std::size_t>(i * n + j)] = i == j ? 0 : leg(gen);
  return Scenario::from_matrix(tasks, machines, std::move(table));
}

// rows x cols independent entries in [lo, hi], drawn row after row from gen.
inline Matrix<long long> random_matrix(int rows, int cols, std::mt19937& gen, long long lo,
                                       long long hi) {
  std::uniform_int_distribution<long long> entry(lo, hi);
  Matrix<long long> m(rows, cols);
  for (long long& x : m.flat()) x = entry(gen);
  return m;
}

}  // namespace uav::testing
