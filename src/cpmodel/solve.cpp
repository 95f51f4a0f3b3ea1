#include "cpmodel/solve.hpp"

#include <algorithm>
#include <cassert>
#include <gecode/search.hh>
#include <memory>
#include <string>

#include "cpmodel/model.hpp"
#include "insertion/insertion.hpp"
#include "plans/planning.hpp"
#include "search/planning_problem.hpp"
#include "strong/strong_search.hpp"
#include "utils/cpu_time.hpp"
#include "utils/failure.hpp"

namespace uav {

using namespace Gecode;

const char* solve_stop_name(SolveStop stop) noexcept {
  switch (stop) {
    case SolveStop::exhausted:
      return "exhausted";
    case SolveStop::cpu_seconds:
      return "cpu-seconds";
    case SolveStop::improvements:
      return "improvements";
    case SolveStop::nodes:
      return "nodes";
    case SolveStop::failures:
      return "failures";
    case SolveStop::idle_restarts:
      return "idle-restarts";
    case SolveStop::interrupted:
      break;
  }
  return "interrupted";
}

namespace {

std::size_t at(int i) {
  return static_cast<std::size_t>(i);
}

// Stops a search on the first limit reached and remembers which.
class RunStop : public Search::Stop {
 public:
  RunStop(double start, const SolverLimits& limits, unsigned long idle_restarts = 0)
      : start_(start), limits_(limits), idle_restarts_(idle_restarts) {}
  bool stop(const Search::Statistics& st, const Search::Options&) override {
    if (idle_restarts_ > 0 && state.idle() >= idle_restarts_) return hit(SolveStop::idle_restarts);
    if (limits_.nodes > 0 && st.node >= limits_.nodes) return hit(SolveStop::nodes);
    if (limits_.failures > 0 && st.fail >= limits_.failures) return hit(SolveStop::failures);
    if (limits_.stop_requested && limits_.stop_requested()) return hit(SolveStop::interrupted);
    if (limits_.cpu_seconds > 0 && cpu_time() - start_ >= limits_.cpu_seconds)
      return hit(SolveStop::cpu_seconds);
    return false;
  }
  void improved() { state.last_improvement = state.restarts; }
  SolveStop reason() const noexcept { return reason_; }

  Model::LnsState state;  // restarts counted by the model

 private:
  bool hit(SolveStop reason) {
    reason_ = reason;
    return true;
  }
  double start_;
  SolverLimits limits_;
  unsigned long idle_restarts_;
  SolveStop reason_ = SolveStop::exhausted;
};

// The failures allowed per restart: the base times one more than the level
// of restarts without improvement, read when the engine restarts (just
// before the relaxation of the same level is chosen).
class GrowingCutoff : public Search::Cutoff {
 public:
  GrowingCutoff(unsigned long base, const Model::LnsState& state) : base_(base), state_(state) {}
  unsigned long operator()() const override { return base_ * (1 + state_.level()); }
  unsigned long operator++() override { return (*this)(); }

