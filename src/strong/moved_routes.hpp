#pragma once
// Pieces of the moves between two routes: durations of moved routes of a
// machine with sorties, evaluated whole by their best split (built in a
// scratch route), and the prefix sums that cost exchanges of tails.

#include <cstddef>
#include <vector>

#include "strong/routes.hpp"

namespace uav::strong {

// Route x without its tasks i..j.
Duration without_string(const Context& cx, int k, const std::vector<int>& x, int i, int j,
                        std::vector<int>& trial);
// Route y with x's tasks i..j (reversed or not) after its position p.
Duration with_string(const Context& cx, int k, const std::vector<int>& y, int p,
                     const std::vector<int>& x, int i, int j, bool reversed,
                     std::vector<int>& trial);
// Route x with task t at position i instead of its own.
Duration with_task(const Context& cx, int k, const std::vector<int>& x, std::size_t i, int t,
                   std::vector<int>& trial);
// x's head x[0..i], y's tail y[j+1..size-2], x's end.
Duration head_and_tail(const Context& cx, int k, const std::vector<int>& x, int i,
                       const std::vector<int>& y, int j, std::vector<int>& trial);

// Prefix sums of route x's legs under machine k's table (tasks only: the
// legs from x[1] onwards).
void cross_prefix(const Context& cx, int k, const std::vector<int>& x, std::vector<Duration>& out);
// Prefix counts of x's kind-0 and kind-1 tasks.
void kind_prefix(const Context& cx, const std::vector<int>& x, std::vector<int>& c0,
                 std::vector<int>& c1);

}  // namespace uav::strong
