#pragma once
// The constraint model of the planning problem on Gecode.
//
// Nodes are numbered as the scenario's (scenario/node_numbering.hpp): n
// tasks, then m start nodes, then m end nodes. Every node has a successor
// variable:
//   - a task goes to another task or to an end node;
//   - the start node of machine k goes to a task or to its own end node;
//   - the end node of machine k is fixed to the start node of machine k+1
//     (mod m), so that the successors form one circuit through every node.
// `distinct` on the successors and the no-subtour constraint (cstr) make the
// routes start node -> tasks -> end node with every task on exactly one route.
// A machine variable per node (fixed to k on machine k's start and end nodes)
// is carried along the links: machine[succ[i]] = machine[i].
// Arrival times: time[start node] = 0 and time[succ[i]] = time[i] + leg(i,
// succ[i]) for every node but the end nodes; the route duration of machine k
// is time[end node of k], or, for a machine with an endurance, the best split
// of its route into sorties (sortie_duration.hpp).
// Capacities: at most kind0_capacity[k] tasks of kind 0 on machine k, and at
// most second_capacity[k] tasks of kind 1. The scenario's tasks are of kinds 0
// and 2 only, so the second capacity limits nothing there and changes no
// optimum; it matters only for a task list that holds kind 1.
// Objective: the route durations sorted non-increasingly, minimised
// lexicographically (leximin), the order of uavplan's comparison.
// Redundant, for propagation only:
//   - in the large neighbourhood search, the legs of the nodes on machine k
//     sum to its duration (LegSums);
//   - positions along the routes count each machine's tasks, and the counts
//     add up to n (a route cannot end while the others could not take the
//     tasks left);
//   - the total of the durations is at least the cheapest assignment of
//     successors (reduced costs remove successors that would exceed it;
//     a machine with an endurance costs the leg or the landing at its base,
//     the less, see leg_or_landing);
//     in the exact search, the cheapest way to join the assignment's cycles
//     into the one circuit is added (only to fail, or to filter as well:
//     see CycleBound).
// The kind capacities are one cardinality constraint per kind.
// Legs are machine k's, read from the scenario as leg(k, i, j): a node whose
// row is the same for every machine has one element constraint over its
// successor, any other one over the pair (machine, successor).
// Branching: routes are built one machine after the other, each from its
// start node, cheapest successor first (route_brancher.hpp).

#include <algorithm>
#include <gecode/int.hh>
#include <gecode/minimodel.hh>
#include <memory>
#include <vector>

#include "cpmodel/model_data.hpp"
#include "cpmodel/remaining_bound.hpp"
#include "cpmodel/route_memo.hpp"
#include "cpmodel/solve.hpp"

namespace uav {

// Whether the legs of the nodes on each machine are summed to its duration
// (m element constraints over (machine, successor) per node). The time chain
// already gives every duration: the sums remove a few successors more but
// took two thirds of the exact search's time, for the same nodes within
// 0.3 % on (21, 3), (18, 4), (28, 2) and (23, 3). The large neighbourhood
// search keeps them: its restarts are tuned to its failures with them.
enum class LegSums { posted, left_out };

class Model : public Gecode::IntLexMinimizeSpace {
 public:
  // memo (the caller's; it outlives the search), when given, cuts partial
  // routes that another order of the same tasks beats (route_memo.hpp): for
  // the exact search only, as the relaxations of the local search may forbid
  // the better order.
  // cycles: whether the assignment bound adds the cost of joining its
  // cycles into the one circuit (solve.hpp): for the exact search, as the
  // local search's restarts are tuned to the plain bound's failures.
  // remainders (the caller's), when given, cuts the remainders that the
  // search has already exhausted after routes no shorter (RemainderMemo in
  // route_memo.hpp): for the exact search only, as it relies on every
  // branch below a mark being explored before the mark's second branch.
  Model(std::shared_ptr<const ModelData> data, unsigned seed = 0, RouteMemo* memo = nullptr,
        CycleBound cycles = CycleBound::plain, LegSums leg_sums = LegSums::posted,
        RemainderMemo* remainders = nullptr);
  Model(Model& s);
  Gecode::Space* copy() override;

