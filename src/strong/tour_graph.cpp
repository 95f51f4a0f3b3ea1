#include "strong/tour_graph.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

#include "assignment/circuit_join.hpp"
#include "assignment/hungarian.hpp"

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
std::vector<long long> least_ratios(const Scenario& sc) {
  const std::vector<int>& reps = sc.table_representatives();
  const std::vector<long long> per_table = table_ratios(sc);
  std::vector<long long> ratio(static_cast<std::size_t>(sc.nb_machines()), kRatioUnit);
  for (int k = 0; k < sc.nb_machines(); ++k)
    for (std::size_t r = 0; r < reps.size(); ++r)
      if (same_table(sc, k, reps[r])) ratio[static_cast<std::size_t>(k)] = per_table[r];
  return ratio;
}

// Twice a leg (a leg shifted by half potentials, which may be negative) of
// a machine at ratio r, in units: floored, so that rounding can only lower
// an edge.
long long priced(long long twice, long long r) {
  const long long num = kScale * kRatioUnit * twice;
  const long long den = 2 * r;
  return num >= 0 ? num / den : -((-num + den - 1) / den);
}

// What the routes' legs at the ratios show of the longest route, as a share
// of the tour graph's units: the least assignment of a successor to every
// task and start node (a leg at the machine allowed on both ends whose
// priced leg is least; a start node's own machine), plus the least cost of
// joining its cycles into the circuit through every machine
// (circuit_join.hpp), over the sum of the machines' shares (kRatioUnit /
// ratio). Like the 1-tree, every planning's legs cost at most the longest
// route times that sum. `cost` is the table's buffer, of the rows' size.
long double assignment_share(const Scenario& sc, const std::vector<long long>& ratio,
                             Matrix<long long>& cost) {
  const int n = sc.nb_tasks();
  const int m = sc.nb_machines();
  const int rows = n + m;
  // Row i: task i, or machine i - n's start; column c: task c, or machine
  // c - n's end.
  for (int i = 0; i < rows; ++i)
    for (int c = 0; c < rows; ++c) {
      long long least = kNoEdge;
      for (int k = 0; k < m; ++k) {
        if ((i >= n && i - n != k) || (c >= n && c - n != k) || (c == i && i < n)) continue;
        if ((i < n && !may_take(sc, k, i)) || (c < n && !may_take(sc, k, c))) continue;
        const int from = i < n ? i : sc.start_node(k);
        const int to = c < n ? c : sc.end_node(k);
        least =
            std::min(least, priced(2LL * sc.leg(k, from, to), ratio[static_cast<std::size_t>(k)]));
      }
      cost(i, c) = least;
    }
  std::vector<int> next_row(static_cast<std::size_t>(rows));
  for (int c = 0; c < rows; ++c)
    next_row[static_cast<std::size_t>(c)] = c < n ? c : n + (c - n + 1) % m;
  const Assignment least = least_assignment(cost);
  if (least.cost >= kNoEdge) return 0;
  const std::optional<CircuitJoin> join = join_cycles(cost, least, next_row, kNoEdge);
  long double shares = 0;
  for (const long long r : ratio)
    shares += static_cast<long double>(kRatioUnit) / static_cast<long double>(r);
  const long long total = least.cost + (join ? join->largest : 0);
  return static_cast<long double>(total) / shares;
}

// Per machine, the ratios that the tour graph prices its legs at. Any
// positive ratios give a valid bound: route k's legs cost at most its
// duration times kRatioUnit / ratio_k. The least ratio of a machine's legs
// to the fastest table's keeps every edge at what the fastest machine flies,
// but a leg that is mostly a service time (alike on every machine) can make
// a slow machine's least ratio about 1, and the bound then shares the legs
// out as if every machine flew as far. Starting from the least ratios, each
// machine's is raised or lowered by a factor (narrowing from 2 to 1.05)
// while that raises the assignment bound's share above (assignment_share,
// O(r^3) for r tasks and machines: up to kBalancedLimit of them). The least
// ratio is then kRatioUnit again (only their proportions count), so that
// an edge costs at most kScale units per second of its leg.
}  // namespace

