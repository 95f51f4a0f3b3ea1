#pragma once
// What joining the cycles of a least assignment into one circuit costs at
// least: an additive bound for routing models.
//
// In a routing model the columns are successors: column j leads to row
// next_row[j] (distinct rows, so the table is square), and a circuit is an
// assignment whose rows, row -> next_row[column of row] -> ..., form one
// cycle through them all. Every assignment costs the least one plus the sum
// of its reduced costs (see hungarian.hpp). A circuit enters every cycle of
// the least assignment, so its reduced costs are at least those of a
// spanning arborescence of the cycles (rooted at any cycle) under the
// cheapest reduced cost from cycle to cycle; it also leaves every cycle, so
// the same holds with the arcs reversed. A pair (i, j) whose column enters
// cycle C can be the arc that enters C, the others still need the
// arborescence rooted at C (and likewise for the cycle that row i leaves); a
// pair inside a cycle enters and leaves none.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "assignment/arborescence.hpp"
#include "assignment/hungarian.hpp"
#include "utils/matrix.hpp"

namespace uav {

struct CircuitJoin {
  int nb_cycles = 0;
  std::vector<int> cycle;  // of each row, in the least assignment
  // By root cycle: the least arborescence of the arcs entering the other
  // cycles, and of the arcs leaving them (empty with one cycle).
  std::vector<long long> entering, leaving;
  long long largest = 0;  // what every circuit costs at least beyond the least assignment

  // What a circuit that puts row i in column j costs at least beyond the
  // least assignment and that pair's reduced cost.
  // Inline: a propagator asks it for every value of every row.
  [[nodiscard]] long long beyond(int i, int j, std::span<const int> next_row) const {
    if (nb_cycles <= 1) return 0;
    const int from = cycle[static_cast<std::size_t>(i)];
    const int to = cycle[static_cast<std::size_t>(next_row[static_cast<std::size_t>(j)])];
    return to == from ? largest
                      : std::max(entering[static_cast<std::size_t>(to)],
                                 leaving[static_cast<std::size_t>(from)]);
  }
};

// The cycles of `least` (an assignment of `cost` with its potentials) and
// what joining them costs. Pairs priced at `forbidden` or above are not
// arcs. nullopt when the cycles cannot be joined by arcs: then no circuit
// exists.
std::optional<CircuitJoin> join_cycles(const Matrix<long long>& cost, const Assignment& least,
                                       std::span<const int> next_row, long long forbidden);

// The same for callers that join one assignment after another (a
// propagator): the buffers are kept, so that nothing is allocated once they
// have grown to the largest table.
class CycleJoiner {
 public:
  // nullptr when the cycles cannot be joined; else valid until the next call.
  const CircuitJoin* join(const Matrix<long long>& cost, const Assignment& least,
                          std::span<const int> next_row, long long forbidden);

 private:
  void number_cycles(const Assignment& least, std::span<const int> next_row);
  void arcs_between(const Matrix<long long>& cost, const Assignment& least,
                    std::span<const int> next_row, long long forbidden);

  CircuitJoin result_;
  Matrix<long long> between_, back_;  // the cheapest reduced cost from cycle to cycle, and reversed
  ArborescenceSolver arborescence_;
};

}  // namespace uav
