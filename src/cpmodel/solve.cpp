#include "cpmodel/solve.hpp"

#include <algorithm>
#include <gecode/search.hh>
#include <memory>

#include "cpmodel/model.hpp"
#include "utils/cpu_time.hpp"

namespace uav {

using namespace Gecode;

namespace {

// One report line, then the drawing.
void report(std::FILE* out, double start, const Model& s, SolveResult& result,
            const DrawPlanning& draw) {
  result.plans = s.plans();
  result.durations = s.durations();
  ++result.nb_solutions;
  std::fprintf(out, "%04.2f\t", cpu_time() - start);
  std::fprintf(out, "%d\t\t", *std::max_element(result.durations.begin(), result.durations.end()));
  for (int d : result.durations) std::fprintf(out, "%d\t", d);
  std::fprintf(out, "\n");
  std::fflush(out);
  if (draw) draw(result.plans);
}

// Stops a search after a number of processor seconds (none when <= 0), or
// after a number of restarts in a row without a solution (none when 0).
class CpuStop : public Search::Stop {
 public:
  CpuStop(double start, double limit, unsigned long idle_restarts = 0)
      : start_(start), limit_(limit), idle_restarts_(idle_restarts) {}
  bool stop(const Search::Statistics&, const Search::Options&) override {
    if (idle_restarts_ > 0 && progress.restarts - progress.last_improvement >= idle_restarts_)
      return true;
    return limit_ > 0 && cpu_time() - start_ >= limit_;
  }
  void improved() { progress.last_improvement = progress.restarts; }

  Model::Progress progress;  // restarts counted by the model

 private:
  double start_;
  double limit_;
  unsigned long idle_restarts_;
};

void final_line(std::FILE* out, bool stopped, const SolveResult& r) {
  if (stopped)
    std::fprintf(out, "stopped\n");
  else
    std::fprintf(out, r.nb_solutions > 0 ? "optimal\n" : "infeasible\n");
  std::fflush(out);
}

}  // namespace

SolveResult cp_solve(bool verbose, double time_limit, const std::vector<int>& task_kind,
                     const std::vector<int>& kind0_capacity,
                     const std::vector<int>& second_capacity, const CostMatrices& cost_matrices,
                     const DrawPlanning& draw, std::FILE* out) {
  const double start = cpu_time();
  auto data = ModelData::make(task_kind, kind0_capacity, second_capacity, cost_matrices);
  SolveResult result;
  CpuStop stop(start, time_limit);
  Search::Options o;
  if (time_limit > 0) o.stop = &stop;
  auto root = std::make_unique<Model>(data);
  BAB<Model> engine(root.get(), o);
  root.reset();
  while (std::unique_ptr<Model> s{engine.next()}) report(out, start, *s, result, draw);
  result.proved = !engine.stopped();
  const Search::Statistics st = engine.statistics();
  result.nodes = st.node;
  result.failures = st.fail;
  final_line(out, engine.stopped(), result);
  if (verbose) {
    std::fprintf(out, "nodes %lu failures %lu\n", st.node, st.fail);
    std::fflush(out);
  }
  return result;
}

SolveResult lns_solve(const std::vector<int>& task_kind, const std::vector<int>& kind0_capacity,
                      const std::vector<int>& second_capacity, const CostMatrices& cost_matrices,
                      const DrawPlanning& draw, std::FILE* out, const LnsLimits& limits) {
  const double start = cpu_time();
  auto data = ModelData::make(task_kind, kind0_capacity, second_capacity, cost_matrices);
  SolveResult result;
  CpuStop stop(start, limits.seconds, limits.idle_restarts);
  Search::Options o;
  o.stop = &stop;
  o.cutoff = Search::Cutoff::constant(limits.fail_cutoff);  // owned by the engine
  auto root = std::make_unique<Model>(data, limits.seed);
  root->track(&stop.progress);
  RBS<Model, BAB> engine(root.get(), o);
  root.reset();
  while (std::unique_ptr<Model> s{engine.next()}) {
    report(out, start, *s, result, draw);
    stop.improved();
  }
  result.proved = !engine.stopped();
  const Search::Statistics st = engine.statistics();
  result.nodes = st.node;
  result.failures = st.fail;
  result.restarts = stop.progress.restarts;
  if (result.proved) final_line(out, false, result);
  return result;
}

}  // namespace uav