 private:
  unsigned long base_;
  const Model::LnsState& state_;
};

std::vector<int> durations_of(const Scenario& sc, const Plans& plans) {
  std::vector<int> d(plans.size());
  for (std::size_t k = 0; k < plans.size(); ++k) d[k] = plan_cost(sc, plans, static_cast<int>(k));
  return d;
}

// Machine k's duration of plan, from the legs.
[[maybe_unused]] int route_length(const ModelData& d, int k, const Plan& plan) {
  int sum = 0;
  for (std::size_t i = 1; i < plan.size(); ++i) sum += d.leg(k, plan[i - 1], plan[i]);
  return sum;
}

// Whether machine k may take one more task t within the capacities.
bool fits(const ModelData& d, const Plan& plan, int t, int k) {
  const int kind = d.task_kind[at(t)];
  if (kind != 0 && kind != 1) return true;
  const std::vector<int>& cap = kind == 0 ? d.kind0_capacity : d.second_capacity;
  int c = 0;
  for (std::size_t i = 1; i + 1 < plan.size(); ++i) c += d.task_kind[at(plan[i])] == kind ? 1 : 0;
  return c < cap[at(k)];
}

// Moves single tasks to other places, on their route or another one within
// the capacities, while a move improves the planning in the leximin order
// (the first improving move is taken, then the scan starts again).
void relocate(const ModelData& d, Plans& plans, std::vector<int>& dur) {
  const Scenario& sc = *d.sc;
  for (bool moved = true; moved;) {
    moved = false;
    for (int k = 0; k < d.m && !moved; ++k) {
      for (std::size_t i = 1; i + 1 < plans[at(k)].size() && !moved; ++i) {
        const int t = plans[at(k)][i];
        Plan without = plans[at(k)];
        without.erase(without.begin() + static_cast<long>(i));
        const int reduced = dur[at(k)] - cost_of_task(sc, t, plans[at(k)], k);
        assert(reduced == route_length(d, k, without));
        for (int k2 = 0; k2 < d.m && !moved; ++k2) {
          if (k2 != k && !fits(d, plans[at(k2)], t, k2)) continue;
          const Plan& r2 = k2 == k ? without : plans[at(k2)];
          const int base = k2 == k ? reduced : dur[at(k2)];
          for (int p = 1; p < static_cast<int>(r2.size()); ++p) {
            std::vector<int> cand = dur;
            cand[at(k)] = reduced;
            cand[at(k2)] = base + insertion_cost(sc, k2, t, r2, p);
            if (leximin_less(cand, dur)) {
              Plan target = insert_at_position(t, r2, p);
              if (k2 != k) plans[at(k)] = std::move(without);
              plans[at(k2)] = std::move(target);
              dur = std::move(cand);
              moved = true;
              break;
            }
          }
        }
      }
    }
  }
}

// A first planning by insertion (empty when the capacities leave some task
// nowhere): while tasks are left, each finds its cheapest place, the one
// that leaves its route shortest (then the smallest increase, then the
// lowest machine and position), and the task whose place is the worst goes
// there. The far tasks are placed first and the routes grow evenly. Then
// relocations improve it.
Plans insertion_planning(const ModelData& d) {
  const Scenario& sc = *d.sc;
  Plans plans(at(d.m));
  std::vector<int> dur(at(d.m));
  for (int k = 0; k < d.m; ++k) {
    plans[at(k)] = {d.start_node(k), d.end_node(k)};
    dur[at(k)] = d.leg(k, d.start_node(k), d.end_node(k));
  }
  std::vector<char> placed(at(d.n), 0);
  struct Place {
    int length = -1;  // route duration after insertion; -1: none
    int delta = 0;
    int machine = 0;
    int position = 0;
  };
  for (int step = 0; step < d.n; ++step) {
    Place worst;
    int worst_task = -1;
    for (int t = 0; t < d.n; ++t) {
      if (placed[at(t)]) continue;
      Place best;
      for (int k = 0; k < d.m; ++k) {
        if (!fits(d, plans[at(k)], t, k)) continue;
        const BestInsertion b = best_insertion(sc, t, plans[at(k)], k);
        const int length = dur[at(k)] + b.delta;
        if (best.length < 0 || length < best.length ||
            (length == best.length && b.delta < best.delta))
          best = Place{length, b.delta, k, b.position};
      }
      if (best.length < 0) return {};
      if (worst_task < 0 || best.length > worst.length) {
        worst = best;
        worst_task = t;
      }
    }
    Plan& r = plans[at(worst.machine)];
    r = insert_at_position(worst_task, r, worst.position);
    dur[at(worst.machine)] = worst.length;
    placed[at(worst_task)] = 1;
  }
  relocate(d, plans, dur);
  return plans;
}

// The successor of every node in the model's numbering.
std::vector<int> successors_of(const ModelData& d, const Plans& plans) {
  std::vector<int> succ(at(d.nodes));
  for (int k = 0; k < d.m; ++k) {
    const Plan& p = plans[at(k)];
    for (std::size_t i = 0; i + 1 < p.size(); ++i) succ[at(p[i])] = p[i + 1];
    succ[at(d.end_node(k))] = d.start_node((k + 1) % d.m);
  }
  return succ;
}

// Throws unless plans is a planning of the model's problem.
void check_planning(const ModelData& d, const Plans& plans) {
  auto bad = [](const std::string& why) { throw InvalidArgument("initial planning: " + why); };
  if (static_cast<int>(plans.size()) != d.m) bad("one plan per machine expected");
  std::vector<int> seen(at(d.n), 0);
  for (int k = 0; k < d.m; ++k) {
    const Plan& p = plans[at(k)];
    const std::string route = "route " + std::to_string(k);
    if (p.size() < 2 || p.front() != d.start_node(k) || p.back() != d.end_node(k))
      bad(route + " must go from its start node to its end node");
    int kind0 = 0;
    int kind1 = 0;
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
      if (p[i] < 0 || p[i] >= d.n) bad(route + " holds node " + std::to_string(p[i]));
      if (++seen[at(p[i])] > 1) bad("task " + std::to_string(p[i]) + " is visited twice");
      kind0 += d.task_kind[at(p[i])] == 0 ? 1 : 0;
      kind1 += d.task_kind[at(p[i])] == 1 ? 1 : 0;
    }
    if (kind0 > d.kind0_capacity[at(k)] || kind1 > d.second_capacity[at(k)])
      bad(route + " exceeds its capacity");
  }
  for (int t = 0; t < d.n; ++t)
    if (seen[at(t)] == 0) bad("task " + std::to_string(t) + " is not visited");
}

// The strong search's best planning after iterations (one thread, a fixed
// seed: the same planning on every run), within the limits' processor time
// and stop request. Empty when the model's task kinds or capacities are not
// the scenario's own (the strong search reads the scenario's), when no
// planning fits the capacities, or when the search was stopped before it had
// one.
Plans warm_planning(const ModelData& d, long iterations, double start, const SolverLimits& limits) {
  const Scenario& sc = *d.sc;
  if (iterations <= 0 || d.task_kind != sc.task_kind() || d.kind0_capacity != sc.kind0_capacity() ||
      d.second_capacity != sc.second_capacity())
    return {};
  strong::Config config;
  strong::Limits bounds;
  bounds.iterations = iterations;
  if (limits.cpu_seconds > 0)
    bounds.cpu_seconds = std::max(0.0, limits.cpu_seconds - (cpu_time() - start));
  try {
    strong::Result r = strong::run(sc, config, bounds, limits.stop_requested, {});
    if (r.best.plans.size() != static_cast<std::size_t>(d.m)) return {};
    check_planning(d, r.best.plans);
    return std::move(r.best.plans);
  } catch (const GeneralFailure&) {
    return {};  // some task fits no machine: the exact search will say so
  } catch (const InvalidArgument&) {
    assert(false && "the strong search's planning is not one of the model");
    return {};
  }
}

struct Improved {
  double start;
  SolveResult& result;
  const OnImprovement& sink;
  void operator()(Plans plans, std::vector<int> durations) const {
    result.plans = std::move(plans);
    result.durations = std::move(durations);
    ++result.nb_solutions;
    if (sink) sink(result.plans, result.durations, cpu_time() - start);
  }
};

// Below: the two searches, reporting through `improved`, bounded by limits.
// first (maybe empty) is a planning already reported: the exact search looks
// below it, the local search starts from it.
void exact_search(const std::shared_ptr<const ModelData>& data, const Plans& first, double start,
                  const SolverLimits& limits, const Improved& improved, bool route_memo = true,
                  CycleBound cycles = CycleBound::join_fail, bool remainder_memo = true) {
  SolveResult& result = improved.result;
  RunStop stop(start, limits);
  Search::Options o;
  o.stop = &stop;
  std::unique_ptr<RouteMemo> memo;
  std::unique_ptr<RemainderMemo> remainders;
  // 16-byte slots: 256 KB at 6 tasks, 32 MB from 27 tasks on; 40-byte
  // slots: 160 KB at 6 tasks, 20 MB from 27 tasks on.
  if (route_memo) memo = std::make_unique<RouteMemo>(std::min(21, 12 + data->n / 3));
  if (remainder_memo) remainders = std::make_unique<RemainderMemo>(std::min(19, 10 + data->n / 3));
  auto root =
      std::make_unique<Model>(data, 0, memo.get(), cycles, LegSums::left_out, remainders.get());
  if (!first.empty()) root->constrain_below(result.durations);
  BAB<Model> engine(root.get(), o);
  root.reset();
  bool enough = limits.improvements >= 0 && result.nb_solutions >= limits.improvements;
  while (!enough) {
    std::unique_ptr<Model> s{engine.next()};
    if (!s) break;
    improved(s->plans(), s->durations());
    enough = limits.improvements >= 0 && result.nb_solutions >= limits.improvements;
  }
  const Search::Statistics st = engine.statistics();
  result.nodes = st.node;
  result.failures = st.fail;
  if (enough) {
    result.proved = false;
    result.stopped_by = SolveStop::improvements;
  } else {
    result.proved = !engine.stopped();
    result.stopped_by = engine.stopped() ? stop.reason() : SolveStop::exhausted;
  }
}

void local_search(const std::shared_ptr<const ModelData>& data, const Plans& first, double start,
                  const SolverLimits& limits, const LnsLimits& lns, const Improved& improved) {
  SolveResult& result = improved.result;
  RunStop stop(start, limits, lns.idle_restarts);
  Search::Options o;
  o.stop = &stop;
  const Plans from = first.empty() ? insertion_planning(*data) : first;
  if (!from.empty()) stop.state.first = successors_of(*data, from);
  // A first planning given by the caller is already reported; the engine's
  // first solution, that same planning, is then not reported again.
  bool skip_first = !first.empty();
  o.cutoff = new GrowingCutoff(lns.fail_cutoff, stop.state);  // owned by the engine
  auto root = std::make_unique<Model>(data, lns.seed);
  root->track(&stop.state);
  RBS<Model, BAB> engine(root.get(), o);
  root.reset();
  bool enough = limits.improvements >= 0 && result.nb_solutions >= limits.improvements;
  while (!enough) {
    std::unique_ptr<Model> s{engine.next()};
    if (!s) break;
    stop.improved();
    if (skip_first) {
      skip_first = false;
      continue;
    }
    improved(s->plans(), s->durations());
    enough = limits.improvements >= 0 && result.nb_solutions >= limits.improvements;
  }
  const Search::Statistics st = engine.statistics();
  result.nodes = st.node;
  result.failures = st.fail;
  result.restarts = stop.state.restarts;
  if (enough) {
    result.proved = false;
    result.stopped_by = SolveStop::improvements;
  } else {
    result.proved = !engine.stopped();
    result.stopped_by = engine.stopped() ? stop.reason() : SolveStop::exhausted;
  }
}

// The report of uavcp: one line, then the drawing.
OnImprovement printer(std::FILE* out, const DrawPlanning& draw) {
  return [out, &draw](const Plans& plans, const std::vector<int>& durations, double seconds) {
    print_report_line(out, seconds, durations);
    if (draw) draw(plans);
  };
}

void final_line(std::FILE* out, bool stopped, const SolveResult& r) {
  if (stopped)
    std::fprintf(out, "stopped\n");
  else
    std::fprintf(out, r.nb_solutions > 0 ? "optimal\n" : "infeasible\n");
  std::fflush(out);
}

SolveResult run_solver(const std::shared_ptr<const ModelData>& data, const SolverRun& run,
                       double start) {
  SolveResult result;
  const Improved improved{start, result, run.on_improvement};
  Plans first = run.initial;
  if (!first.empty()) {
    check_planning(*data, first);
  } else if (run.solver == CpSolver::exact && run.limits.improvements != 0) {
    first = warm_planning(*data, run.warm_iterations, start, run.limits);
  }
  if (!first.empty()) improved(first, durations_of(*data->sc, first));
  if (run.solver == CpSolver::exact)
    exact_search(data, first, start, run.limits, improved, run.route_memo, run.cycle_bound,
                 run.remainder_memo);
  else
    local_search(data, first, start, run.limits, run.lns, improved);
  return result;
}

}  // namespace

