#include <gecode/search.hh>
#include <memory>

#include "cpmodel/first_planning.hpp"
#include "cpmodel/initial_planning.hpp"
#include "cpmodel/run_stop.hpp"
#include "cpmodel/searches.hpp"

namespace uav {

using namespace Gecode;

void local_search(const std::shared_ptr<const ModelData>& data, const Solution& first, double start,
                  const Limits& limits, const LnsLimits& lns, const Improved& improved) {
  RunResult& result = improved.result;
  RunStop stop(start, limits, lns.idle_restarts);
  Search::Options o;
  o.stop = &stop;
  // As in the exact search: the same nodes, each cheaper on small models
  // than recomputed from a copy up to eight nodes up.
  o.c_d = copy_distance(*data);
  const Plans from = first.empty() ? insertion_planning(*data) : first.routes();
  if (!from.empty()) stop.state.first = successors_of(*data, from);
  // A first planning given by the caller is already reported; the engine's
  // first solution, that same planning, is then not reported again.
  bool skip_first = !first.empty();
  o.cutoff = new GrowingCutoff(lns.fail_cutoff, stop.state);  // owned by the engine
  auto root = std::make_unique<Model>(data, lns.seed);
  root->track(&stop.state);
  RBS<Model, BAB> engine(root.get(), o);
  root.reset();
  const auto reached = [&] {
    return limits.improvements && result.improvements >= *limits.improvements;
  };
  bool enough = reached();
  while (!enough) {
    std::unique_ptr<Model> s{engine.next()};
    if (!s) break;
    stop.improved();
    if (skip_first) {
      skip_first = false;
      continue;
    }
    improved(s->plans());
    enough = reached();
  }
  finish(result, engine, stop, enough);
  result.restarts = static_cast<long>(stop.state.restarts);
}

}  // namespace uav
