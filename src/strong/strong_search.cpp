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
      current_ = best_;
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

  const Routes& best() const noexcept {
    return best_;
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
};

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
      try {
        for (const Found& f : all) offer(f.time, f.iteration, f.routes);
      } catch (...) {
        errors[0] = std::current_exception();
        stop = true;
      }
      for (auto& w : workers)
        if (have_best_ && leximin_better(best_.duration, w->best().duration)) w->share(best_);
      const double longest_clock = *std::max_element(clock.begin(), clock.end());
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
            const double until = clock[iu] + config_.meet_seconds;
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
