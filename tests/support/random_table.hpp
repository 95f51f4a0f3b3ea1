#pragma once
// A table with independent random legs in [lo, hi], shared by every machine:
// asymmetric, and without the triangle inequality when lo is small against
// hi. The same table for the same arguments.

#include <random>
#include <utility>
#include <vector>

#include "scenario/scenario.hpp"

namespace uav::testing {

inline Scenario random_table(int tasks, int machines, unsigned seed, int lo = 1, int hi = 100) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> leg(lo, hi);
  const int n = tasks + 2 * machines;
  std::vector<int> table(static_cast<std::size_t>(n * n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) table[static_cast<std::size_t>(i * n + j)] = i == j ? 0 : leg(gen);
  return Scenario::from_matrix(tasks, machines, std::move(table));
}

}  // namespace uav::testing
