#pragma once
// The planning problem in the form the programs use. init, shaking, cost, cmp
// and print behave as in the reference PlanningProblem; local_search offers
// the same candidates in the same order to the loop's sink, without building
// them:
//  - the enumeration runs depth first, each removed task trying its allowed
//    machines from the highest number down, on one working copy of the plans
//    that is edited in place and undone on the way back;
//  - a candidate is known by its cost vector: the partial planning's route
//    durations plus the insertion deltas along its path. The cheapest
//    insertion of a task into a machine's plan depends only on which earlier
//    removed tasks went to that machine, so it is computed once per iteration
//    for each such combination;
//  - a candidate is built (written into the loop's solution) only when the
//    loop keeps or reports it;
//  - a subtree is skipped when no candidate in it can be strictly better than
//    the batch cost (see bound_beats_batch), and a candidate that is not strictly
//    better is not offered: the loop would neither keep nor report either.
//    Nothing is skipped before the first candidate.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plans/leximin.hpp"
#include "plans/planning.hpp"
#include "scenario/scenario.hpp"
#include "search/lns.hpp"
#include "search/planning_problem.hpp"
#include "utils/rng.hpp"

namespace uav {

class FastPlanningProblem {
 public:
  using Solution = Planning;
  using Perturbation = uav::Perturbation;
  using Cost = CostVector;
  using Sink = CandidateSink<Planning, CostVector>;

  FastPlanningProblem(const Scenario& sc, Rng& rng, Reporter reporter);

  Planning init() { return random_planning(sc_, rng_); }
  Perturbation shaking(const Planning& planning, int /*k*/) {
    return remove_random_tasks(sc_, planning, rng_);
  }
  // Offers to sink, in list order, every repaired planning of the reference
  // list that could change the loop's state. The perturbation is not changed.
  void local_search(const Perturbation& perturbation, Sink& sink);
  CostVector cost(const Planning& planning) const { return cost_vector(sc_, planning); }
  // leximin_better without allocating once it has compared vectors of that
  // length.
  bool cmp(const CostVector& a, const CostVector& b);
  void print(const Planning& planning) { reporter_.report(sc_, planning); }

  const Scenario& scenario() const noexcept { return sc_; }

  // Candidates of all scans so far, counted as the reference list would hold
  // them: the leaves whose cost was evaluated plus the leaves of every skipped
  // subtree.
  long candidates_examined() const noexcept { return leaves_evaluated_ + leaves_skipped_; }
  // The leaves whose cost was evaluated.
  long candidates_evaluated() const noexcept { return leaves_evaluated_; }

 private:
  struct Insertion {
    std::uint32_t stamp = 0;
    int position = 0;
    int delta = 0;
  };

  void prepare(const Perturbation& perturbation);
  void compute_bounds();
  const Insertion& insertion(int depth, int machine);
  void descend(int depth);
  void scan_last(int depth);
  void cheapest_over_machines(int depth, int j);
  void update_cheapest(int depth, int machine);
  void node_bounds(int depth, long long& neg, long long& pos) const;
  bool bound_beats_batch(int depth, long long neg, long long pos) const;
  long leaves_below(int depth) const;
  void offer(int machine, int position, int value);
  void write_candidate(Planning& out, int machine, int position) const;
  void refresh_batch(int before, int after);

  const Scenario& sc_;
  Rng& rng_;
  Reporter reporter_;
  int nb_machines_;

  // State of one scan.
  const Perturbation* pert_ = nullptr;
  Sink* sink_ = nullptr;
  std::vector<int> tasks_;                // removed tasks, in list order
  Plans work_;                            // plans with the tasks of the current path
  std::vector<int> durations_;            // route durations of work_
  std::vector<int> caps_;                 // kind-0 capacity left along the path
  std::vector<std::uint32_t> mask_;       // per machine: bit d set when task d of the path is on it
  std::vector<int> path_;                 // machine of each placed task
  std::vector<Leximin> sorted_;           // per depth: the order of durations_
  std::vector<long long> neg_below_;      // per depth: sum of the negative parts of later bounds
  std::vector<long long> pos_below_;      // per depth: sum of the positive parts of later bounds
  std::vector<long long> lower_;          // per depth: lower bound on the task's insertion delta
  std::vector<long long> pair_;      // r x r: bound on task j's delta next to an earlier task i
  std::vector<long long> base_min_;  // per depth and task: its cheapest insertion now
  std::vector<int> base_arg_;        // the machine of that insertion (-1: none)
  std::vector<int> column_;          // per depth: one matrix entry into the task
  bool has_batch_ = false;
  int sorted_depth_ = -1;          // depth whose sorted durations the offered candidates extend
  Leximin batch_;                  // the order of the sink's batch cost
  CostVector candidate_;           // cost vector of the offered candidate

  // Cheapest insertions, by (depth, machine, earlier tasks on the machine),
  // valid when their stamp is the current one.
  std::vector<Insertion> memo_;
  int mask_bits_ = 0;
  bool use_memo_ = true;
  std::uint32_t stamp_ = 0;
  Insertion scratch_;

  long leaves_evaluated_ = 0;
  long leaves_skipped_ = 0;

  Leximin cmp_a_, cmp_b_;  // cmp's operands
};

}  // namespace uav
