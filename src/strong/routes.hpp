#pragma once
// The strong search's view of a scenario and its working solution.
//
// Durations are read only through Scenario::leg(k, i, j), machine k's own
// leg, so that machines may fly different tables. A route is stored as the
// plan is: machine k's start node, its tasks, its end node.

#include <climits>
#include <cstdint>
#include <span>
#include <vector>

#include "plans/planning.hpp"
#include "run/solution.hpp"
#include "scenario/scenario.hpp"
#include "sorties/sortie_data.hpp"

namespace uav::strong {

// A sum of legs: a route's duration, a prefix of one, a change of one. Legs
// are int; their sums are 64-bit, so that no route of legs the loaders
// accept can pass the range.
using Duration = std::int64_t;

// Read-only data derived from the scenario once, shared by every search
// thread. It reads the scenario's own arrays and numbering: the scenario
// outlives it.
struct Context {
  // fleet: the machines' sorties (none, or no entry: every route is one
  // flight); it outlives the context.
  explicit Context(const Scenario& scenario, const FleetSorties* fleet = nullptr);

  const Scenario& sc;
  const FleetSorties* fleet = nullptr;
  int nb_tasks = 0;
  int nb_machines = 0;
  NodeNumbering nodes;
  std::span<const int> kind;       // per task: 0, 1 or 2
  std::span<const int> capacity0;  // per machine: kind-0 tasks it may take
  std::span<const int> capacity1;  // per machine: kind-1 tasks it may take
  // Per task: the other tasks, nearest first by the cheapest round trip
  // between them over all machines, at most kNeighbours of them.
  std::vector<std::vector<int>> neighbours;
  // Per task: the cheapest single round trip start -> t -> end over the
  // machines (used to order insertions, far tasks first).
  std::vector<Duration> round_trip;

  // Granular neighbourhoods, above kGranularFrom tasks: the local search
  // looks only at moves that make at least one new leg between a task and
  // one of its granularity nearest tasks in the table of the machine that
  // flies it, out of the task (near_out) and into it (near_in), as legs are
  // asymmetric under wind. Below, every move is looked at.
  bool granular = false;
  int granularity = 0;        // list length: min(kGranular, nb_tasks - 1)
  std::vector<int> table_of;  // per machine: its table among the distinct ones
  std::vector<int> near_out;  // [table][task][granularity]
  std::vector<int> near_in;

  static constexpr int kNeighbours = 64;
  static constexpr int kGranular = 24;
  static constexpr int kGranularFrom = 100;

  // Machine k's endurance and the rest, or null when it flies one flight.
  const MachineSorties* sorties(int k) const noexcept { return fleet ? fleet->of(k) : nullptr; }
  bool any_sorties() const noexcept { return fleet && !fleet->empty(); }

  int start(int k) const noexcept { return nodes.start(k); }
  int end(int k) const noexcept { return nodes.end(k); }
  int leg(int k, int i, int j) const noexcept { return sc.leg(k, i, j); }
  bool is_task(int node) const noexcept { return nodes.is_task(node); }
  // Task t's nearest tasks in machine k's table, by leg out of t or into t.
  std::span<const int> out_near(int k, int t) const noexcept { return near(near_out, k, t); }
  std::span<const int> in_near(int k, int t) const noexcept { return near(near_in, k, t); }

  // Builds the granular lists of `size` tasks (granular = true).
  void make_granular(int size = kGranular);

