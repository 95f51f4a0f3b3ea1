/*
 * Builds the routing problem as a Gecode space and tightens it as better plannings are found. The
 * constructor posts the constraints and then the branchings, and the search works on clones of the
 * result. Durations already reached come back through constrain or constrain_below as a strict
 * leximin limit, joined by a cap on their total when the cycle bound is not plain.
 */
#include "cpmodel/model.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "cpmodel/route_brancher.hpp"
#include "cpmodel/sortie_duration.hpp"

namespace uav {

using namespace Gecode;

Model::Model(std::shared_ptr<const ModelData> data, unsigned seed, RouteMemo* memo,
             CycleBound cycles, LegSums leg_sums, RemainderMemo* remainders)
    : data_(std::move(data)), limits_total_(cycles != CycleBound::plain), rnd_(seed) {
  const ModelData& d = *data_;
  succ_ = IntVarArray(*this, d.nodes, 0, d.nodes - 1);
  machine_ = IntVarArray(*this, d.nodes, 0, d.m - 1);
  post_successors();
  const int h = time_horizon();
  const IntVarArgs duration = post_times(h, leg_sums);
  duration_ = IntVarArray(*this, duration);
  post_capacity(0, d.kind0_capacity);
  post_capacity(1, d.second_capacity);
  post_positions();
  // A machine flying sorties has its own horizon, which may exceed h; the sorted durations need a
  // domain that holds the largest.
  int most = h;
  for (int k = 0; k < d.m; ++k) most = std::max(most, sortie_horizon(d, k, h));
  post_objective(duration, most, cycles);
  // Gecode uses branchers in the order posted, so machines and times are branched on only when the
  // route brancher has nothing left to choose.
  branch_routes(*this, succ_, d, memo, remainders);
  branch(*this, machine_, INT_VAR_NONE(), INT_VAL_MIN());
  branch(*this, time_, INT_VAR_NONE(), INT_VAL_MIN());
}

// Clones share the incumbent and the search state by pointer, so what one space offers the others
// see. Each variable member must be updated here, or it would still refer to the space copied
// from.
Model::Model(Model& s)
    : IntLexMinimizeSpace(s),
      data_(s.data_),
      limits_total_(s.limits_total_),
      incumbent_(s.incumbent_),
      rnd_(s.rnd_),
      state_(s.state_) {
  succ_.update(*this, s.succ_);
  machine_.update(*this, s.machine_);
  time_.update(*this, s.time_);
  duration_.update(*this, s.duration_);
  sorted_.update(*this, s.sorted_);
  total_.update(*this, s.total_);
}

Space* Model::copy() {
  return new Model(*this);
}

IntVarArgs Model::cost() const {
  IntVarArgs c(sorted_.size());
  for (int k = 0; k < sorted_.size(); ++k) c[k] = sorted_[sorted_.size() - 1 - k];
  return c;
}

void Model::constrain_below(const std::vector<int>& durations) {
  std::vector<int> down = durations;
  std::sort(down.begin(), down.end(), std::greater<>());
  // IRT_LE is strictly less in Gecode, so a planning with equal sorted durations is refused as
  // well.
  rel(*this, cost(), IRT_LE, IntArgs(down));
  limit_total(durations);
  if (incumbent_) incumbent_->offer(durations);
}

void Model::constrain(const Space& best) {
  IntLexMinimizeSpace::constrain(best);
  limit_total(static_cast<const Model&>(best).durations());
  if (incumbent_) incumbent_->offer(static_cast<const Model&>(best).durations());
}

// Durations strictly below a (sorted non-increasingly) keep a_0..a_{k-1} and
// take less than a_k at some place k; the later ones are at most that one,
// so their total is at most a_0 + ... + a_{k-1} + (m - k)(a_k - 1).
void Model::limit_total(const std::vector<int>& durations) {
  if (!limits_total_) return;
  std::vector<int> down = durations;
  std::sort(down.begin(), down.end(), std::greater<>());
  const long long m = static_cast<long long>(down.size());
  long long most = -1;  // no durations below: fails
  long long prefix = 0;
  for (long long k = 0; k < m; ++k) {
    const int a = down[static_cast<std::size_t>(k)];
    // Every place k counts, as the largest total need not come from the first: 10, 10, 10 gives 3
    // * 9 = 27, 10 + 2 * 9 = 28 and 20 + 9 = 29, so 29 is the limit. A zero is skipped, as no
    // duration is below it.
    if (a > 0) most = std::max(most, prefix + (m - k) * (a - 1LL));
    prefix += a;
  }
  rel(*this, total_, IRT_LQ, static_cast<int>(std::min<long long>(most, Int::Limits::max)));
}

Plans Model::plans() const {
  const ModelData& d = *data_;
  const NodeNumbering nodes = d.numbering();
  Plans plans(static_cast<std::size_t>(d.m));
  for (int k = 0; k < d.m; ++k) {
    Plan& p = plans[static_cast<std::size_t>(k)];
    int i = nodes.start(k);
    p.push_back(i);
    // The successors must be assigned, as val needs it; the size test ends the walk even if they
    // never lead to an end node.
    while (!nodes.is_end(i) && static_cast<int>(p.size()) <= d.nodes) {
      i = succ_[i].val();
      p.push_back(i);
    }
  }
  return plans;
}

std::vector<int> Model::durations() const {
  std::vector<int> dur(static_cast<std::size_t>(data_->m));
  for (int k = 0; k < data_->m; ++k) dur[static_cast<std::size_t>(k)] = duration_[k].val();
  return dur;
}

}  // namespace uav
