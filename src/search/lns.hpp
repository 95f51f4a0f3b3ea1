#pragma once
// The generic anytime search loop. It knows nothing of plannings: it is made
// from a problem of six operations and runs for ever, moving to the best
// candidate of every repaired neighbourhood and reporting each candidate that
// beats the best cost met so far.

#include <concepts>
#include <ranges>
#include <type_traits>
#include <utility>

namespace uav {

// What the loop needs from a problem. local_search may return any input range
// (a materialised list or a lazy one); its elements must be usable as a
// solution.
template <class P>
concept Problem = requires(P& p, const typename P::Solution& s, typename P::Perturbation& pert,
                           const typename P::Cost& a, int k) {
  typename P::Solution;
  typename P::Perturbation;
  typename P::Cost;
  { p.init() } -> std::convertible_to<typename P::Solution>;
  { p.shaking(s, k) } -> std::convertible_to<typename P::Perturbation>;
  { p.local_search(pert) } -> std::ranges::input_range;
  { p.cost(s) } -> std::convertible_to<typename P::Cost>;
  { p.cmp(a, a) } -> std::convertible_to<bool>;
  p.print(s);
};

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
  // Only tests and bounded front ends use it.
  template <class Stop>
  void run(Stop&& stop) {
    Solution current = problem_.init();
    Cost best = problem_.cost(current);
    long k = 0;
    while (!stop(k + 1)) {
      ++k;
      auto perturbation = problem_.shaking(current, static_cast<int>(k));
      auto&& candidates = problem_.local_search(perturbation);
      bool first = true;
      Cost batch{};
      for (auto&& c : candidates) {
        if (first) {
          // The first candidate becomes current before the scan, which then
          // examines it again like every other candidate.
          current = c;
          batch = problem_.cost(current);
          first = false;
        }
        Cost x = problem_.cost(c);
        if (problem_.cmp(x, best)) {
          best = x;
          batch = std::move(x);
          current = c;
          problem_.print(current);
        } else if (problem_.cmp(x, batch)) {
          batch = std::move(x);
          current = c;
        }
      }
      iterations_ = k;
    }
  }

  long iterations() const noexcept { return iterations_; }

 private:
  P& problem_;
  long iterations_ = 0;
};

}  // namespace uav
