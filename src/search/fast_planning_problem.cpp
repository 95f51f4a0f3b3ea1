#include "search/fast_planning_problem.hpp"

#include <algorithm>
#include <cassert>
#include <climits>

#include "insertion/insertion.hpp"
#include "utils/failure.hpp"

namespace uav {
namespace {

constexpr std::size_t idx(int i) noexcept {
  return static_cast<std::size_t>(i);
}

// Ordered placements of k kind-0 tasks on machines with capacity left.
long count_kind0(std::vector<int>& caps, int k) {
  if (k == 0) return 1;
  long n = 0;
  for (int& c : caps) {
    if (c <= 0) continue;
    --c;
    n += count_kind0(caps, k - 1);
    ++c;
  }
  return n;
}

}  // namespace

FastPlanningProblem::FastPlanningProblem(const Scenario& sc, Rng& rng, Reporter reporter)
    : sc_(sc), rng_(rng), reporter_(std::move(reporter)), nb_machines_(sc.nb_machines()) {
  const auto m = idx(nb_machines_);
  work_.resize(m);
  durations_.resize(m);
  mask_.resize(m);
  candidate_.resize(m);
}

bool FastPlanningProblem::cmp(const CostVector& a, const CostVector& b) {
  cmp_a_.assign(a);
  cmp_b_.assign(b);
  return cmp_a_ < cmp_b_;
}

void FastPlanningProblem::local_search(const Perturbation& perturbation, Sink& sink) {
  sink_ = &sink;
  prepare(perturbation);
  compute_bounds();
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
  std::fill(mask_.begin(), mask_.end(), 0u);
  path_.resize(idx(r));
  sorted_.resize(idx(r) + 1);
  sorted_[0].assign(durations_);

  // Masks name subsets of the tasks placed before the last one.
  mask_bits_ = r > 0 ? r - 1 : 0;
  use_memo_ = mask_bits_ <= 10;
  if (use_memo_) {
    const std::size_t needed = (idx(r) * idx(nm)) << mask_bits_;
    if (memo_.size() < needed) memo_.resize(needed);
    if (++stamp_ == 0) {
      for (Insertion& e : memo_) e.stamp = 0;
      stamp_ = 1;
    }
  }
}

// Lower bounds on the insertion deltas of the removed tasks. When task j goes
// in, it goes between two nodes adjacent at that moment: either two nodes
// adjacent at some earlier point of the path (at the root: in the partial
// plans), or a node and a removed task placed before it, on either side. The
// cheapest insertion into each plan covers the first kind; pair_(j, i), the
// smallest delta of task j right before or right after task i whatever the
// other node, covers the second. With the triangle inequality broken by the
// wind these bounds can be negative; bound_beats_batch accounts for that.
void FastPlanningProblem::compute_bounds() {
  const int r = static_cast<int>(tasks_.size());
  const int nm = nb_machines_;
  const int n = sc_.nb_tasks();
  const int nodes = sc_.nb_nodes();
  pair_.assign(idx(r) * idx(r), LLONG_MAX);
  auto pair = [&](int j, int i) -> long long& { return pair_[idx(j) * idx(r) + idx(i)]; };
  // With one table per machine, a pair's bound is the smallest over the tables.
  for (int k = 0; r >= 2 && k < sc_.nb_tables(); ++k) {
    // Task i right after node x (a task or a start node), j between them.
    std::vector<int>& col = column_;
    col.resize(idx(r));
    for (int x = 0; x < n + nm; ++x) {
      const int* rx = sc_.row(k, x);
      for (int j = 0; j < r; ++j) col[idx(j)] = rx[tasks_[idx(j)]];
      for (int j = 1; j < r; ++j) {
        const int t = tasks_[idx(j)];
        if (x == t) continue;
        const int* from_t = sc_.row(k, t);
        for (int i = 0; i < j; ++i) {
          const int u = tasks_[idx(i)];
          if (x == u) continue;
          pair(j, i) = std::min<long long>(pair(j, i), col[idx(j)] + from_t[u] - col[idx(i)]);
        }
      }
    }
    // Task i right before node x (a task or an end node), j between them.
    for (int j = 1; j < r; ++j) {
      const int t = tasks_[idx(j)];
      const int* from_t = sc_.row(k, t);
      for (int i = 0; i < j; ++i) {
        const int u = tasks_[idx(i)];
        const int* from_u = sc_.row(k, u);
        const int ut = from_u[t];
        long long low = LLONG_MAX;
        for (int x = 0; x < nodes; ++x) {
          if (x == n) x = n + nm;  // start nodes never follow a task
          if (x >= nodes) break;
          if (x == t || x == u) continue;
          low = std::min<long long>(low, ut + from_t[x] - from_u[x]);
        }
        pair(j, i) = std::min(pair(j, i), low);
      }
    }
  }
  // Bounds for the whole scan, from the partial plans and every pair; the
  // bounds of a node are tighter (node_bounds), but need the memo.
  lower_.assign(idx(r), LLONG_MAX);
  for (int d = 0; d < r; ++d) {
    const int t = tasks_[idx(d)];
    for (int m = 0; m < nm; ++m) {
      const BestInsertion b = best_insertion(sc_, t, work_[idx(m)], m);
      lower_[idx(d)] = std::min<long long>(lower_[idx(d)], b.delta);
      if (use_memo_)
        memo_[idx((d * nm + m) << mask_bits_)] = Insertion{stamp_, b.position, b.delta};
    }
    for (int i = 0; i < d; ++i) lower_[idx(d)] = std::min(lower_[idx(d)], pair(d, i));
  }
  if (use_memo_) {
    base_min_.assign((idx(r) + 1) * idx(r), LLONG_MAX);
    base_arg_.assign((idx(r) + 1) * idx(r), -1);
    for (int j = 0; j < r; ++j) cheapest_over_machines(0, j);
  }
  neg_below_.assign(idx(r) + 1, 0);
  pos_below_.assign(idx(r) + 1, 0);
  for (int d = r - 1; d >= 0; --d) {
    const long long b = lower_[idx(d)];
    neg_below_[idx(d)] = neg_below_[idx(d) + 1] + (b < 0 ? -b : 0);
    pos_below_[idx(d)] = pos_below_[idx(d) + 1] + (b > 0 ? b : 0);
  }
}

// The cheapest insertion of task j into the plans of a node of this depth, over
// the machines it may still join (a kind-0 task never joins a machine without
// capacity left: capacity only shrinks further down the path), and the machine.
void FastPlanningProblem::cheapest_over_machines(int depth, int j) {
  const bool kind0 = sc_.is_kind0(tasks_[idx(j)]);
  long long best = LLONG_MAX;
  int arg = -1;
  for (int m = 0; m < nb_machines_; ++m) {
    if (kind0 && caps_[idx(m)] <= 0) continue;
    const int delta = insertion(j, m).delta;
    if (delta < best) {
      best = delta;
      arg = m;
    }
  }
  const std::size_t at = idx(depth) * tasks_.size() + idx(j);
  base_min_[at] = best;
  base_arg_[at] = arg;
}

// The same at a child of depth `depth`, whose parent put a task on `machine`:
// only that machine's plan (and capacity) changed.
void FastPlanningProblem::update_cheapest(int depth, int machine) {
  const std::size_t r = tasks_.size();
  for (int j = depth; j < static_cast<int>(r); ++j) {
    const std::size_t parent = idx(depth - 1) * r + idx(j);
    if (base_arg_[parent] == machine) {
      cheapest_over_machines(depth, j);
      continue;
    }
    long long best = base_min_[parent];
    int arg = base_arg_[parent];
    if (!sc_.is_kind0(tasks_[idx(j)]) || caps_[idx(machine)] > 0) {
      const int delta = insertion(j, machine).delta;
      if (delta < best) {
        best = delta;
        arg = machine;
      }
    }
    base_min_[idx(depth) * r + idx(j)] = best;
    base_arg_[idx(depth) * r + idx(j)] = arg;
  }
}

// The totals of the negative and of the positive parts of the bounds of the
// tasks still to place at a node of this depth. Each task's bound for the whole
// scan holds; so does the smaller of its cheapest insertion into the plans as
// they are now and its pairs with the tasks placed after this node (the pairs
// with the tasks already placed are in the plans now). The larger of the two
// is taken.
void FastPlanningProblem::node_bounds(int depth, long long& neg, long long& pos) const {
  const std::size_t r = tasks_.size();
  neg = 0;
  pos = 0;
  for (int j = depth; j < static_cast<int>(r); ++j) {
    long long lb = base_min_[idx(depth) * r + idx(j)];
    for (int i = depth; i < j; ++i) lb = std::min(lb, pair_[idx(j) * r + idx(i)]);
    lb = std::max(lb, lower_[idx(j)]);
    if (lb < 0)
      neg -= lb;
    else
      pos += lb;
  }
}

const FastPlanningProblem::Insertion& FastPlanningProblem::insertion(int depth, int machine) {
  const int t = tasks_[idx(depth)];
  const Plan& plan = work_[idx(machine)];
  if (!use_memo_) {
    const BestInsertion b = best_insertion(sc_, t, plan, machine);
    scratch_ = Insertion{0, b.position, b.delta};
    return scratch_;
  }
  Insertion& e = memo_[(idx(depth * nb_machines_ + machine) << mask_bits_) | mask_[idx(machine)]];
  if (e.stamp != stamp_) {
    const BestInsertion b = best_insertion(sc_, t, plan, machine);
    e = Insertion{stamp_, b.position, b.delta};
  }
#ifndef NDEBUG
  const BestInsertion check = best_insertion(sc_, t, plan, machine);
  assert(check.position == e.position && check.delta == e.delta);
#endif
  return e;
}

void FastPlanningProblem::descend(int depth) {
  const int last = static_cast<int>(tasks_.size()) - 1;
  if (depth == last) {
    scan_last(depth);
    return;
  }
  const int t = tasks_[idx(depth)];
  const bool kind0 = sc_.is_kind0(t);
  // Only the memo reads the masks, and only with fewer than 11 removed tasks.
  const std::uint32_t bit = depth < 32 ? 1u << depth : 0u;
  for (int m = nb_machines_ - 1; m >= 0; --m) {
    if (kind0 && caps_[idx(m)] <= 0) continue;
    const Insertion e = insertion(depth, m);
    const int before = durations_[idx(m)];
    const int after = before + e.delta;
    sorted_[idx(depth) + 1].assign_replaced(sorted_[idx(depth)], before, after);
    durations_[idx(m)] = after;
    if (kind0) --caps_[idx(m)];
    // The bounds for the whole scan cost nothing; where they allow negative
    // deltas they are weak, and the bounds of the node (which need its plans)
    // are worth their cost.
    bool skip = has_batch_ && !bound_beats_batch(depth + 1, neg_below_[idx(depth) + 1],
                                                 pos_below_[idx(depth) + 1]);
    if (!skip) {
      Plan& plan = work_[idx(m)];
      plan.insert(plan.begin() + e.position, t);
      assert(after == route_duration(sc_, m, plan));
      mask_[idx(m)] |= bit;
      // Below a depth whose bounds are all nonnegative the node bounds are
      // never needed.
      if (use_memo_ && neg_below_[idx(depth) + 1] > 0) {
        update_cheapest(depth + 1, m);
        if (has_batch_) {
          long long neg = 0;
          long long pos = 0;
          node_bounds(depth + 1, neg, pos);
          skip = !bound_beats_batch(depth + 1, neg, pos);
        }
      }
      if (!skip) {
        path_[idx(depth)] = m;
        descend(depth + 1);
      }
      mask_[idx(m)] &= ~bit;
      plan.erase(plan.begin() + e.position);
    }
    if (skip) leaves_skipped_ += leaves_below(depth + 1);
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
    const Insertion& e = insertion(depth, m);
    const int before = durations_[idx(m)];
    const int after = before + e.delta;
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

long FastPlanningProblem::leaves_below(int depth) const {
  long count = 1;
  int kind0 = 0;
  for (std::size_t d = idx(depth); d < tasks_.size(); ++d) {
    if (sc_.is_kind0(tasks_[d]))
      ++kind0;
    else
      count *= nb_machines_;
  }
  if (kind0 == 0) return count;
  if (std::all_of(caps_.begin(), caps_.end(), [](int c) { return c <= 1; })) {
    const long open = std::count_if(caps_.begin(), caps_.end(), [](int c) { return c > 0; });
    for (int i = 0; i < kind0; ++i) count *= std::max(0L, open - i);
    return count;
  }
  std::vector<int> caps = caps_;
  return count * count_kind0(caps, kind0);
}

void FastPlanningProblem::offer(int machine, int position, int value) {
  std::copy(durations_.begin(), durations_.end(), candidate_.begin());
  if (machine >= 0) candidate_[idx(machine)] = value;
#ifndef NDEBUG
  Planning check;
  write_candidate(check, machine, position);
  assert(cost_vector(sc_, check) == candidate_);
#endif
  sink_->offer(candidate_, [this, machine, position](Planning& out) {
    write_candidate(out, machine, position);
  });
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

void FastPlanningProblem::refresh_batch(int before, int after) {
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
