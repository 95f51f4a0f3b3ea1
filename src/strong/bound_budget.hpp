#pragma once
// How much processor time the strong search gives its lower bound, which it
// computes once, after the first planning is reported: at most kBoundShare of
// --cpu-seconds, and at most kBoundSeconds. The Lagrangian ascent is cut
// there (any penalties give a valid bound, only a weaker one), so the bound
// may depend on the processor time; nothing that the search does depends on
// the bound, so every searched planning stays the same. Runs whose bound fits
// within its budget (at most about a thousand tasks, bounded by iterations or
// given a few processor seconds) report the same bound every time.

#include <algorithm>
#include <functional>

#include "run/run.hpp"

namespace uav::strong {

inline constexpr double kBoundShare = 0.05;
inline constexpr double kBoundSeconds = 1.0;
// A stop request is asked at most this often while the bound is computed (a
// request that counts its calls sees few of them).
inline constexpr double kBoundAskEvery = 0.02;

// The budget of the bound for these limits.
inline double bound_seconds(const Limits& limits) {
  return limits.cpu_seconds ? std::min(kBoundSeconds, kBoundShare * *limits.cpu_seconds)
                            : kBoundSeconds;
}

// A stop for the bound's computation (LowerBoundOptions::stop): true once
// `halted` is, once `clock` has gone `budget` seconds past its value now, or
// once stop_requested (asked every kBoundAskEvery seconds of `clock`) is;
// true from then on.
inline std::function<bool()> bound_stop(std::function<double()> clock, double budget,
                                        const std::function<bool()>& stop_requested,
                                        std::function<bool()> halted) {
  const double began = clock();
  return [clock = std::move(clock), halted = std::move(halted), &stop_requested, began, budget,
          next_ask = began + kBoundAskEvery, stopped = false]() mutable {
    if (stopped || halted()) return stopped = true;
    const double now = clock();
    if (now - began >= budget) return stopped = true;
    if (!stop_requested || now < next_ask) return false;
    next_ask = now + kBoundAskEvery;
    return stopped = stop_requested();
  };
}

}  // namespace uav::strong
