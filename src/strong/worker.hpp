#pragma once
// One search of the strong search: its current, candidate and best
// plannings, its random stream and its annealing. Each search thread runs
// one; with the routes shared out, a worker searches only the routes that
// the meeting left open to it (strong_search.cpp).

#include <cstdint>
#include <vector>

#include "strong/inter_route.hpp"
#include "strong/poll.hpp"
#include "strong/random.hpp"
#include "strong/routes.hpp"
#include "strong/ruin_recreate.hpp"

namespace uav::strong {

class Worker {
 public:
  Worker(const Context& cx, std::uint64_t seed, Poll& poll);

  // The starting planning: every task inserted where the routes stay
  // shortest, far tasks first, then the local search, which a stop cuts
  // short (the planning stays complete).
  void start();

  // One iteration; true when the best planning improved. An iteration that a
  // stop cuts short is dropped.
  bool step();

  // Another search's better planning, taken at once as this search's best
  // and current planning: the searches then go on from it by their own
  // streams (each keeps its place in its cycle and its temperature).
  void share(const Routes& r) {
    best_ = r;
    current_ = r;
  }

  // The routes shared out at a meeting: this search works on the routes that
  // `frozen` leaves open, from `current`, and keeps `best` as its best
  // until it finds better.
  void take_group(const Routes& current, const Routes& best, const std::vector<char>& frozen);

  // Since take_group, the planning whose open routes were best in the
  // leximin order (the others are those of the current planning then).
  const Routes& group_best() const noexcept { return group_best_; }
  const Routes& best() const noexcept { return best_; }
  const Routes& current() const noexcept { return current_; }
  // Whether a cycle ended while the routes were shared out: the restart from
  // the best planning waits for the meeting.
  bool restart_due() const noexcept { return restart_due_; }
  long iterations() const noexcept { return iterations_; }

 private:
  // Whether a's open routes are better than b's in the leximin order.
  bool open_better(const Routes& a, const Routes& b);

  const Context& cx_;
  Random random_;
  Poll& poll_;
  Routes current_, candidate_, best_, group_best_;
  RuinScratch ruin_;
  InterScratch inter_;
  std::vector<Duration> open_a_, open_b_;
  double mean_leg_ = 1.0;
  long iterations_ = 0;
  long in_cycle_ = 0;
  long cycle_length_;
  bool restart_due_ = false;
};

// The routes shared out among `groups` threads: groups of routes as equal in
// number as can be, each grown from a random route (half the time, for the
// first group, the longest) by the route with the most tasks near the
// group's (near: among each task's first neighbours), so that a group holds
// routes that can trade tasks. Returns each machine's group.
std::vector<int> share_out(const Context& cx, const Routes& r, int groups, Random& random);

}  // namespace uav::strong
