#include "strong/worker.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "strong/intra_route.hpp"
#include "utils/failure.hpp"

namespace uav::strong {

namespace {

// Weight of the mean route beside the longest in the acceptance score: the
// longest decides, the mean keeps the other routes short and guides moves
// that do not touch the longest.
constexpr double kMeanWeight = 0.1;
constexpr double kBlink = 0.01;
// Temperatures relative to the mean leg of the starting planning.
constexpr double kStartTemperature = 3.0;
constexpr double kEndTemperature = 0.003;
constexpr long kFirstCycle = 5000;
// The work (legs read) of the first planning's search between routes, per task.
constexpr long kFirstPlanningWork = 8000;

double score(const Routes& r) {
  const Duration longest = r.duration[static_cast<std::size_t>(r.longest())];
  return static_cast<double>(longest) +
         kMeanWeight * static_cast<double>(r.total()) / static_cast<double>(r.duration.size());
}

}  // namespace

Worker::Worker(const Context& cx, std::uint64_t seed, Poll& poll)
    : cx_(cx), random_(seed), poll_(poll), cycle_length_(kFirstCycle) {}

void Worker::start() {
  current_ = empty_routes(cx_);
  std::vector<int> tasks(static_cast<std::size_t>(cx_.nb_tasks));
  for (int t = 0; t < cx_.nb_tasks; ++t) tasks[static_cast<std::size_t>(t)] = t;
  if (!recreate(cx_, current_, random_, tasks, 0, 0.0, ruin_.trial))
    throw GeneralFailure(
        "strong search: no first planning keeps every sortie within its "
        "machine's endurance: no route can take task number " +
        std::to_string(tasks.front() + 1) + " (counting from 1 in the input's order)");
  for (int k = 0; k < cx_.nb_machines; ++k) optimise_route(cx_, current_, k, inter_.prefix, &poll_);
  // Bounded: what is left is done by the first iterations, whose local
  // search takes up every pair of routes not searched yet.
  BudgetPoll budget(poll_, kFirstPlanningWork * static_cast<long>(cx_.nb_tasks + 1));
  improve_between_routes(cx_, current_, inter_, &budget);
#ifndef NDEBUG
  check_routes(cx_, current_);
#endif
  best_ = current_;
  const double legs = static_cast<double>(cx_.nb_tasks + cx_.nb_machines);
  mean_leg_ = std::max(1.0, static_cast<double>(current_.total()) / legs);
}

bool Worker::step() {
  ++iterations_;
  const double progress = static_cast<double>(in_cycle_) / static_cast<double>(cycle_length_);
  const double temperature =
      mean_leg_ * kStartTemperature * std::pow(kEndTemperature / kStartTemperature, progress);
  if (++in_cycle_ >= cycle_length_) {
    in_cycle_ = 0;
    cycle_length_ *= 2;
    // With routes shared out, the restart waits for the meeting, where
    // every thread restarts together.
    if (current_.frozen.empty())
      current_ = best_;
    else
      restart_due_ = true;
  }

  candidate_ = current_;
  const std::int64_t before = candidate_.clock;
  const Duration threshold = candidate_.duration[static_cast<std::size_t>(candidate_.longest())];
  ruin(cx_, candidate_, random_, ruin_);
  // A candidate that no split can fly is dropped (with an endurance only).
  if (!recreate_near(cx_, candidate_, random_, ruin_.removed, threshold, kBlink, ruin_))
    return false;
  for (int k = 0; k < cx_.nb_machines; ++k)
    if (candidate_.changed_at[static_cast<std::size_t>(k)] > before)
      optimise_route(cx_, candidate_, k, inter_.prefix, &poll_);
  improve_between_routes(cx_, candidate_, inter_, &poll_);
  if (poll_.stopped()) return false;
  if (cx_.any_sorties() && std::find(candidate_.duration.begin(), candidate_.duration.end(),
                                     kNoSplit) != candidate_.duration.end())
    return false;
#ifndef NDEBUG
  check_routes(cx_, candidate_);
#endif

  bool improved = false;
  if (leximin_better(candidate_.duration, best_.duration)) {
    best_ = candidate_;
    improved = true;
  }
  if (!candidate_.frozen.empty() && open_better(candidate_, group_best_)) group_best_ = candidate_;
  const double u = 1.0 - random_.unit();  // (0, 1]
  if (score(candidate_) <= score(current_) - temperature * std::log(u))
    std::swap(current_, candidate_);
  return improved;
}

void Worker::take_group(const Routes& current, const Routes& best,
                        const std::vector<char>& frozen) {
  current_ = current;
  current_.frozen = frozen;
  best_ = best;
  restart_due_ = false;
  group_best_ = current_;
}

bool Worker::open_better(const Routes& a, const Routes& b) {
  open_a_.clear();
  open_b_.clear();
  for (std::size_t k = 0; k < a.duration.size(); ++k)
    if (a.frozen[k] == 0) {
      open_a_.push_back(a.duration[k]);
      open_b_.push_back(b.duration[k]);
    }
  return leximin_better(open_a_, open_b_);
}

std::vector<int> share_out(const Context& cx, const Routes& r, int groups, Random& random) {
  constexpr std::size_t kNear = 8;
  const auto m = static_cast<std::size_t>(cx.nb_machines);
  std::vector<long> adjacent(m * m, 0);
  for (int t = 0; t < cx.nb_tasks; ++t) {
    const auto k = static_cast<std::size_t>(r.machine_of[static_cast<std::size_t>(t)]);
    const std::vector<int>& near = cx.neighbours[static_cast<std::size_t>(t)];
    for (std::size_t q = 0; q < std::min(kNear, near.size()); ++q) {
      const auto l = static_cast<std::size_t>(r.machine_of[static_cast<std::size_t>(near[q])]);
      if (l != k) {
        ++adjacent[k * m + l];
        ++adjacent[l * m + k];
      }
    }
  }
  std::vector<int> group(m, -1);
  std::vector<long> pull(m, 0);
  std::vector<int> free;
  for (int g = 0; g + 1 < groups; ++g) {
    const int size = cx.nb_machines / groups + (g < cx.nb_machines % groups ? 1 : 0);
    std::fill(pull.begin(), pull.end(), 0);
    free.clear();
    for (std::size_t k = 0; k < m; ++k)
      if (group[k] < 0) free.push_back(static_cast<int>(k));
    int next = free[static_cast<std::size_t>(random.below(static_cast<int>(free.size())))];
    // Half the time the first group grows from the longest route.
    if (g == 0 && random.below(2) == 0) next = r.longest();
    for (int taken = 0; taken < size && next >= 0; ++taken) {
      const auto nu = static_cast<std::size_t>(next);
      group[nu] = g;
      for (std::size_t l = 0; l < m; ++l) pull[l] += adjacent[nu * m + l];
      next = -1;
      for (std::size_t l = 0; l < m; ++l)
        if (group[l] < 0 && (next < 0 || pull[l] > pull[static_cast<std::size_t>(next)]))
          next = static_cast<int>(l);
    }
  }
  for (int& g : group)
    if (g < 0) g = groups - 1;
  return group;
}

}  // namespace uav::strong
