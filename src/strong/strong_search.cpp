#include "strong/strong_search.hpp"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cassert>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "strong/bound_budget.hpp"
#include "strong/inter_route.hpp"
#include "strong/intra_route.hpp"
#include "strong/lower_bound.hpp"
#include "strong/random.hpp"
#include "strong/routes.hpp"
#include "strong/ruin_recreate.hpp"
#include "utils/cpu_time.hpp"
#include "utils/failure.hpp"

namespace uav::strong {

namespace {

// Weight of the mean route beside the longest in the acceptance score: the
// longest decides, the mean keeps the other routes short and guides moves
// that do not touch the longest.
constexpr double kMeanWeight = 0.1;
constexpr double kBlink = 0.01;
// Temperatures relative to the mean leg of the starting planning.
constexpr double kStartTemperature = 0.3;
constexpr double kEndTemperature = 0.003;
constexpr long kFirstCycle = 5000;
// The work (legs read) of the first planning's search between routes, per task.
constexpr long kFirstPlanningWork = 8000;
// Threads share out the routes when each can have this many: with two
// routes a group can hardly trade tasks (1000 tasks, 5 machines, two threads:
// a longest route 0.06 % longer after 8 s, seeds 1 to 8).
constexpr int kRoutesPerThread = 3;

double thread_cpu_time() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double score(const Routes& r) {
  const Duration longest = r.duration[static_cast<std::size_t>(r.longest())];
  return static_cast<double>(longest) +
         kMeanWeight * static_cast<double>(r.total()) / static_cast<double>(r.duration.size());
}

class Worker {
 public:
  Worker(const Context& cx, std::uint64_t seed, Poll& poll) : cx_(cx), random_(seed), poll_(poll) {}

  // The starting planning: every task inserted where the routes stay
  // shortest, far tasks first, then the local search, which a stop cuts
  // short (the planning stays complete).
  void start() {
    current_ = empty_routes(cx_);
    std::vector<int> tasks(static_cast<std::size_t>(cx_.nb_tasks));
    for (int t = 0; t < cx_.nb_tasks; ++t) tasks[static_cast<std::size_t>(t)] = t;
    if (!recreate(cx_, current_, random_, tasks, 0, 0.0, ruin_.trial))
      throw GeneralFailure(
          "strong search: no first planning keeps every sortie within its "
          "machine's endurance: no route can take task number " +
          std::to_string(tasks.front() + 1) + " (counting from 1 in the input's order)");
    for (int k = 0; k < cx_.nb_machines; ++k)
      optimise_route(cx_, current_, k, inter_.prefix, &poll_);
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

  // One iteration; true when the best planning improved. An iteration that a
  // stop cuts short is dropped.
  bool step() {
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
    if (!candidate_.frozen.empty() && open_better(candidate_, group_best_))
      group_best_ = candidate_;
    const double u = 1.0 - random_.unit();  // (0, 1]
    if (score(candidate_) <= score(current_) - temperature * std::log(u))
      std::swap(current_, candidate_);
    return improved;
  }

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
  void take_group(const Routes& current, const Routes& best, const std::vector<char>& frozen) {
    current_ = current;
    current_.frozen = frozen;
    best_ = best;
    restart_due_ = false;
    group_best_ = current_;
  }
  // Since take_group, the planning whose open routes were best in the
  // leximin order (the others are those of the current planning then).
  const Routes& group_best() const noexcept {
    return group_best_;
  }

  const Routes& best() const noexcept {
    return best_;
  }
  const Routes& current() const noexcept {
    return current_;
  }
  bool restart_due() const noexcept {
    return restart_due_;
  }
  long iterations() const noexcept {
    return iterations_;
  }

 private:
  const Context& cx_;
  Random random_;
  Poll& poll_;
  Routes current_, candidate_, best_;
  RuinScratch ruin_;
  InterScratch inter_;
  double mean_leg_ = 1.0;
  long iterations_ = 0;
  long in_cycle_ = 0;
  long cycle_length_ = kFirstCycle;
  Routes group_best_;
  std::vector<Duration> open_a_, open_b_;

  // Whether a's open routes are better than b's in the leximin order.
  bool open_better(const Routes& a, const Routes& b) {
    open_a_.clear();
    open_b_.clear();
    for (std::size_t k = 0; k < a.duration.size(); ++k)
      if (a.frozen[k] == 0) {
        open_a_.push_back(a.duration[k]);
        open_b_.push_back(b.duration[k]);
      }
    return leximin_better(open_a_, open_b_);
  }
  bool restart_due_ = false;
};

// The routes shared out among `groups` threads: groups of routes as equal in
// number as can be, each grown from a random route by the route with the most
// tasks near the group's (near: among each task's first neighbours), so that
// a group holds routes that can trade tasks. Returns each machine's group.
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

struct Found {
  long iteration;
  int worker;
  double time;
  Routes routes;
};

// What stops every search thread: the first stop request or processor-time
// limit that one of them sees.
class Halt {
 public:
  bool raised() const noexcept { return state_.load() >= 0; }
  StopReason reason() const noexcept { return static_cast<StopReason>(state_.load()); }
  void raise(StopReason reason) noexcept {
    int none = -1;
    state_.compare_exchange_strong(none, static_cast<int>(reason));
  }