SolveResult cp_solve(bool verbose, double time_limit, const std::vector<int>& task_kind,
                     const std::vector<int>& kind0_capacity,
                     const std::vector<int>& second_capacity, const CostMatrices& cost_matrices,
                     const DrawPlanning& draw, std::FILE* out) {
  SolverLimits limits;
  limits.cpu_seconds = time_limit;
  return cp_solve_limited(limits, task_kind, kind0_capacity, second_capacity, cost_matrices, draw,
                          out, verbose);
}

SolveResult cp_solve_limited(const SolverLimits& limits, const std::vector<int>& task_kind,
                             const std::vector<int>& kind0_capacity,
                             const std::vector<int>& second_capacity,
                             const CostMatrices& cost_matrices, const DrawPlanning& draw,
                             std::FILE* out, bool verbose) {
  const double start = cpu_time();
  auto data = ModelData::make(task_kind, kind0_capacity, second_capacity, cost_matrices);
  SolverRun run;
  run.limits = limits;
  run.on_improvement = printer(out, draw);
  run.warm_iterations = kCpSolveWarmIterations;
  run.cycle_bound = CycleBound::join_filter;
  SolveResult result = run_solver(data, run, start);
  final_line(out, !result.proved, result);
  if (verbose) {
    std::fprintf(out, "nodes %lu failures %lu\n", result.nodes, result.failures);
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
  SolverLimits bounds;
  bounds.cpu_seconds = limits.seconds;
  const OnImprovement print = printer(out, draw);
  local_search(data, {}, start, bounds, limits, Improved{start, result, print});
  if (result.proved) final_line(out, false, result);
  return result;
}

SolveResult solve(const Scenario& sc, const SolverRun& run) {
  const double start = cpu_time();
  auto data =
      ModelData::make(sc.task_kind(), sc.kind0_capacity(), sc.second_capacity(), CostMatrices(sc));
  return run_solver(data, run, start);
}

}  // namespace uav
