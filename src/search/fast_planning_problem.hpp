#pragma once
// The planning problem in the form the programs use. init, shaking, cost, cmp
// and print behave as in the reference PlanningProblem; local_search offers
// the same candidates in the same order to the loop's sink, without building
// them:
//  - the enumeration runs depth first, each removed task trying its allowed
//    machines from the highest number down, on one working copy of the plans
//    that is edited in place and undone on the way back;
//  - a candidate is known by its cost vector: the partial planning's route
//    durations plus the insertion deltas along its path, the cheapest
//    insertions coming from the scan's InsertionMemo;
//  - a candidate is built (written into the loop's solution) only when the
//    loop keeps or reports it;
//  - a subtree is skipped when no candidate in it can be strictly better than
//    the batch cost (the levelled leximin order of its durations with the
//    DeltaBounds of its later tasks), and a candidate that is not strictly
//    better is not offered: the loop would neither keep nor report either.
//    Nothing is skipped before the first candidate; the skipped leaves are
//    counted (count_leaves).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plans/leximin.hpp"
#include "plans/planning.hpp"
#include "scenario/scenario.hpp"
#include "search/delta_bounds.hpp"
#include "search/insertion_memo.hpp"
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
  // bounds_ reads the scan state of this very object (tasks_, work_, caps_,
  // memo_) through references: a copy or a move would go on reading the
  // members of the object it came from.
  FastPlanningProblem(const FastPlanningProblem&) = delete;
  FastPlanningProblem& operator=(const FastPlanningProblem&) = delete;
  FastPlanningProblem(FastPlanningProblem&&) = delete;
  FastPlanningProblem& operator=(FastPlanningProblem&&) = delete;
  ~FastPlanningProblem() = default;

  Planning init() { return random_planning(sc_, rng_); }
  Perturbation shaking(const Planning& planning, int /*k*/) {
    return remove_random_tasks(sc_, planning, rng_);
  }
  // Offers to sink, in list order, every repaired planning of the reference
  // list that could change the loop's state. The perturbation is not changed.
  void local_search(const Perturbation& perturbation, Sink& sink);
  CostVector cost(const Planning& planning) const { return cost_vector(sc_, planning); }
  // leximin_less without allocating once it has compared vectors of that
  // length; the candidate being offered and the batch cost are not sorted
  // again.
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
  void prepare(const Perturbation& perturbation);
  const Leximin& order_of(const CostVector& v, Leximin& scratch);
  // The cheapest insertion of the task of this depth into machine's plan now.
  const InsertionMemo::Entry& insertion(int depth, int machine) {
    const auto d = static_cast<std::size_t>(depth);
    const auto m = static_cast<std::size_t>(machine);
    return memo_.get(sc_, depth, tasks_[d], machine, work_[m]);
  }
  void descend(int depth);
  void scan_last(int depth);
  bool bound_beats_batch(int depth, long long neg, long long pos) const;
  void offer(int machine, int position, std::int64_t value);
  void write_candidate(Planning& out, int machine, int position) const;
  void refresh_batch(std::int64_t before, std::int64_t after);

  const Scenario& sc_;
  Rng& rng_;
  Reporter reporter_;
  int nb_machines_;

  // State of one scan.
  const Perturbation* pert_ = nullptr;
  Sink* sink_ = nullptr;
  std::vector<int> tasks_;       // removed tasks, in list order
  Plans work_;                   // plans with the tasks of the current path
  CostVector durations_;         // route durations of work_
  std::vector<int> caps_;        // kind-0 capacity left along the path
  std::vector<int> path_;        // machine of each placed task
  std::vector<Leximin> sorted_;  // per depth: the order of durations_
  bool has_batch_ = false;
  int sorted_depth_ = -1;  // depth whose sorted durations the offered candidates extend
  Leximin batch_;          // the order of the sink's batch cost
  CostVector candidate_;   // cost vector of the offered candidate
  InsertionMemo memo_;     // cheapest insertions along the path
  DeltaBounds bounds_;     // bounds on the deltas of the tasks still to place

  long leaves_evaluated_ = 0;
  long leaves_skipped_ = 0;

  bool offering_ = false;  // within the sink's offer of candidate_
  Leximin offered_;        // the order of candidate_ while it is offered
  Leximin cmp_a_, cmp_b_;  // cmp's operands when they are other vectors
};

}  // namespace uav
