#include "strong/tour_graph.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <limits>

namespace uav::strong {

namespace {

bool same_table(const Scenario& sc, int j, int k) {
  return sc.row(j, 0) == sc.row(k, 0);
}

// Per distinct table, the least ratio of its legs between tasks to the
// cheapest table's: how much slower than the fastest it flies at least.
std::vector<long long> table_ratios(const Scenario& sc) {
  const int n = sc.nb_tasks();
  const std::vector<int>& reps = sc.table_representatives();
  std::vector<long long> per_table(reps.size(), kRatioUnit);
  if (reps.size() <= 1) return per_table;
  std::vector<long long> least(reps.size(), std::numeric_limits<long long>::max());
  for (int t = 0; t < n; ++t)
    for (int u = 0; u < n; ++u) {
      if (t == u) continue;
      int cheapest = INT_MAX;
      for (int k : reps) cheapest = std::min(cheapest, sc.leg(k, t, u));
      if (cheapest <= 0) continue;
      for (std::size_t r = 0; r < reps.size(); ++r)
        least[r] = std::min(least[r], kRatioUnit * sc.leg(reps[r], t, u) / cheapest);
    }
  for (std::size_t r = 0; r < reps.size(); ++r)
    if (least[r] != std::numeric_limits<long long>::max()) per_table[r] = least[r];
  return per_table;
}

// Per machine, its table's ratio.
std::vector<long long> speed_ratios(const Scenario& sc) {
  const std::vector<int>& reps = sc.table_representatives();
  const std::vector<long long> per_table = table_ratios(sc);
  std::vector<long long> ratio(static_cast<std::size_t>(sc.nb_machines()), kRatioUnit);
  for (int k = 0; k < sc.nb_machines(); ++k)
    for (std::size_t r = 0; r < reps.size(); ++r)
      if (same_table(sc, k, reps[r])) ratio[static_cast<std::size_t>(k)] = per_table[r];
  return ratio;
}

class Builder {
 public:
  Builder(const Scenario& sc, TourGraph& g) : sc_(sc), g_(g) {}

  void add_machine(int k) {
    const int n = sc_.nb_tasks();
    const int m = sc_.nb_machines();
    const int s = sc_.start_node(k), e = sc_.end_node(k);
    for (int t = 0; t < n; ++t) {
      if (!may_take(sc_, k, t)) continue;
      lower(s, t, units(k, sc_.leg(k, s, t)));
      lower(t, e, units(k, sc_.leg(k, t, e)));
    }
    // With one machine the join is the only edge between its start and end.
    if (m > 1) lower(s, e, units(k, sc_.leg(k, s, e)));
    const int next_start = sc_.start_node((k + 1) % m);
    g_.joined[static_cast<std::size_t>(e)] = next_start;
    g_.joined[static_cast<std::size_t>(next_start)] = e;
    // Machines that price the edges between tasks alike need one pass.
    for (int j = 0; j < k; ++j)
      if (alike(j, k)) return;
    add_task_edges(k);
  }

 private:
  long long units(int k, int leg) const {
    return kScale * kRatioUnit * leg / g_.ratio[static_cast<std::size_t>(k)];
  }
  void lower(int i, int j, long long c) {
    if (c < g_.cost(i, j)) g_.cost(i, j) = g_.cost(j, i) = c;
  }
  bool alike(int j, int k) const {
    const auto jj = static_cast<std::size_t>(j), kk = static_cast<std::size_t>(k);
    return same_table(sc_, j, k) && g_.ratio[jj] == g_.ratio[kk] &&
           (sc_.kind0_capacity()[jj] > 0) == (sc_.kind0_capacity()[kk] > 0) &&
           (sc_.second_capacity()[jj] > 0) == (sc_.second_capacity()[kk] > 0);
  }
  void add_task_edges(int k) {
    const int n = sc_.nb_tasks();
    for (int t = 0; t < n; ++t) {
      if (!may_take(sc_, k, t)) continue;
      const int* row = sc_.row(k, t);
      for (int u = t + 1; u < n; ++u)
        if (may_take(sc_, k, u)) lower(t, u, units(k, std::min(row[u], sc_.leg(k, u, t))));
    }
  }

  const Scenario& sc_;
  TourGraph& g_;
};

}  // namespace

bool may_take(const Scenario& sc, int k, int t) {
  const int kind = sc.task_kind()[static_cast<std::size_t>(t)];
  return !((kind == kRestrictedKind && sc.kind0_capacity()[static_cast<std::size_t>(k)] <= 0) ||
           (kind == kSecondKind && sc.second_capacity()[static_cast<std::size_t>(k)] <= 0));
}

TourGraph tour_graph(const Scenario& sc) {
  TourGraph g;
  g.nodes = sc.nb_nodes();
  g.cost = Matrix<long long>(g.nodes, g.nodes, kNoEdge);
  g.joined.assign(static_cast<std::size_t>(g.nodes), -1);
  g.ratio = speed_ratios(sc);
  Builder builder(sc, g);
  for (int k = 0; k < sc.nb_machines(); ++k) builder.add_machine(k);
  return g;
}

}  // namespace uav::strong
