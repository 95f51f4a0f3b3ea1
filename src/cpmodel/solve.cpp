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
    if (idle_restarts_ > 0 && state.idle() >= idle_restarts_) return true;
    return limit_ > 0 && cpu_time() - start_ >= limit_;
  }
  void improved() { state.last_improvement = state.restarts; }

  Model::LnsState state;  // restarts counted by the model

 private:
  double start_;
  double limit_;
  unsigned long idle_restarts_;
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

// Durations sorted non-increasingly, for a leximin comparison. Insertion
// sort: GCC 12 misreads std::sort on small arrays (-Warray-bounds).
std::vector<int> sorted_down(std::vector<int> v) {
  for (std::size_t i = 1; i < v.size(); ++i)
    for (std::size_t j = i; j > 0 && v[j - 1] < v[j]; --j) std::swap(v[j - 1], v[j]);
  return v;
}

int route_duration(const ModelData& d, int k, const std::vector<int>& r) {
  int prev = d.start_node(k);
  int sum = 0;
  for (int t : r) {
    sum += d.leg(prev, t);
    prev = t;
  }
  return sum + d.leg(prev, d.end_node(k));
}

// Moves single tasks to other places, on their route or another one within
// the capacities, while a move improves the planning in the leximin order
// (the first improving move is taken, then the scan starts again).
void relocate(const ModelData& d, std::vector<std::vector<int>>& route, std::vector<int>& dur) {
  const auto at = [](int i) { return static_cast<std::size_t>(i); };
  auto fits = [&](int t, int k) {
    const int kind = d.task_kind[at(t)];
    if (kind != 0 && kind != 1) return true;
    const std::vector<int>& cap = kind == 0 ? d.kind0_capacity : d.second_capacity;
    int c = 0;
    for (int u : route[at(k)]) c += d.task_kind[at(u)] == kind ? 1 : 0;
    return c < cap[at(k)];
  };
  std::vector<int> best = sorted_down(dur);
  for (bool moved = true; moved;) {
    moved = false;
    for (int k = 0; k < d.m && !moved; ++k) {
      for (std::size_t i = 0; i < route[at(k)].size() && !moved; ++i) {
        std::vector<int> without = route[at(k)];
        const int t = without[i];
        without.erase(without.begin() + static_cast<long>(i));
        const int reduced = route_duration(d, k, without);
        for (int k2 = 0; k2 < d.m && !moved; ++k2) {
          if (k2 != k && !fits(t, k2)) continue;
          const std::vector<int>& r2 = k2 == k ? without : route[at(k2)];
          const int base = k2 == k ? reduced : dur[at(k2)];
          int prev = d.start_node(k2);
          for (std::size_t p = 0; p <= r2.size(); ++p) {
            const int next = p < r2.size() ? r2[p] : d.end_node(k2);
            std::vector<int> cand = dur;
            cand[at(k)] = reduced;
            cand[at(k2)] = base + d.leg(prev, t) + d.leg(t, next) - d.leg(prev, next);
            std::vector<int> sorted = sorted_down(cand);
            if (sorted < best) {
              std::vector<int> target = r2;
              target.insert(target.begin() + static_cast<long>(p), t);
              if (k2 != k) route[at(k)] = std::move(without);
              route[at(k2)] = std::move(target);
              dur = std::move(cand);
              best = std::move(sorted);
              moved = true;
              break;
            }
            prev = next;
          }
        }
      }
    }
  }
}

// A first planning by insertion, as the successor of every node (empty when
// the capacities leave some task nowhere): while tasks are left, each finds
// its cheapest place, the one that leaves its route shortest (then the
// smallest increase, then the lowest machine and position), and the task
// whose place is the worst goes there. The far tasks are placed first and
// the routes grow evenly. Then relocations improve it.
std::vector<int> insertion_planning(const ModelData& d) {
  const auto at = [](int i) { return static_cast<std::size_t>(i); };
  std::vector<std::vector<int>> route(at(d.m));
  std::vector<int> dur(at(d.m));
  std::vector<int> kind0(at(d.m), 0);
  std::vector<int> kind1(at(d.m), 0);
  for (int k = 0; k < d.m; ++k) dur[at(k)] = d.leg(d.start_node(k), d.end_node(k));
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
      const int kind = d.task_kind[at(t)];
      Place best;
      for (int k = 0; k < d.m; ++k) {
        if ((kind == 0 && kind0[at(k)] >= d.kind0_capacity[at(k)]) ||
            (kind == 1 && kind1[at(k)] >= d.second_capacity[at(k)]))
          continue;
        const std::vector<int>& r = route[at(k)];
        int prev = d.start_node(k);
        for (std::size_t p = 0; p <= r.size(); ++p) {
          const int next = p < r.size() ? r[p] : d.end_node(k);
          const int delta = d.leg(prev, t) + d.leg(t, next) - d.leg(prev, next);
          const int length = dur[at(k)] + delta;
          if (best.length < 0 || length < best.length ||
              (length == best.length && delta < best.delta))
            best = Place{length, delta, k, static_cast<int>(p)};
          prev = next;
        }
      }
      if (best.length < 0) return {};
      if (worst_task < 0 || best.length > worst.length) {
        worst = best;
        worst_task = t;
      }
    }
    std::vector<int>& r = route[at(worst.machine)];
    r.insert(r.begin() + worst.position, worst_task);
    dur[at(worst.machine)] = worst.length;
    placed[at(worst_task)] = 1;
    const int kind = d.task_kind[at(worst_task)];
    if (kind == 0) ++kind0[at(worst.machine)];
    if (kind == 1) ++kind1[at(worst.machine)];
  }
  relocate(d, route, dur);
  std::vector<int> succ(at(d.nodes));
  for (int k = 0; k < d.m; ++k) {
    int prev = d.start_node(k);
    for (int t : route[at(k)]) {
      succ[at(prev)] = t;
      prev = t;
    }
    succ[at(prev)] = d.end_node(k);
    succ[at(d.end_node(k))] = d.start_node((k + 1) % d.m);
  }
  return succ;
}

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
  stop.state.first = insertion_planning(*data);
  o.cutoff = new GrowingCutoff(limits.fail_cutoff, stop.state);  // owned by the engine
  auto root = std::make_unique<Model>(data, limits.seed);
  root->track(&stop.state);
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
  result.restarts = stop.state.restarts;
  if (result.proved) final_line(out, false, result);
  return result;
}

}  // namespace uav
