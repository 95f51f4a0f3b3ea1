#include "search/fast_planning_problem.hpp"

#include <algorithm>
#include <cassert>
#include <span>

#include "insertion/insertion.hpp"
#include "search/leaf_count.hpp"
#include "utils/failure.hpp"

namespace uav {
namespace {

constexpr std::size_t idx(int i) noexcept {
  return static_cast<std::size_t>(i);
}

}  // namespace

FastPlanningProblem::FastPlanningProblem(const Scenario& sc, Rng& rng, Reporter reporter)
    : sc_(sc),
      rng_(rng),
      reporter_(std::move(reporter)),
      nb_machines_(sc.nb_machines()),
      bounds_(sc, tasks_, work_, caps_, memo_) {
  const auto m = idx(nb_machines_);
  work_.resize(m);
  durations_.resize(m);
  candidate_.resize(m);
}

bool FastPlanningProblem::cmp(const CostVector& a, const CostVector& b) {
  return order_of(a, cmp_a_) < order_of(b, cmp_b_);
}

// While a candidate is offered, the loop compares it with its best and batch
// costs: the candidate's order was built along the path, and the batch cost's
// is kept for the bounds. Any other vector is sorted into scratch.
const Leximin& FastPlanningProblem::order_of(const CostVector& v, Leximin& scratch) {
  if (offering_ && &v == &candidate_) {
    assert(offered_ == Leximin(v));
    return offered_;
  }
  if (offering_ && has_batch_ && &v == sink_->batch_cost()) {
    assert(batch_ == Leximin(v));
    return batch_;
  }
  scratch.assign(v);
  return scratch;
}

void FastPlanningProblem::local_search(const Perturbation& perturbation, Sink& sink) {
  sink_ = &sink;
  prepare(perturbation);
  bounds_.compute();
  sorted_depth_ = -1;
  refresh_batch(0, 0);
  sorted_depth_ = static_cast<int>(tasks_.size()) - 1;
  if (tasks_.empty()) {
    ++leaves_evaluated_;
    offer(-1, 0, 0);
  } else {
    descend(0);
  }
  sink_ = nullptr;
  pert_ = nullptr;
}

void FastPlanningProblem::prepare(const Perturbation& perturbation) {
  const Planning& base = perturbation.partial;
  const int nm = nb_machines_;
  if (base.plans.size() != idx(nm) || base.capacities.first.size() != idx(nm) ||
      base.alloc.size() != idx(sc_.nb_tasks()))
    index_out_of_bounds();
  for (int t : perturbation.removed)
    if (t < 0 || t >= sc_.nb_tasks() || base.alloc[idx(t)] != -1) index_out_of_bounds();
  for (const Plan& plan : base.plans) {
    if (plan.size() < 2) index_out_of_bounds();
    for (int node : plan)
      if (node < 0 || node >= sc_.nb_nodes()) index_out_of_bounds();
  }

  pert_ = &perturbation;
  tasks_.assign(perturbation.removed.begin(), perturbation.removed.end());
  const int r = static_cast<int>(tasks_.size());
  for (int m = 0; m < nm; ++m) {
    Plan& plan = work_[idx(m)];
    plan.reserve(base.plans[idx(m)].size() + idx(r));
    plan.assign(base.plans[idx(m)].begin(), base.plans[idx(m)].end());
    durations_[idx(m)] = route_duration(sc_, m, plan);
  }
  caps_.assign(base.capacities.first.begin(), base.capacities.first.end());
  path_.resize(idx(r));
  sorted_.resize(idx(r) + 1);
  sorted_[0].assign(durations_);
  memo_.start(r, nm);
}

void FastPlanningProblem::descend(int depth) {
  const int last = static_cast<int>(tasks_.size()) - 1;
  if (depth == last) {
    scan_last(depth);
    return;
  }
  const int t = tasks_[idx(depth)];
  const bool kind0 = sc_.is_kind0(t);
  for (int m = nb_machines_ - 1; m >= 0; --m) {
    if (kind0 && caps_[idx(m)] <= 0) continue;
    const InsertionMemo::Entry e = insertion(depth, m);
    const std::int64_t before = durations_[idx(m)];
    const std::int64_t after = before + e.delta;
    sorted_[idx(depth) + 1].assign_replaced(sorted_[idx(depth)], before, after);
    durations_[idx(m)] = after;
    if (kind0) --caps_[idx(m)];
    // The bounds for the whole scan cost nothing; where they allow negative
    // deltas they are weak, and the bounds of the node (which need its plans)
    // are worth their cost.
    bool skip = has_batch_ && !bound_beats_batch(depth + 1, bounds_.neg_below(depth + 1),
                                                 bounds_.pos_below(depth + 1));
    if (!skip) {
      Plan& plan = work_[idx(m)];
      plan.insert(plan.begin() + e.position, t);
      assert(after == route_duration(sc_, m, plan));
      memo_.place(depth, m);
      // Below a depth whose bounds are all nonnegative the node bounds are
      // never needed.
      if (bounds_.has_node_bounds() && bounds_.neg_below(depth + 1) > 0) {
        bounds_.update_cheapest(depth + 1, m);
        if (has_batch_) {
          long long neg = 0;
          long long pos = 0;
          bounds_.node_bounds(depth + 1, neg, pos);
          skip = !bound_beats_batch(depth + 1, neg, pos);
        }
      }
      if (!skip) {
        path_[idx(depth)] = m;
        descend(depth + 1);
      }
      memo_.take_off(depth, m);
      plan.erase(plan.begin() + e.position);
    }
    if (skip)
      leaves_skipped_ += count_leaves(sc_, std::span(tasks_).subspan(idx(depth) + 1), caps_);
    durations_[idx(m)] = before;
    if (kind0) ++caps_[idx(m)];
  }
}

void FastPlanningProblem::scan_last(int depth) {
  const int t = tasks_[idx(depth)];
  const bool kind0 = sc_.is_kind0(t);
  const Leximin& sorted = sorted_[idx(depth)];
  for (int m = nb_machines_ - 1; m >= 0; --m) {
    if (kind0 && caps_[idx(m)] <= 0) continue;
    ++leaves_evaluated_;
    const InsertionMemo::Entry& e = insertion(depth, m);
    const std::int64_t before = durations_[idx(m)];
    const std::int64_t after = before + e.delta;
    if (has_batch_ && !sorted.replaced_less(before, after, batch_)) continue;
    offer(m, e.position, after);
  }
}

// The leaves below a node are a bound away from the partial durations D there:
// each later task j changes the route of the machine it joins by at least its
// lower bound lb_j. So every leaf is, machine by machine, at least D + a - b,
// where a spreads the positive bounds (total pos) and b the negative ones
// (total neg) over the machines somehow; the levelled order of D is below all
// of them. If even that is not strictly better than the batch cost, no leaf
// below is.
bool FastPlanningProblem::bound_beats_batch(int depth, long long neg, long long pos) const {
  return Leximin::levelled_less(sorted_[idx(depth)], neg, pos, batch_);
}

void FastPlanningProblem::offer(int machine, int position, std::int64_t value) {
  std::copy(durations_.begin(), durations_.end(), candidate_.begin());
  if (machine >= 0) candidate_[idx(machine)] = value;
#ifndef NDEBUG
  Planning check;
  write_candidate(check, machine, position);
  assert(cost_vector(sc_, check) == candidate_);
#endif
  if (machine >= 0)
    offered_.assign_replaced(sorted_[idx(sorted_depth_)], durations_[idx(machine)], value);
  else
    offered_.assign(candidate_);
  offering_ = true;
  sink_->offer(candidate_, [this, machine, position](Planning& out) {
    write_candidate(out, machine, position);
  });
  offering_ = false;
  // The loop keeps every offered candidate's cost as its batch cost (those
  // that could not change it are not offered), so the sorted batch is usually
  // the sorted candidate; refresh_batch checks.
  refresh_batch(machine >= 0 ? durations_[idx(machine)] : 0, value);
}

void FastPlanningProblem::write_candidate(Planning& out, int machine, int position) const {
  const Planning& base = pert_->partial;
  out.alloc.assign(base.alloc.begin(), base.alloc.end());
  const std::size_t r = tasks_.size();
  for (std::size_t d = 0; d + 1 < r; ++d) out.alloc[idx(tasks_[d])] = path_[d];
  out.capacities.first.assign(caps_.begin(), caps_.end());
  out.capacities.second.assign(base.capacities.second.begin(), base.capacities.second.end());
  out.plans.resize(work_.size());
  for (std::size_t m = 0; m < work_.size(); ++m)
    out.plans[m].assign(work_[m].begin(), work_[m].end());
  if (machine >= 0) {
    const int t = tasks_[r - 1];
    out.alloc[idx(t)] = machine;
    if (sc_.is_kind0(t)) --out.capacities.first[idx(machine)];
    Plan& plan = out.plans[idx(machine)];
    plan.insert(plan.begin() + position, t);
  }
}

void FastPlanningProblem::refresh_batch(std::int64_t before, std::int64_t after) {
  const CostVector* batch = sink_->batch_cost();
  has_batch_ = batch != nullptr;
  if (!has_batch_) return;
  if (batch->size() != idx(nb_machines_)) index_out_of_bounds();
  if (sorted_depth_ >= 0 && *batch == candidate_) {
    // The candidate differs from the durations at its depth in one machine.
    batch_.assign_replaced(sorted_[idx(sorted_depth_)], before, after);
    return;
  }
  batch_.assign(*batch);
}

}  // namespace uav
