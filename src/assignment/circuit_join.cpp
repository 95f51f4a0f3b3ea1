/*
 * Bounds from below what it costs to turn a least assignment into a single circuit. The
 * assignment's cycles are numbered first, because the table of cheapest reduced costs between
 * cycles is indexed by those numbers. One arborescence per root cycle is then solved on that table
 * and one on its transpose, and the results land in a buffer that the next call overwrites.
 */
#include "assignment/circuit_join.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace uav {

void CycleJoiner::number_cycles(const Assignment& least, std::span<const int> next_row) {
  const auto rows = least.column.size();
  std::vector<int>& cycle = result_.cycle;
  cycle.assign(rows, -1);
  int nb = 0;
  for (std::size_t s = 0; s < rows; ++s) {
    if (cycle[s] >= 0) continue;
    // The successor map is a permutation of the rows, so the walk from s closes at s itself. With
    // columns {1, 0, 2} and next_row the identity, rows 0 and 1 get cycle 0 and row 2 gets cycle
    // 1.
    for (auto i = s; cycle[i] < 0;
         i = static_cast<std::size_t>(next_row[static_cast<std::size_t>(least.column[i])]))
      cycle[i] = nb;
    ++nb;
  }
  result_.nb_cycles = nb;
}

// The cheapest reduced cost of an arc from cycle to cycle, -1 for none; and
// the same on the reversed arcs.
void CycleJoiner::arcs_between(const Matrix<long long>& cost, const Assignment& least,
                               std::span<const int> next_row, long long forbidden) {
  const int nb = result_.nb_cycles;
  between_.assign(nb, nb, -1);
  for (int i = 0; i < cost.rows(); ++i) {
    const int from = result_.cycle[static_cast<std::size_t>(i)];
    const long long u = least.row_potential[static_cast<std::size_t>(i)];
    const std::span<const long long> row = cost.row(i);
    for (std::size_t j = 0; j < row.size(); ++j) {
      if (row[j] >= forbidden) continue;
      const int to = result_.cycle[static_cast<std::size_t>(next_row[j])];
      if (to == from) continue;
      // Feasible potentials keep this at 0 or more, which leaves -1 free to mean no arc.
      const long long reduced = row[j] - u - least.column_potential[j];
      long long& e = between_(from, to);
      if (e < 0 || reduced < e) e = reduced;
    }
  }
  back_.assign(nb, nb, -1);
  for (int a = 0; a < nb; ++a)
    for (int b = 0; b < nb; ++b) back_(b, a) = between_(a, b);
}

const CircuitJoin* CycleJoiner::join(const Matrix<long long>& cost, const Assignment& least,
                                     std::span<const int> next_row, long long forbidden) {
  assert(cost.rows() == cost.cols() && next_row.size() == static_cast<std::size_t>(cost.cols()));
  number_cycles(least, next_row);
  result_.largest = 0;
  result_.entering.clear();
  result_.leaving.clear();
  const int nb = result_.nb_cycles;
  // A single cycle is already a circuit: the bound stays 0 and both vectors stay empty.
  if (nb <= 1) return &result_;
  arcs_between(cost, least, next_row, forbidden);
  result_.entering.resize(static_cast<std::size_t>(nb));
  result_.leaving.resize(static_cast<std::size_t>(nb));
  for (int root = 0; root < nb; ++root) {
    const std::optional<long long> in = arborescence_.solve(between_, root);
    const std::optional<long long> out = arborescence_.solve(back_, root);
    if (!in || !out) return nullptr;
    result_.entering[static_cast<std::size_t>(root)] = *in;
    result_.leaving[static_cast<std::size_t>(root)] = *out;
    // Each root gives a valid bound in each direction, so the greatest one holds too: 4 and 7 give
    // 7.
    result_.largest = std::max({result_.largest, *in, *out});
  }
  return &result_;
}

std::optional<CircuitJoin> join_cycles(const Matrix<long long>& cost, const Assignment& least,
                                       std::span<const int> next_row, long long forbidden) {
  CycleJoiner joiner;
  const CircuitJoin* join = joiner.join(cost, least, next_row, forbidden);
  if (join == nullptr) return std::nullopt;
  // Copies the result out, since it lives inside the local joiner.
  return *join;
}

}  // namespace uav
