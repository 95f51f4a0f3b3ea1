// The large neighbourhood search's side of the model (model.hpp): after a
// restart, the tasks around the last solution are freed and the others kept.

#include "cpmodel/model.hpp"
#include "cpmodel/neighbourhood.hpp"

namespace uav {

using namespace Gecode;

bool Model::slave(const MetaInfo& mi) {
  if (mi.type() != MetaInfo::RESTART) return true;
  const ModelData& d = *data_;
  if (mi.last() == nullptr) {
    if (state_ != nullptr && !state_->first_posted && !state_->first.empty()) {
      state_->first_posted = true;
      for (int i = 0; i < d.nodes; ++i)
        rel(*this, succ_[i], IRT_EQ, state_->first[static_cast<std::size_t>(i)]);
    }
    return true;
  }
  NeighbourhoodInput in;
  in.nb_tasks = d.n;
  in.idle = state_ != nullptr ? state_->idle() : 0;
  in.level = state_ != nullptr ? static_cast<int>(state_->level()) : 0;
  if (state_ != nullptr) ++state_->restarts;
  const auto& last = static_cast<const Model&>(*mi.last());
  in.durations = last.durations();
  for (const Plan& p : last.plans()) in.routes.emplace_back(p.begin() + 1, p.end() - 1);
  // Nearness by machine 0's legs there and back.
  in.distance = [&d](int a, int b) { return d.leg(0, a, b) + d.leg(0, b, a); };
  const Neighbourhood nb = choose_neighbourhood(in, [this](unsigned bound) { return rnd_(bound); });
  if (nb.whole) return true;
  relax_around(last, nb.freed);
  return false;
}

void Model::relax_around(const Model& last, const std::vector<int>& freed) {
  const ModelData& d = *data_;
  std::vector<char> is_free(static_cast<std::size_t>(d.nodes), 0);
  for (int t : freed) is_free[static_cast<std::size_t>(t)] = 1;
  const Plans routes = last.plans();
  for (int k = 0; k < d.m; ++k) {
    // The kept nodes of the route, in order; each is followed by the next
    // kept node or by free tasks.
    int prev = -1;
    for (int v : routes[static_cast<std::size_t>(k)]) {
      if (is_free[static_cast<std::size_t>(v)]) continue;
      if (d.numbering().is_task(v)) rel(*this, machine_[v], IRT_EQ, k);
      if (prev >= 0) {
        IntArgs allowed(freed);
        allowed << v;
        dom(*this, succ_[prev], IntSet(allowed));
        rel(*this, time_[prev], IRT_LE, time_[v]);
      }
      prev = v;
    }
  }
}

}  // namespace uav
