#pragma once
// Moves inside one route that stay exact with asymmetric legs: a reversed
// segment is costed with its reversed legs, read from prefix sums of the
// forward legs and of the backward legs of the route.
//
// Indices are positions in the route (0 = start node, size-1 = end node);
// tasks sit at 1..size-2.

#include <span>
#include <vector>

#include "strong/poll.hpp"
#include "strong/routes.hpp"

namespace uav::strong {

// forward[p]: duration from route[0] to route[p] along the route.
// backward[p]: duration of the reversed path from route[p] back to route[0].
struct Prefix {
  std::vector<Duration> forward;
  std::vector<Duration> backward;
  std::vector<int> position;  // per task of the route searched granularly: its position
  std::vector<int> trial;     // a moved route, evaluated whole (machines with sorties)
  void build(const Context& cx, int k, std::span<const int> route);
};

// Change of duration when the segment i..j (1 <= i < j <= size-2) is reversed.
Duration two_opt_delta(const Context& cx, int k, std::span<const int> route, const Prefix& prefix,
                       int i, int j) noexcept;

// Change of duration when the segment i..j (1 <= i <= j <= size-2) is moved
// between positions p and p + 1 (p < i - 1 or j < p <= size-2), reversed or
// not.
Duration or_opt_delta(const Context& cx, int k, std::span<const int> route, const Prefix& prefix,
                      int i, int j, int p, bool reversed) noexcept;

void apply_two_opt(std::vector<int>& route, int i, int j);
void apply_or_opt(std::vector<int>& route, int i, int j, int p, bool reversed);

// Applies the best improving 2-opt or or-opt move (segments of up to three
// tasks, either way round) of route k until none improves; keeps the
// duration. A machine with an endurance has each moved route evaluated
// whole, by its best split into sorties (a change of order moves the cuts). Returns whether the
// route changed. Leaves early, with the moves applied so far, when the poll says stop.
bool optimise_route(const Context& cx, Routes& r, int k, Prefix& scratch, Poll* poll = nullptr);

}  // namespace uav::strong
