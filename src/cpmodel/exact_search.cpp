#include <algorithm>
#include <cassert>
#include <gecode/search.hh>
#include <memory>

#include "cpmodel/route_memo.hpp"
#include "cpmodel/run_stop.hpp"
#include "cpmodel/searches.hpp"

namespace uav {

using namespace Gecode;

namespace {

// The model's durations are ints: a problem whose durations could pass them
// is refused before its model is built.
std::vector<int> model_durations(const CostVector& durations) {
  std::vector<int> out(durations.size());
  std::transform(durations.begin(), durations.end(), out.begin(),
                 [](std::int64_t d) { return static_cast<int>(d); });
  return out;
}

}  // namespace

void exact_search(const std::shared_ptr<const ModelData>& data, const Solution& first, double start,
                  const Limits& limits, const SolverRun& run, const Improved& improved) {
  RunResult& result = improved.result;
  RunStop stop(start, limits);
  Search::Options o;
  o.stop = &stop;
  // A copy of every node on small models: recomputing a node propagates
  // again every step from the last copy. On the proof of (24, 3) this ran
  // 19 % fewer instructions (callgrind), the same proof.
  o.c_d = copy_distance(*data);
  std::unique_ptr<RouteMemo> memo;
  std::unique_ptr<RemainderMemo> remainders;
  // 24-byte slots: 384 KB at 6 tasks, 48 MB from 27 tasks on; 40-byte
  // slots: 160 KB at 6 tasks, 20 MB from 27 tasks on.
  if (run.route_memo) memo = std::make_unique<RouteMemo>(std::min(21, 12 + data->n / 3));
  if (run.remainder_memo)
    remainders = std::make_unique<RemainderMemo>(std::min(19, 10 + data->n / 3));
  auto root = std::make_unique<Model>(data, 0, memo.get(), run.cycle_bound, LegSums::left_out,
                                      remainders.get());
  if (!first.empty()) root->constrain_below(model_durations(first.durations()));
  BAB<Model> engine(root.get(), o);
  root.reset();
  const auto reached = [&] {
    return limits.improvements && result.improvements >= *limits.improvements;
  };
  bool enough = reached();
  while (!enough) {
    std::unique_ptr<Model> s{engine.next()};
    if (!s) break;
    improved(s->plans());
    assert(result.best.durations() == s->durations());
    enough = reached();
  }
  finish(result, engine, stop, enough);
}

}  // namespace uav
