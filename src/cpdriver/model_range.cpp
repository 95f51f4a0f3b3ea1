/*
 * Sums, over every task and start, its longest leg in the representative tables, and turns a sum
 * above Gecode's integer limit into a refusal text.
 */
#include "cpdriver/model_range.hpp"

#include <algorithm>
#include <gecode/int.hh>

namespace uav {

std::int64_t duration_horizon(const Scenario& sc) noexcept {
  const int rows = sc.nb_tasks() + sc.nb_machines();  // the tasks, then the starts
  const int nodes = sc.nb_nodes();
  std::int64_t horizon = 0;
  for (int i = 0; i < rows; ++i) {
    // The worst leg is taken across tables before summing: longest legs of 7 and 9 in two tables
    // add 9, whichever machine serves the row.
    int worst = 0;
    for (const int k : sc.table_representatives()) {
      const int* row = sc.row(k, i);
      worst = std::max(worst, *std::max_element(row, row + nodes));
    }
    horizon += worst;
  }
  return horizon;
}

std::int64_t model_duration_limit() noexcept {
  return Gecode::Int::Limits::max;
}

std::optional<std::string> model_range_refusal(const Scenario& sc) {
  const std::int64_t horizon = duration_horizon(sc);
  // A horizon equal to the limit still fits, so only a larger one is refused.
  if (horizon <= model_duration_limit()) return std::nullopt;
  return "the constraint model holds durations up to " + std::to_string(model_duration_limit()) +
         ", and the routes of this problem may add up to " + std::to_string(horizon) +
         " (the longest leg out of every task and start, summed); the search plans it "
         "(--solver search)";
}

}  // namespace uav
