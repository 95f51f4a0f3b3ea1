#include "search/delta_bounds.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "insertion/insertion.hpp"

namespace uav {
namespace {

constexpr std::size_t idx(int i) noexcept {
  return static_cast<std::size_t>(i);
}

}  // namespace

// The pair bounds, then each task's bound for the whole scan: the smaller of
// its cheapest insertion into the partial plans and its pairs with the tasks
// before it.
void DeltaBounds::compute() {
  const int r = static_cast<int>(tasks_.size());
  const int nm = sc_.nb_machines();
  const int n = sc_.nb_tasks();
  const int nodes = sc_.nb_nodes();
  pair_.assign(idx(r) * idx(r), LLONG_MAX);
  auto pair = [&](int j, int i) -> long long& { return pair_[idx(j) * idx(r) + idx(i)]; };
  // With one table per machine, a pair's bound is the smallest over the tables.
  for (const int k : r >= 2 ? sc_.table_representatives() : std::vector<int>{}) {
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
          pair(j, i) =
              std::min(pair(j, i), static_cast<long long>(col[idx(j)]) + from_t[u] - col[idx(i)]);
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
        const long long ut = from_u[t];
        long long low = LLONG_MAX;
        for (int x = 0; x < nodes; ++x) {
          if (x == n) x = n + nm;  // start nodes never follow a task
          if (x >= nodes) break;
          if (x == t || x == u) continue;
          low = std::min(low, ut + from_t[x] - from_u[x]);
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
      const BestInsertion b = best_insertion(sc_, t, plans_[idx(m)], m);
      lower_[idx(d)] = std::min<long long>(lower_[idx(d)], b.delta);
      memo_.put_start(d, m, b);
    }
    for (int i = 0; i < d; ++i) lower_[idx(d)] = std::min(lower_[idx(d)], pair(d, i));
  }
  if (memo_.enabled()) {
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
void DeltaBounds::cheapest_over_machines(int depth, int j) {
  const bool kind0 = sc_.is_kind0(tasks_[idx(j)]);
  long long best = LLONG_MAX;
  int arg = -1;
  for (int m = 0; m < sc_.nb_machines(); ++m) {
    if (kind0 && caps_[idx(m)] <= 0) continue;
    const std::int64_t d = delta(j, m);
    if (d < best) {
      best = d;
      arg = m;
    }
  }
  const std::size_t at = idx(depth) * tasks_.size() + idx(j);
  base_min_[at] = best;
  base_arg_[at] = arg;
}

// The same at a child of depth `depth`, whose parent put a task on `machine`:
// only that machine's plan (and capacity) changed.
void DeltaBounds::update_cheapest(int depth, int machine) {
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
      const std::int64_t d = delta(j, machine);
      if (d < best) {
        best = d;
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
void DeltaBounds::node_bounds(int depth, long long& neg, long long& pos) const {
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

}  // namespace uav
