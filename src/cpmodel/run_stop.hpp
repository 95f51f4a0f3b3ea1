#pragma once
// What stops the model's searches: the run's limits, read by Gecode's engine
// at every node, and the growing failure cutoff of the restarts.

#include <gecode/search.hh>

#include "cpmodel/model.hpp"
#include "run/run.hpp"
#include "utils/cpu_time.hpp"

namespace uav {

// Stops a search on the first limit reached and remembers which: idle
// restarts (the large neighbourhood search's, when given), search nodes,
// the stop request, processor seconds since start.
class RunStop : public Gecode::Search::Stop {
 public:
  RunStop(double start, const Limits& limits, unsigned long idle_restarts = 0)
      : start_(start), limits_(limits), idle_restarts_(idle_restarts) {}
  bool stop(const Gecode::Search::Statistics& st, const Gecode::Search::Options&) override {
    if (idle_restarts_ > 0 && state.idle() >= idle_restarts_) return hit(StopReason::idle_restarts);
    if (limits_.iterations && st.node >= static_cast<unsigned long>(*limits_.iterations))
      return hit(StopReason::iterations);
    if (limits_.stop_requested && limits_.stop_requested()) return hit(StopReason::interrupted);
    if (limits_.cpu_seconds && cpu_time() - start_ >= *limits_.cpu_seconds)
      return hit(StopReason::cpu_seconds);
    return false;
  }
  void improved() { state.last_improvement = state.restarts; }
  StopReason reason() const noexcept { return reason_; }

  Model::LnsState state;  // restarts counted by the model

 private:
  bool hit(StopReason reason) {
    reason_ = reason;
    return true;
  }
  double start_;
  const Limits& limits_;
  unsigned long idle_restarts_;
  StopReason reason_ = StopReason::exhausted;
};

// The failures allowed per restart: the base times one more than the level
// of restarts without improvement, read when the engine restarts (just
// before the relaxation of the same level is chosen).
class GrowingCutoff : public Gecode::Search::Cutoff {
 public:
  GrowingCutoff(unsigned long base, const Model::LnsState& state) : base_(base), state_(state) {}
  unsigned long operator()() const override { return base_ * (1 + state_.level()); }
  unsigned long operator++() override { return (*this)(); }

 private:
  unsigned long base_;
  const Model::LnsState& state_;
};

// The statistics and the reason of a search that has returned: enough when
// the improvements asked for were reported.
template <class Engine>
void finish(RunResult& result, const Engine& engine, const RunStop& stop, bool enough) {
  const Gecode::Search::Statistics st = engine.statistics();
  result.iterations = static_cast<long>(st.node);
  result.candidates_examined = static_cast<long>(st.fail);
  if (enough) {
    result.proved = false;
    result.reason = StopReason::improvements;
  } else {
    result.proved = !engine.stopped();
    result.reason = engine.stopped() ? stop.reason() : StopReason::exhausted;
  }
}

}  // namespace uav
