#pragma once
// The bounded search of uavbatch, generic over the planning problem: the
// reference PlanningProblem, the FastPlanningProblem, or any problem with the
// same constructor and types, in either of the loop's two forms (a list of
// candidates, or a scan offered to the loop's sink). The search itself is the anytime loop of
// uavplan, unchanged, so the same draws give the same candidates and the same improving plannings.

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <ranges>
#include <string>
#include <utility>

#include "batch/options.hpp"
#include "batch/stop_signal.hpp"
#include "plans/planning.hpp"
#include "scenario/scenario.hpp"
#include "search/lns.hpp"
#include "search/planning_problem.hpp"
#include "utils/cpu_time.hpp"
#include "utils/rng.hpp"

namespace uav {

// exhausted and idle_restarts end only the constraint model's solvers: the
// search space was exhausted (optimality proved), or the large neighbourhood
// search made no progress over its restarts.
enum class StopReason {
  iterations,
  cpu_seconds,
  improvements,
  interrupted,
  exhausted,
  idle_restarts
};

// "iterations", "cpu-seconds", "improvements", "interrupted": the names of
// the options (and of the stop request) that ended a run; "exhausted",
// "idle-restarts".
const char* stop_reason_name(StopReason reason) noexcept;

// One improving planning, as it was reported.
struct Improvement {
  double time = 0.0;  // processor seconds since the search started, as printed
  long iteration = 0;
  const Planning& planning;
  const CostVector& durations;
};

struct BatchResult {
  long iterations = 0;
  long candidates_examined = 0;
  long improvements = 0;
  double cpu_seconds = 0.0;  // processor time of the search (the clock of the report lines)
  Planning best;             // the last one reported, or the starting planning
  CostVector best_durations;
  StopReason reason = StopReason::interrupted;
  // Set by the strong search only: its lower bound on the longest route,
  // and the processor seconds it took to compute (not counted in cpu_seconds).
  std::optional<int> lower_bound;
  double lower_bound_seconds = 0.0;
  // The error of the first report line that could not be written (errno),
  // 0 if none; the run goes on without its lines.
  int output_error = 0;
  const char* solver = "search";  // --solver's name
  bool proved = false;            // the best planning is optimal (only cp proves it)
  // best holds a planning: the constraint model's solvers may stop before
  // their first one.
  bool found = true;
};

// Problems that count the candidates they examine themselves.
template <class P>
concept CountsCandidates = requires(const P& p) {
  { p.candidates_examined() } -> std::convertible_to<long>;
};

// Wraps a problem for the loop: reports the improving plannings itself (the
// line of uavplan, then the sink), keeps the best planning, the iteration
// number and, for problems that do not count them, the number of candidates.
// Everything else goes to the wrapped problem unchanged.
template <class P>
class BatchProblem {
 public:
  using Solution = typename P::Solution;
  using Perturbation = typename P::Perturbation;
  using Cost = typename P::Cost;
  using Sink = std::function<void(const Improvement&)>;

  // Reports at most max_reports improvements: a limit reached inside a scan
  // leaves the later candidates of that scan unreported.
  BatchProblem(P& inner, const Scenario& sc, std::FILE* out, double start_time,
               std::optional<long> max_reports, Sink sink)
      : inner_(inner),
        sc_(sc),
        out_(out),
        start_time_(start_time),
        max_reports_(max_reports),
        sink_(std::move(sink)) {}

  Solution init() {
    Solution s = inner_.init();
    best_ = s;
    best_durations_ = cost_vector(sc_, best_);
    return s;
  }

  Perturbation shaking(const Solution& s, int k) {
    iteration_ = k;
    return inner_.shaking(s, k);
  }

  // A problem that returns its candidates as a list.
  decltype(auto) local_search(Perturbation& perturbation) requires ListProblem<P> {
    decltype(auto) candidates = inner_.local_search(perturbation);
    if constexpr (!CountsCandidates<P>) {
      candidates_ += static_cast<long>(std::ranges::size(candidates));
    }
    return candidates;
  }

  // A problem that offers its candidates to the loop's sink; it counts them.
  void local_search(Perturbation& perturbation,
                    CandidateSink<Solution, Cost>& sink) requires ScanProblem<P> {
    static_assert(CountsCandidates<P>, "a scanning problem must count its candidates");
    inner_.local_search(perturbation, sink);
  }

  Cost cost(const Solution& s) { return inner_.cost(s); }
  bool cmp(const Cost& a, const Cost& b) { return inner_.cmp(a, b); }

  void print(const Solution& s) {
    if (max_reports_ && improvements_ >= *max_reports_) return;
    const double elapsed = cpu_time() - start_time_;
    best_ = s;
    best_durations_ = cost_vector(sc_, best_);
    print_report_line(out_, elapsed, best_durations_);
    if (output_error_ == 0 && std::ferror(out_) != 0) output_error_ = errno != 0 ? errno : EIO;
    ++improvements_;
    if (sink_) sink_(Improvement{elapsed, iteration_, best_, best_durations_});
  }

  long improvements() const noexcept { return improvements_; }
  int output_error() const noexcept { return output_error_; }
  long candidates_examined() const {
    if constexpr (CountsCandidates<P>) {
      return inner_.candidates_examined();
    } else {
      return candidates_;
    }
  }
  const Planning& best() const noexcept { return best_; }
  const CostVector& best_durations() const noexcept { return best_durations_; }

 private:
  P& inner_;
  const Scenario& sc_;
  std::FILE* out_;
  double start_time_;
  std::optional<long> max_reports_;
  Sink sink_;
  long iteration_ = 0;
  long improvements_ = 0;
  int output_error_ = 0;
  long candidates_ = 0;
  Planning best_;
  CostVector best_durations_;
};

// Runs the search of uavplan on sc, drawing from rng, until the first limit
// is reached or a stop signal arrives (checked before every iteration), and
// prints every improving planning on out. The processor clock starts here, as
// in uavplan once its scenario is built.
template <class P>
BatchResult run_batch(const Scenario& sc, Rng& rng, const Limits& limits, std::FILE* out,
                      typename BatchProblem<P>::Sink sink = {}) {
  // From here on a stop request ends the run cleanly, with its files.
  defer_stop_signals();
  const double start = cpu_time();
  P inner(sc, rng, Reporter{out, {}, start});
  BatchProblem<P> problem(inner, sc, out, start, limits.improvements, std::move(sink));
  Lns<BatchProblem<P>> search(problem);
  StopReason reason = StopReason::interrupted;
  search.run([&](long k) {
    if (stop_signal() != 0) {
      reason = StopReason::interrupted;
    } else if (limits.improvements && problem.improvements() >= *limits.improvements) {
      reason = StopReason::improvements;
    } else if (limits.iterations && k > *limits.iterations) {
      reason = StopReason::iterations;
    } else if (limits.cpu_seconds && cpu_time() - start >= *limits.cpu_seconds) {
      reason = StopReason::cpu_seconds;
    } else {
      return false;
    }
    return true;
  });
  BatchResult r;
  r.cpu_seconds = cpu_time() - start;
  r.iterations = search.iterations();
  r.candidates_examined = problem.candidates_examined();
  r.improvements = problem.improvements();
  r.best = problem.best();
  r.best_durations = problem.best_durations();
  r.reason = reason;
  r.output_error = problem.output_error();
  return r;
}

// The gap of the best longest route to the lower bound, in percent of the bound.
double gap_percent(int longest, int lower_bound) noexcept;

// The summary of a run, several "name: value" lines.
void print_summary(std::FILE* err, const BatchResult& result);

}  // namespace uav