 private:
  std::span<const int> near(const std::vector<int>& lists, int k, int t) const noexcept {
    const auto g = static_cast<std::size_t>(granularity);
    const std::size_t table = static_cast<std::size_t>(table_of[static_cast<std::size_t>(k)]);
    return {lists.data() +
                (table * static_cast<std::size_t>(nb_tasks) + static_cast<std::size_t>(t)) * g,
            g};
  }
};

// Whether two routes that change together are better in the leximin order
// (leximin_less): {a1, a2} replacing {b1, b2} in a vector whose other entries
// stay, which the two pairs decide alone.
inline bool pair_better(Duration a1, Duration a2, Duration b1, Duration b2) noexcept {
  const Duration amax = a1 > a2 ? a1 : a2;
  const Duration bmax = b1 > b2 ? b1 : b2;
  if (amax != bmax) return amax < bmax;
  return (a1 < a2 ? a1 : a2) < (b1 < b2 ? b1 : b2);
}

struct Routes {
  std::vector<std::vector<int>> route;  // per machine: start, tasks, end
  std::vector<Duration> duration;       // per machine
  std::vector<int> machine_of;          // per task; -1 while removed
  std::vector<int> load0, load1;        // per machine: kind-0 and kind-1 tasks taken
  // Change stamps for the inter-route search: a pair of routes is searched
  // again only when one of them changed after the pair was last searched.
  std::vector<std::int64_t> changed_at;  // per machine
  std::vector<std::int64_t> checked_at;  // per ordered pair (k * M + l)
  // Per task: when a leg into or out of it last changed. A long route, or a
  // pair of long routes, is searched again only around the tasks changed
  // since it was last searched (optimised_at, checked_at): the rest was a
  // local optimum then.
  std::vector<std::int64_t> task_changed_at;
  std::vector<std::int64_t> optimised_at;  // per machine: its last complete intra-route search
  std::int64_t clock = 1;
  // While threads share out the routes (strong_search.cpp): per machine,
  // whether its route is another thread's, so neither ruined, nor given
  // tasks, nor searched here. Empty: every route is open.
  std::vector<char> frozen;

  bool is_frozen(int k) const noexcept {
    return !frozen.empty() && frozen[static_cast<std::size_t>(k)] != 0;
  }
  // The longest open route (the first of equals) and the open routes' total.
  int longest() const noexcept;
  Duration total() const noexcept;
};

// A planning made of route k of *from[k] for every machine k, where the
// plannings of `from` differ only in routes that each changed in one of them
// (so that every task is in exactly one route taken). Each route keeps its
// change stamps; a pair of routes taken from two different plannings is due
// for the search between routes. No route is frozen in the result.
Routes splice_routes(const Context& cx, std::span<const Routes* const> from);

// Whether durations a are better than b in the leximin order (both sorted
// from the longest down, the first difference decides; equal is not better).
bool leximin_better(std::span<const Duration> a, std::span<const Duration> b);

// Every machine with an empty route.
Routes empty_routes(const Context& cx);

// Whether machine k may take one more task of t's kind.
inline bool has_room(const Context& cx, const Routes& r, int k, int t) noexcept {
  const int kind = cx.kind[static_cast<std::size_t>(t)];
  if (kind == 0)
    return r.load0[static_cast<std::size_t>(k)] < cx.capacity0[static_cast<std::size_t>(k)];
  if (kind == 1)
    return r.load1[static_cast<std::size_t>(k)] < cx.capacity1[static_cast<std::size_t>(k)];
  return true;
}

// Stamps `node` (when it is a task) as changed at the current clock.
inline void mark_changed(const Context& cx, Routes& r, int node) noexcept {
  if (cx.is_task(node)) r.task_changed_at[static_cast<std::size_t>(node)] = r.clock;
}

// Bookkeeping after route k's content changed: loads, machine_of of its tasks
// and stamp (the caller sets duration).
void touch(const Context& cx, Routes& r, int k);

// Inserts t at index p (1 <= p < size) of route k and removes the task at index p.
// delta: the change of duration (for a machine with an endurance the
// duration is recomputed by the split instead).
void insert_task(const Context& cx, Routes& r, int k, int t, int p, Duration delta);
void remove_at(const Context& cx, Routes& r, int k, int p);

// Throws when a planning breaks an invariant (a task missing or twice, a
// capacity exceeded, a stored duration differing from the table); for tests
// and debug checks.
void check_routes(const Context& cx, const Routes& r);

}  // namespace uav::strong
