#pragma once
// The two solvers of uavcp, cp_solve and lns_solve: the constraint model's
// exact search and large neighbourhood search (cpmodel/solve.hpp) reporting
// every improving planning as uavplan does: one line
//   elapsed<TAB>largest<TAB><TAB>d0<TAB>d1<TAB>...<TAB>
// with the processor seconds since the solver was called ("%04.2f"), the
// largest route duration and every route duration in machine order, flushed,
// and then the planning handed to draw.
//
// After the search one more line may follow:
//   "optimal"     the search space was exhausted: the last planning is optimal;
//   "infeasible"  the search space was exhausted without any planning;
//   "stopped"     (cp_solve only) a limit ended the search first.

#include <cstdio>
#include <functional>
#include <vector>

#include "cpmodel/solve.hpp"
#include "plans/plan.hpp"
#include "run/run.hpp"

namespace uav {

using DrawPlanning = std::function<void(const Plans&)>;

// Iterations of the strong search whose planning cp_solve starts from.
inline constexpr long kCpSolveWarmIterations = 2000;
// lns_solve's processor seconds in all.
inline constexpr double kLnsSeconds = 60.0;

// Exact branch-and-bound (CycleBound::join_filter) started from the strong
// search's best planning after kCpSolveWarmIterations iterations (one
// thread, a fixed seed: the same planning on every run), reported first (see
// warm_started_solve): the branch-and-bound then looks only for strictly
// better plannings, so the last planning reported is optimal when the search
// ends on "optimal".
//   verbose:    after the final line, one line "nodes %lu failures %lu" with
//               the search statistics;
//   time_limit: processor seconds after which the search stops (the line
//               "stopped" then ends the output); 0 or less for no limit.
// The off values (false, 0) run the plain proof of optimality. Fails with
// Invalid_argument("index out of bounds") when the sizes disagree or there
// is no machine.
RunResult cp_solve(bool verbose, double time_limit, const std::vector<int>& task_kind,
                   const std::vector<int>& kind0_capacity, const std::vector<int>& second_capacity,
                   const CostMatrices& cost_matrices, const DrawPlanning& draw,
                   std::FILE* out = stdout);

// The same search bounded by limits (iterations: search nodes), "stopped" at
// the end when one of them ended it.
RunResult cp_solve_limited(const Limits& limits, const std::vector<int>& task_kind,
                           const std::vector<int>& kind0_capacity,
                           const std::vector<int>& second_capacity,
                           const CostMatrices& cost_matrices, const DrawPlanning& draw,
                           std::FILE* out = stdout, bool verbose = false);

// The large neighbourhood search (from its insertion planning), within
// `seconds` processor seconds (none when 0) and lns's bounds; "optimal" at
// the end when it proved the optimum. Same failures as cp_solve.
RunResult lns_solve(const std::vector<int>& task_kind, const std::vector<int>& kind0_capacity,
                    const std::vector<int>& second_capacity, const CostMatrices& cost_matrices,
                    const DrawPlanning& draw, std::FILE* out = stdout, const LnsLimits& lns = {},
                    double seconds = kLnsSeconds);

}  // namespace uav
