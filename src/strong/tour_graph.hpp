#pragma once
// The undirected graph on which the Lagrangian part of the lower bound works
// (see lower_bound.hpp): tasks, starts and ends, legs priced in integer
// units by each machine's speed ratio.

#include <cstdint>
#include <functional>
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

// Up to this many tasks and machines the ratios are searched (each try an
// O(r^3) assignment).
inline constexpr int kBalancedLimit = 160;

// The speed ratios that the graph prices each machine's legs at (any
// positive ones give a valid bound: route k's legs cost at most its duration
// times kRatioUnit / ratio_k, in units of kScale per second), the least of
// them kRatioUnit. Where machines fly different tables, they are searched
// for the largest assignment bound (tour_graph.cpp); assignment_bound is
// then what it shows of the longest route, in seconds (0 when not searched).
// `least` holds the least ratios, where the search starts. `stop` (when set)
// is asked before each assignment; the best ratios found by then are
// returned.
struct SpeedRatios {
  std::vector<long long> ratio;  // per machine
  std::vector<long long> least;
  std::int64_t assignment_bound = 0;
};
SpeedRatios speed_ratios(const Scenario& sc, const std::function<bool()>& stop = {});

// Per task t, p_t: the sum over the other tasks u of leg(u, t) - leg(t, u),
// divided by the number of tasks, over every table (the least-squares fit of
// those differences by p_t - p_u). Pricing leg (u, t) at leg + (p_u - p_t) / 2
// changes no route's total (the halves cancel along it from start to end,
// whose potential is 0), and makes the legs about as dear both ways where
// their difference is a task's own (a service time counted on the way in) or
// grows with the way flown (a uniform wind, to first order): the edge of two
// tasks, the cheaper of its two legs, then loses little of either. Legs alike
// both ways give 0.
std::vector<long long> potentials(const Scenario& sc);

// An edge between two nodes costs the least, over the machines allowed on
// both, of the cheaper of its two legs in units at the machine's ratio (one
// per machine, as speed_ratios gives them), each leg between tasks or from a
// start or to an end shifted by the potentials (one per task, as potentials
// gives them; empty for none); the legs between a start and an end only with
// more than one machine (with one, the join is the only edge between them).
TourGraph tour_graph(const Scenario& sc, std::vector<long long> ratio,
                     std::vector<long long> potential = {});

}  // namespace uav::strong
