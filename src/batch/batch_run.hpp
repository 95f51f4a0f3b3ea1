#pragma once
// The bounded search of uavbatch, generic over the planning problem: the
// reference PlanningProblem, the FastPlanningProblem, or any problem with the
// same constructor and types, in either of the loop's two forms (a list of
// candidates, or a scan offered to the loop's sink). The search itself is the anytime loop of
// uavplan, unchanged, so the same draws give the same candidates and the same improving plannings.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <ranges>
#include <utility>

#include "plans/planning.hpp"
#include "run/run.hpp"
#include "scenario/scenario.hpp"
#include "search/lns.hpp"
#include "search/planning_problem.hpp"
#include "utils/cpu_time.hpp"
#include "utils/rng.hpp"

namespace uav {

// Problems that count the candidates they examine themselves.
template <class P>
concept CountsCandidates = requires(const P& p) {
  { p.candidates_examined() } -> std::convertible_to<long>;
};

// Wraps a problem for the loop: reports the improving plannings itself (to
// the sink, as solutions), keeps the best one, the iteration number and, for
// problems that do not count them, the number of candidates. Everything else
// goes to the wrapped problem unchanged.
template <class P>
class BatchProblem {
 public:
  using Solution = typename P::Solution;
  using Perturbation = typename P::Perturbation;
  using Cost = typename P::Cost;

  // Reports at most max_reports improvements: a limit reached inside a scan
  // leaves the later candidates of that scan unreported.
  BatchProblem(P& inner, const Scenario& sc, double start_time, std::optional<long> max_reports,
               const OnImprovement& sink)
      : inner_(inner), sc_(sc), start_time_(start_time), max_reports_(max_reports), sink_(sink) {}

  Solution init() {
    Solution s = inner_.init();
    best_ = uav::Solution(sc_, s.plans);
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
    best_ = uav::Solution(sc_, s.plans);
    ++improvements_;
    if (sink_) sink_(Improvement{elapsed, iteration_, best_});
  }

  long improvements() const noexcept { return improvements_; }
  long candidates_examined() const {
    if constexpr (CountsCandidates<P>) {
      return inner_.candidates_examined();
    } else {
      return candidates_;
    }
  }
  const uav::Solution& best() const noexcept { return best_; }

 private:
  P& inner_;
  const Scenario& sc_;
  double start_time_;
  std::optional<long> max_reports_;
  const OnImprovement& sink_;
  long iteration_ = 0;
  long improvements_ = 0;
  long candidates_ = 0;
  uav::Solution best_;
};

// Runs the search of uavplan on sc, drawing from rng, until the first limit
// is reached (checked before every iteration), and reports every improving
// planning to on_improvement. The processor clock starts here, as in uavplan
// once its scenario is built.
template <class P>
RunResult run_batch(const Scenario& sc, Rng& rng, const Limits& limits,
                    const OnImprovement& on_improvement = {}) {
  const double start = cpu_time();
  // The problem's own report is never called: BatchProblem reports.
  P inner(sc, rng, Reporter{nullptr, {}, start});
  BatchProblem<P> problem(inner, sc, start, limits.improvements, on_improvement);
  Lns<BatchProblem<P>> search(problem);
  StopReason reason = StopReason::interrupted;
  search.run([&](long k) {
    // k is the iteration about to start: k - 1 are done.
    const std::optional<StopReason> stop = limit_reached(limits, k - 1, problem.improvements(),
                                                         [start] { return cpu_time() - start; });
    if (stop) reason = *stop;
    return stop.has_value();
  });
  RunResult r;
  r.cpu_seconds = cpu_time() - start;
  r.iterations = search.iterations();
  r.candidates_examined = problem.candidates_examined();
  r.improvements = problem.improvements();
  r.best = problem.best();
  r.reason = reason;
  return r;
}

// The gap of the best longest route to the lower bound, in percent of the bound.
double gap_percent(std::int64_t longest, std::int64_t lower_bound) noexcept;

// The summary of a run of the solver that --solver names ("search", "cp",
// "cp-lns"), several "name: value" lines.
void print_summary(std::FILE* err, const char* solver, const RunResult& result);

}  // namespace uav