SpeedRatios speed_ratios(const Scenario& sc, const std::function<bool()>& stop) {
  SpeedRatios found{least_ratios(sc), {}, 0};
  found.least = found.ratio;
  std::vector<long long>& ratio = found.ratio;
  const int n = sc.nb_tasks();
  const int m = sc.nb_machines();
  if (sc.table_representatives().size() <= 1 || n == 0 || n + m > kBalancedLimit) return found;
  Matrix<long long> cost(n + m, n + m);
  if (stop && stop()) return found;
  long double best = assignment_share(sc, ratio, cost);
  constexpr long long kLeast = kRatioUnit;
  constexpr long long kMost = 64 * kRatioUnit;
  bool over = false;
  for (const double factor : {2.0, 1.4, 1.2, 1.1, 1.05})
    for (bool moved = true; moved && !over;) {
      moved = false;
      for (long long& r : ratio)
        for (const double f : {factor, 1.0 / factor}) {
          const long long was = r;
          const auto tried = std::clamp(std::llround(static_cast<double>(was) * f), kLeast, kMost);
          if (tried == was || over) continue;
          if (stop && stop()) {
            over = true;
            continue;
          }
          r = tried;
          const long double share = assignment_share(sc, ratio, cost);
          if (share > best * (1 + 1e-9L)) {
            best = share;
            moved = true;
          } else {
            r = was;
          }
        }
    }
  // A hair below, so that rounding can only weaken the bound.
  const long double seconds = best / kScale * (1 - 1e-12L);
  if (seconds > 0 && seconds < 0x1p62L) found.assignment_bound = std::llround(std::ceil(seconds));
  const long long lowest = *std::min_element(ratio.begin(), ratio.end());
  for (long long& r : ratio) r = r * kRatioUnit / lowest;
  return found;
}

namespace {

class Builder {
 public:
  Builder(const Scenario& sc, TourGraph& g, std::vector<long long> potential)
      : sc_(sc), g_(g), potential_(std::move(potential)) {}

  void add_machine(int k) {
    const int n = sc_.nb_tasks();
    const int m = sc_.nb_machines();
    const int s = sc_.start_node(k), e = sc_.end_node(k);
    for (int t = 0; t < n; ++t) {
      if (!may_take(sc_, k, t)) continue;
      lower(s, t, units(k, 2LL * sc_.leg(k, s, t) - potential(t)));
      lower(t, e, units(k, 2LL * sc_.leg(k, t, e) + potential(t)));
    }
    // With one machine the join is the only edge between its start and end.
    if (m > 1) lower(s, e, units(k, 2LL * sc_.leg(k, s, e)));
    const int next_start = sc_.start_node((k + 1) % m);
    g_.joined[static_cast<std::size_t>(e)] = next_start;
    g_.joined[static_cast<std::size_t>(next_start)] = e;
    // Machines that price the edges between tasks alike need one pass.
    for (int j = 0; j < k; ++j)
      if (alike(j, k)) return;
    add_task_edges(k);
  }

 private:
  long long units(int k, long long twice) const {
    return priced(twice, g_.ratio[static_cast<std::size_t>(k)]);
  }
  long long potential(int t) const { return potential_[static_cast<std::size_t>(t)]; }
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
        if (may_take(sc_, k, u))
          lower(t, u,
                units(k, std::min(2LL * row[u] + potential(t) - potential(u),
                                  2LL * sc_.leg(k, u, t) + potential(u) - potential(t))));
    }
  }

  const Scenario& sc_;
  TourGraph& g_;
  std::vector<long long> potential_;  // per task
};

}  // namespace

bool may_take(const Scenario& sc, int k, int t) {
  const int kind = sc.task_kind()[static_cast<std::size_t>(t)];
  return !((kind == kRestrictedKind && sc.kind0_capacity()[static_cast<std::size_t>(k)] <= 0) ||
           (kind == kSecondKind && sc.second_capacity()[static_cast<std::size_t>(k)] <= 0));
}

// Rounded to the nearest second, half away from zero.
std::vector<long long> potentials(const Scenario& sc) {
  const int n = sc.nb_tasks();
  std::vector<long long> p(static_cast<std::size_t>(n), 0);
  if (n < 2) return p;
  const std::vector<int>& reps = sc.table_representatives();
  for (int t = 0; t < n; ++t) {
    long long sum = 0;
    for (const int k : reps)
      for (int u = 0; u < n; ++u)
        if (u != t) sum += static_cast<long long>(sc.leg(k, u, t)) - sc.leg(k, t, u);
    const long long count = static_cast<long long>(reps.size()) * n;
    p[static_cast<std::size_t>(t)] =
        sum >= 0 ? (sum + count / 2) / count : -((-sum + count / 2) / count);
  }
  return p;
}

TourGraph tour_graph(const Scenario& sc, std::vector<long long> ratio,
                     std::vector<long long> potential) {
  TourGraph g;
  g.nodes = sc.nb_nodes();
  g.cost = Matrix<long long>(g.nodes, g.nodes, kNoEdge);
  g.joined.assign(static_cast<std::size_t>(g.nodes), -1);
  g.ratio = std::move(ratio);
  if (potential.empty()) potential.assign(static_cast<std::size_t>(sc.nb_tasks()), 0);
  Builder builder(sc, g, std::move(potential));
  for (int k = 0; k < sc.nb_machines(); ++k) builder.add_machine(k);
  return g;
}

}  // namespace uav::strong
