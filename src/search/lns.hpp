#pragma once
// The generic anytime search loop. It knows nothing of plannings: it is made
// from a problem of six operations and runs for ever, moving to the best
// candidate of every repaired neighbourhood and reporting each candidate that
// beats the best cost met so far.
//
// A problem hands its repaired candidates to the loop in one of two ways:
//  - as a list (any input range) returned by local_search(perturbation);
//  - as a scan: local_search(perturbation, sink) offers the candidates one by
//    one, in list order, each by its cost and with a way to build it, to a
//    CandidateSink that the loop provides. A scanning problem may leave out a
//    candidate whose cost is not strictly better than the sink's batch cost:
//    the loop would neither keep nor report it (while a scan runs the best
//    cost is never worse than the batch cost). Before the first candidate has
//    been offered there is no batch cost and nothing may be left out.
// Both forms give the same sequence of current solutions and reports.

#include <concepts>
#include <memory>
#include <ranges>
#include <type_traits>
#include <utility>

namespace uav {

// A non-owning reference to a callable; never allocates. The referenced
// callable must outlive every call.
template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
           std::is_invocable_r_v<R, F&, Args...>)
      // FunctionRef itself is excluded above, so copies and moves are not hidden.
      // NOLINTNEXTLINE(bugprone-forwarding-reference-overload)
      FunctionRef(F&& f)
  noexcept  // NOLINT(google-explicit-constructor): used like a function argument
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* o, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

// What the loop gives a scanning problem's local_search.
template <class Solution, class Cost>
class CandidateSink {
 public:
  // The best cost among the candidates of this scan so far; nullptr before the
  // first candidate.
  virtual const Cost* batch_cost() const noexcept = 0;
  // The next candidate in list order, given by its cost. write(s) must make s
  // that candidate; the loop calls it only when it keeps or reports the
  // candidate, and before the offer returns.
  virtual void offer(const Cost& cost, FunctionRef<void(Solution&)> write) = 0;

 protected:
  ~CandidateSink() = default;
};

// The operations every problem has, whichever way it hands over candidates.
template <class P>
concept ProblemCore = requires(P& p, const typename P::Solution& s, const typename P::Cost& a,
                               int k) {
  typename P::Solution;
  typename P::Perturbation;
  typename P::Cost;
  { p.init() } -> std::convertible_to<typename P::Solution>;
  { p.shaking(s, k) } -> std::convertible_to<typename P::Perturbation>;
  { p.cost(s) } -> std::convertible_to<typename P::Cost>;
  { p.cmp(a, a) } -> std::convertible_to<bool>;
  p.print(s);
};

// local_search returns the candidates as an input range (a materialised list or
// a lazy one); its elements must be usable as a solution.
template <class P>
concept ListProblem = ProblemCore<P> && requires(P& p, typename P::Perturbation& pert) {
  { p.local_search(pert) } -> std::ranges::input_range;
};

// local_search offers the candidates to a sink.
template <class P>
concept ScanProblem = ProblemCore<P> &&
    requires(P& p, typename P::Perturbation& pert,
             CandidateSink<typename P::Solution, typename P::Cost>& sink) {
  p.local_search(pert, sink);
};

// What the loop needs from a problem.
template <class P>
concept Problem = ListProblem<P> || ScanProblem<P>;

template <Problem P>
class Lns {
 public:
  using Solution = typename P::Solution;
  using Cost = typename P::Cost;

  explicit Lns(P& problem) : problem_(problem) {}

  // Runs the search for ever.
  [[noreturn]] void start() {
    run([](long) { return false; });
    __builtin_unreachable();
  }

  // The same loop, ended when stop(k) is true before iteration k would start.
  // Only tests and bounded front ends use it; when stop(k) is called,
  // iteration k - 1 is complete and current() is what it left.
  template <class Stop>
  void run(Stop&& stop) {
    current_ = problem_.init();
    best_ = problem_.cost(current_);
    long k = 0;
    while (!stop(k + 1)) {
      ++k;
      auto perturbation = problem_.shaking(current_, static_cast<int>(k));
      if constexpr (ScanProblem<P>) {
        Scan scan(*this);
        problem_.local_search(perturbation, scan);
      } else {
        scan_list(problem_.local_search(perturbation));
      }
      iterations_ = k;
    }
  }

  long iterations() const noexcept { return iterations_; }
  // The solution the next perturbation starts from.
  const Solution& current() const noexcept { return current_; }
  // The best cost met so far.
  const Cost& best_cost() const noexcept { return best_; }

 private:
  template <class Range>
  void scan_list(Range&& candidates) {
    bool first = true;
    for (auto&& c : candidates) {
      if (first) {
        // The first candidate becomes current before the scan, which then
        // examines it again like every other candidate.
        current_ = c;
        batch_ = problem_.cost(current_);
        first = false;
      }
      Cost x = problem_.cost(c);
      if (problem_.cmp(x, best_)) {
        best_ = x;
        batch_ = std::move(x);
        current_ = c;
        problem_.print(current_);
      } else if (problem_.cmp(x, batch_)) {
        batch_ = std::move(x);
        current_ = c;
      }
    }
  }

  // The list scan above, fed one candidate at a time.
  class Scan final : public CandidateSink<Solution, Cost> {
   public:
    explicit Scan(Lns& lns) : lns_(lns) {}

    const Cost* batch_cost() const noexcept override { return started_ ? &lns_.batch_ : nullptr; }

    void offer(const Cost& x, FunctionRef<void(Solution&)> write) override {
      bool written = false;
      if (!started_) {
        write(lns_.current_);
        written = true;
        lns_.batch_ = lns_.problem_.cost(lns_.current_);
        started_ = true;
      }
      if (lns_.problem_.cmp(x, lns_.best_)) {
        lns_.best_ = x;
        lns_.batch_ = x;
        if (!written) write(lns_.current_);
        lns_.problem_.print(lns_.current_);
      } else if (lns_.problem_.cmp(x, lns_.batch_)) {
        lns_.batch_ = x;
        if (!written) write(lns_.current_);
      }
    }

   private:
    Lns& lns_;
    bool started_ = false;
  };

  P& problem_;
  Solution current_{};
  Cost best_{};
  Cost batch_{};
  long iterations_ = 0;
};

}  // namespace uav