 private:
  std::atomic<int> state_{-1};  // the StopReason, or -1 while the searches run
};

// The poll of one search thread: the shared halt, the stop request and the
// processor-time limit on that thread's clock.
class WorkerPoll final : public Poll {
 public:
  WorkerPoll(Halt& halt, const Limits& limits, std::function<double()> elapsed)
      : halt_(halt),
        stop_requested_(limits.stop_requested),
        cpu_seconds_(limits.cpu_seconds),
        elapsed_(std::move(elapsed)) {}

 protected:
  bool check() override {
    if (halt_.raised()) return true;
    if (stop_requested_ && stop_requested_()) {
      halt_.raise(StopReason::interrupted);
    } else if (cpu_seconds_ && elapsed_() >= *cpu_seconds_) {
      halt_.raise(StopReason::cpu_seconds);
    }
    return halt_.raised();
  }

 private:
  Halt& halt_;
  const std::function<bool()>& stop_requested_;
  std::optional<double> cpu_seconds_;
  std::function<double()> elapsed_;
};

class Driver {
 public:
  Driver(const Scenario& sc, const Config& config, const Limits& limits,
         const OnImprovement& report)
      : cx_(sc, config.sorties), config_(config), limits_(limits), report_(report) {}

  RunResult run() {
    start_ = process_clock();
    if (config_.threads <= 1)
      run_alone();
    else
      run_threads();
    result_.cpu_seconds = process_clock() - start_;
    result_.candidates_examined = result_.iterations;
    result_.best = solution_of(have_best_ ? best_ : empty_routes(cx_));
    return std::move(result_);
  }

 private:
  double process_clock() const { return config_.clock ? config_.clock() : cpu_time(); }
  double thread_clock() const { return config_.clock ? config_.clock() : thread_cpu_time(); }

  // The lower bound, once the first planning is reported, within its budget
  // of `clock`'s time (bound_budget.hpp); a stop ends it at once (a run
  // stopped before it has none). Returns the time it took, which the
  // search's clock leaves out. With sorties the bound for one flight holds
  // only where the base is never a shortcut; elsewhere the bound reported is 0.
  double compute_bound(const std::function<double()>& clock, const Halt& halt) {
    if (halt.raised()) return 0.0;
    if (cx_.any_sorties() && !sorties_keep_bound(cx_.sc, *cx_.fleet)) {
      result_.lower_bound = 0;
      return 0.0;
    }
    const double began = clock();
    LowerBoundOptions options;
    options.stop = bound_stop(clock, bound_seconds(limits_), limits_.stop_requested,
                              [&halt] { return halt.raised(); });
    const LowerBound bound = lower_bound(cx_.sc, options);
    using Value = decltype(result_.lower_bound)::value_type;
    result_.lower_bound = static_cast<Value>(bound.value());
    result_.lower_bound_seconds = clock() - began;
    return result_.lower_bound_seconds;
  }

