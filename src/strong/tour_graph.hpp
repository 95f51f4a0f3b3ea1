#pragma once
// The undirected graph on which the Lagrangian part of the lower bound works
// (see lower_bound.hpp): tasks, starts and ends, legs priced in integer
// units by each machine's speed ratio.

#include <vector>

#include "scenario/scenario.hpp"
#include "utils/matrix.hpp"

namespace uav::strong {

// A leg of d seconds flown by a machine of speed ratio s = ratio /
// kRatioUnit costs floor(kScale d / s) units, so that every 1-tree is costed
// exactly in integers.
inline constexpr long long kScale = 16;
inline constexpr long long kRatioUnit = 4096;
// No such edge: dearer than any tree of real edges, far from overflow.
inline constexpr long long kNoEdge = 1LL << 58;

// Whether machine k may take task t at all (its kind's capacity).
bool may_take(const Scenario& sc, int k, int t);

// Machine k's end is joined to machine k + 1's start (the last one's to the
// first one's) by an edge of no cost that every circuit holds.
struct TourGraph {
  int nodes = 0;
  Matrix<long long> cost;        // nodes x nodes, symmetric, in units; kNoEdge for none
  std::vector<int> joined;       // the node each start or end is joined to; -1 for tasks
  std::vector<long long> ratio;  // per machine, its speed ratio in kRatioUnit
};

// An edge between two nodes costs the least, over the machines allowed on
// both, of the cheaper of its two legs in units; the legs between a start
// and an end only with more than one machine (with one, the join is the
// only edge between them).
TourGraph tour_graph(const Scenario& sc);

}  // namespace uav::strong