  // Route durations sorted non-increasingly.
  Gecode::IntVarArgs cost() const override;
  // After a restart, frees tasks around the last solution (the choice is
  // choose_neighbourhood's, neighbourhood.hpp); true when the neighbourhood
  // is the whole problem. Before the first solution, fixes the successors to
  // the search state's first planning, if it has one.
  bool slave(const Gecode::MetaInfo& mi) override;

  // Only plannings strictly better than these durations (machine order) in
  // the leximin order.
  void constrain_below(const std::vector<int>& durations);
  // Branch-and-bound's step to a strictly better planning; in the exact
  // search it also limits the total of the durations to the largest total
  // of a planning strictly better than best (see limit_total), and offers
  // best's durations to the incumbent that the count bound reads.
  void constrain(const Gecode::Space& best) override;

  // Of a solved space: the plans and the route durations in machine order.
  Plans plans() const;
  std::vector<int> durations() const;

  const Gecode::IntVarArray& successors() const noexcept { return succ_; }

  // What the large neighbourhood search shares between its spaces and its
  // driver (lns_solve): the relaxed restarts so far, their count at the last
  // improvement, and a first planning to start from.
  struct LnsState {
    unsigned long restarts = 0;
    unsigned long last_improvement = 0;
    std::vector<int> first;  // a successor per node, or empty
    bool first_posted = false;

    // Restarts in a row without improvement set the neighbourhoods' size
    // and the failure cutoff: one level more every kLevelRestarts of them,
    // up to kMaxLevel.
    static constexpr unsigned long kLevelRestarts = 25;
    static constexpr unsigned long kMaxLevel = 4;
    unsigned long idle() const noexcept { return restarts - last_improvement; }
    unsigned long level() const noexcept { return std::min(idle() / kLevelRestarts, kMaxLevel); }
  };
  void track(LnsState* state) noexcept { state_ = state; }

 private:
  // The constraints, posted by the constructor in this order
  // (model_constraints.cpp).
  void post_successors();
  // The sum of every node's largest leg: no arrival time exceeds it.
  int time_horizon() const;
  // Arrival times and legs; returns the route durations.
  Gecode::IntVarArgs post_times(int horizon, LegSums leg_sums);
  // Node i's leg and the arrival at its successor; with leg sums, its leg on
  // each machine goes into legs_of.
  void post_leg(int i, int horizon, LegSums leg_sums, std::vector<Gecode::IntVarArgs>& legs_of);
  void post_capacity(int kind, const std::vector<int>& capacity);
  void post_positions();
  void post_objective(const Gecode::IntVarArgs& duration, int horizon, CycleBound cycles);

  // Posts: the free tasks may go anywhere, the others keep their machine and
  // their order of the solution last.
  void relax_around(const Model& last, const std::vector<int>& freed);
  // With the total held (the exact search): total <= the largest total of
  // durations strictly below these in the leximin order.
  void limit_total(const std::vector<int>& durations);

  std::shared_ptr<const ModelData> data_;
  Gecode::IntVarArray succ_;
  Gecode::IntVarArray machine_;
  Gecode::IntVarArray time_;
  Gecode::IntVarArray duration_;  // machine order
  Gecode::IntVarArray sorted_;    // durations, non-decreasing
  Gecode::IntVar total_;          // their sum
  bool limits_total_ = false;     // whether constrain limits total_ as well
  // In the exact search, the best durations found so far, which the bound
  // on what the open machines can take reads; else null.
  std::shared_ptr<Incumbent> incumbent_;
  Gecode::Rnd rnd_;
  LnsState* state_ = nullptr;
};

}  // namespace uav
