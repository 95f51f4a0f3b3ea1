#pragma once
// The range of the constraint model's durations. The model holds route
// durations, arrival times and their total in Gecode's integer variables,
// whose values lie within Gecode::Int::Limits (a little less than the range
// of int), while a route's duration is a 64-bit sum of legs. A scenario whose
// plannings could pass that range is refused before its model is built:
// nothing is clamped into a planning of the wrong duration.

#include <cstdint>
#include <optional>
#include <string>

#include "scenario/scenario.hpp"

namespace uav {

// What every planning's route durations add up to at most, and so each of
// them: for every task and start, its longest leg out in any machine's table
// (a planning leaves each of them once), summed.
std::int64_t duration_horizon(const Scenario& sc) noexcept;

// The largest value of the model's variables.
std::int64_t model_duration_limit() noexcept;

// Why the model cannot plan sc (its duration horizon passes the model's
// limit, with both numbers), or nothing when it can.
std::optional<std::string> model_range_refusal(const Scenario& sc);

}  // namespace uav