  bool improvements_reached() const {
    return limits_.improvements && result_.improvements >= *limits_.improvements;
  }

  // The routes as the solution that the caller reads.
  Solution solution_of(const Routes& r) const {
    Solution s(cx_.sc, r.route, cx_.fleet);
    assert(std::equal(s.durations().begin(), s.durations().end(), r.duration.begin(),
                      r.duration.end()));
    return s;
  }

  // Reports r if it beats the best so far.
  void offer(double time, long iteration, const Routes& r) {
    if (have_best_ && !leximin_better(r.duration, best_.duration)) return;
    if (improvements_reached()) return;
    best_ = r;
    best_.frozen.clear();
    have_best_ = true;
    ++result_.improvements;
    if (report_) report_(Improvement{time, iteration, solution_of(r)});
  }

  void run_alone() {
    Halt halt;
    WorkerPoll poll(halt, limits_, [this] { return process_clock() - start_; });
    Worker w(cx_, Random::stream_seed(config_.seed, 0), poll);
    w.start();
    offer(process_clock() - start_, 0, w.best());
    start_ += compute_bound([this] { return process_clock(); }, halt);
    for (;;) {
      if (halt.raised()) {
        result_.reason = halt.reason();
        break;
      }
      if (const auto stop = limit_reached(limits_, w.iterations(), result_.improvements,
                                          [this] { return process_clock() - start_; })) {
        result_.reason = *stop;
        break;
      }
      if (w.step()) offer(process_clock() - start_, w.iterations(), w.best());
    }
    result_.iterations = w.iterations();
  }

  void run_threads() {
    const int n = config_.threads;
    Halt halt;
    std::vector<double> t0(static_cast<std::size_t>(n), 0.0);
    std::vector<std::unique_ptr<WorkerPoll>> polls;
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < n; ++i) {
      const auto iu = static_cast<std::size_t>(i);
      polls.push_back(std::make_unique<WorkerPoll>(
          halt, limits_, [this, &t0, iu] { return thread_clock() - t0[iu]; }));
      workers.push_back(
          std::make_unique<Worker>(cx_, Random::stream_seed(config_.seed, i), *polls.back()));
    }
    std::vector<std::vector<Found>> found(static_cast<std::size_t>(n));
    std::vector<double> clock(static_cast<std::size_t>(n), 0.0);
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(n));
    std::atomic<bool> stop{false};
    const bool by_iterations = limits_.iterations || limits_.improvements;

    // Routes shared out: between two meetings each thread searches its own
    // group of routes from the same current planning, the others frozen. At
    // the meeting the groups' routes are put together again: the threads'
    // current routes make the next current planning (each annealing goes on
    // where it was), and each thread's best routes since the meeting make a
    // planning no worse than any thread's best (its frozen routes are the
    // current ones, which its own best routes replace), offered as an
    // improvement. A restart due at the end of a cycle restarts every thread
    // from the best planning; then the routes are shared out anew.
    const bool shared_out = config_.share_routes && cx_.nb_machines >= kRoutesPerThread * n;
    Random sharing(Random::stream_seed(config_.seed, n));
    std::vector<int> group;  // per machine: the thread searching its route
    Routes epoch_start;      // the current planning every thread started from
    std::vector<char> frozen;
    std::vector<const Routes*> from(static_cast<std::size_t>(cx_.nb_machines));
    auto share_routes = [&](double time) {
      const auto m = static_cast<std::size_t>(cx_.nb_machines);
      if (!group.empty()) {
        long iteration = 0;
        bool restart = false;
        for (const auto& w : workers) {
          iteration = std::max(iteration, w->iterations());
          restart = restart || w->restart_due();
        }
        for (std::size_t k = 0; k < m; ++k)
          from[k] = &workers[static_cast<std::size_t>(group[k])]->group_best();
        offer(time, iteration, splice_routes(cx_, from));
        if (restart) {
          epoch_start = best_;
        } else {
          for (std::size_t k = 0; k < m; ++k)
            from[k] = &workers[static_cast<std::size_t>(group[k])]->current();
          epoch_start = splice_routes(cx_, from);
        }
      } else {
        epoch_start = best_;
      }
      group = share_out(cx_, epoch_start, n, sharing);
      for (int i = 0; i < n; ++i) {
        frozen.assign(m, 0);
        for (std::size_t k = 0; k < m; ++k) frozen[k] = group[k] != i ? 1 : 0;
        workers[static_cast<std::size_t>(i)]->take_group(epoch_start, best_, frozen);
      }
    };

