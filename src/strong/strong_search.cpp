#include "strong/strong_search.hpp"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cassert>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "strong/bound_budget.hpp"
#include "strong/lower_bound.hpp"
#include "strong/random.hpp"
#include "strong/routes.hpp"
#include "strong/worker.hpp"
#include "utils/cpu_time.hpp"
#include "utils/failure.hpp"

namespace uav::strong {

namespace {

// Threads share out the routes when each can have this many: with two
// routes a group can hardly trade tasks (1000 tasks, 5 machines, two threads:
// a longest route 0.06 % longer after 8 s, seeds 1 to 8).
constexpr int kRoutesPerThread = 3;

double thread_cpu_time() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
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
