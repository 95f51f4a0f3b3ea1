#include "assignment/circuit_join.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>

#include "assignment/arborescence.hpp"

namespace uav {

namespace {

// Numbers the cycles of the assignment; returns how many there are.
int number_cycles(const Assignment& least, std::span<const int> next_row, std::vector<int>& cycle) {
  const auto rows = least.column.size();
  cycle.assign(rows, -1);
  int nb = 0;
  for (std::size_t s = 0; s < rows; ++s) {
    if (cycle[s] >= 0) continue;
    for (auto i = s; cycle[i] < 0;
         i = static_cast<std::size_t>(next_row[static_cast<std::size_t>(least.column[i])]))
      cycle[i] = nb;
    ++nb;
  }
  return nb;
}

// The cheapest reduced cost of an arc from cycle to cycle, -1 for none.
Matrix<long long> arcs_between(const Matrix<long long>& cost, const Assignment& least,
                               std::span<const int> next_row, long long forbidden,
                               const CircuitJoin& join) {
  Matrix<long long> between(join.nb_cycles, join.nb_cycles, -1);
  for (int i = 0; i < cost.rows(); ++i) {
    const int from = join.cycle[static_cast<std::size_t>(i)];
    const long long u = least.row_potential[static_cast<std::size_t>(i)];
    for (int j = 0; j < cost.cols(); ++j) {
      if (cost(i, j) >= forbidden) continue;
      const int to = join.cycle[static_cast<std::size_t>(next_row[static_cast<std::size_t>(j)])];
      if (to == from) continue;
      const long long reduced =
          cost(i, j) - u - least.column_potential[static_cast<std::size_t>(j)];
      long long& e = between(from, to);
      if (e < 0 || reduced < e) e = reduced;
    }
  }
  return between;
}

Matrix<long long> reversed(const Matrix<long long>& arcs) {
  Matrix<long long> back(arcs.cols(), arcs.rows());
  for (int a = 0; a < arcs.rows(); ++a)
    for (int b = 0; b < arcs.cols(); ++b) back(b, a) = arcs(a, b);
  return back;
}

}  // namespace

long long CircuitJoin::beyond(int i, int j, std::span<const int> next_row) const {
  if (nb_cycles <= 1) return 0;
  const int from = cycle[static_cast<std::size_t>(i)];
  const int to = cycle[static_cast<std::size_t>(next_row[static_cast<std::size_t>(j)])];
  return to == from ? largest
                    : std::max(entering[static_cast<std::size_t>(to)],
                               leaving[static_cast<std::size_t>(from)]);
}

std::optional<CircuitJoin> join_cycles(const Matrix<long long>& cost, const Assignment& least,
                                       std::span<const int> next_row, long long forbidden) {
  assert(cost.rows() == cost.cols() && next_row.size() == static_cast<std::size_t>(cost.cols()));
  CircuitJoin join;
  join.nb_cycles = number_cycles(least, next_row, join.cycle);
  if (join.nb_cycles <= 1) return join;
  const Matrix<long long> between = arcs_between(cost, least, next_row, forbidden, join);
  const Matrix<long long> back = reversed(between);
  join.entering.resize(static_cast<std::size_t>(join.nb_cycles));
  join.leaving.resize(static_cast<std::size_t>(join.nb_cycles));
  for (int root = 0; root < join.nb_cycles; ++root) {
    const std::optional<long long> in = min_arborescence(between, root);
    const std::optional<long long> out = min_arborescence(back, root);
    if (!in || !out) return std::nullopt;
    join.entering[static_cast<std::size_t>(root)] = *in;
    join.leaving[static_cast<std::size_t>(root)] = *out;
    join.largest = std::max({join.largest, *in, *out});
  }
  return join;
}

}  // namespace uav