    // Runs alone while every thread waits: reports the epoch's improvements in
    // a fixed order, shares the best planning, decides whether to stop.
    auto meet = [&]() noexcept {
      std::vector<Found> all;
      for (auto& list : found) {
        for (auto& f : list) all.push_back(std::move(f));
        list.clear();
      }
      std::stable_sort(all.begin(), all.end(), [](const Found& a, const Found& b) {
        return a.iteration != b.iteration ? a.iteration < b.iteration : a.worker < b.worker;
      });
      const double longest_clock = *std::max_element(clock.begin(), clock.end());
      try {
        for (const Found& f : all) offer(f.time, f.iteration, f.routes);
        if (shared_out && have_best_) share_routes(longest_clock);
      } catch (...) {
        errors[0] = std::current_exception();
        stop = true;
      }
      if (!shared_out)
        for (auto& w : workers)
          if (have_best_ && leximin_better(best_.duration, w->best().duration)) w->share(best_);
      for (const auto& e : errors)
        if (e) stop = true;
      if (stop) return;
      if (halt.raised()) {
        result_.reason = halt.reason();
        stop = true;
      } else if (const auto reached =
                     limit_reached(limits_, workers[0]->iterations(), result_.improvements,
                                   [longest_clock] { return longest_clock; })) {
        result_.reason = *reached;
        stop = true;
      }
    };
    std::barrier meeting(n, meet);

    // Between meetings every thread watches the shared halt: a stop that one
    // thread sees ends the epoch of all within a poll's work.
    auto body = [&](int i) {
      const auto iu = static_cast<std::size_t>(i);
      Worker& w = *workers[iu];
      t0[iu] = thread_clock();
      try {
        w.start();
        clock[iu] = thread_clock() - t0[iu];
        found[iu].push_back(Found{0, i, clock[iu], w.best()});
      } catch (...) {
        errors[iu] = std::current_exception();
      }
      meeting.arrive_and_wait();
      if (i == 0 && !stop) t0[iu] += compute_bound([this] { return thread_clock(); }, halt);
      while (!stop) {
        try {
          if (by_iterations) {
            long count = config_.epoch;
            if (limits_.iterations) count = std::min(count, *limits_.iterations - w.iterations());
            for (long q = 0; q < count && !halt.raised(); ++q)
              if (w.step())
                found[iu].push_back(Found{w.iterations(), i, thread_clock() - t0[iu], w.best()});
          } else {
            const double until =
                clock[iu] + (shared_out ? config_.shared_meet_seconds : config_.meet_seconds);
            for (double now = clock[iu]; now < until && !halt.raised();) {
              const bool improved = w.step();
              now = thread_clock() - t0[iu];
              if (improved) found[iu].push_back(Found{w.iterations(), i, now, w.best()});
            }
          }
          clock[iu] = thread_clock() - t0[iu];
        } catch (...) {
          errors[iu] = std::current_exception();
        }
        meeting.arrive_and_wait();
      }
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < n; ++i) threads.emplace_back(body, i);
    body(0);
    for (auto& t : threads) t.join();
    for (const auto& w : workers) result_.iterations += w->iterations();
    for (const auto& e : errors)
      if (e) std::rethrow_exception(e);
  }

  Context cx_;
  const Config& config_;
  const Limits& limits_;
  const OnImprovement& report_;
  double start_ = 0.0;
  Routes best_;
  bool have_best_ = false;
  RunResult result_;
};

}  // namespace

RunResult run(const Scenario& sc, const Config& config, const Limits& limits,
              const OnImprovement& report) {
  Driver driver(sc, config, limits, report);
  return driver.run();
}

}  // namespace uav::strong
