// The constraints of the model (model.hpp), posted by its constructor.

#include <algorithm>
#include <memory>
#include <utility>

#include "constraint/assignment_bound.hpp"
#include "constraint/nosubtour.hpp"
#include "constraint/tree_bound.hpp"
#include "cpmodel/model.hpp"
#include "cpmodel/remaining_bound.hpp"
#include "cpmodel/sortie_duration.hpp"

namespace uav {

using namespace Gecode;

namespace {

// The legs as the assignment bound reads them: row i is node i's successor.
class LegCosts : public AssignmentCosts {
 public:
  explicit LegCosts(std::shared_ptr<const ModelData> data) : data_(std::move(data)) {}
  int cost(int machine, int row, int value) const override {
    return leg_or_landing(*data_, machine, row, value);
  }
  bool same_for_every_group() const override {
    return data_->same_legs && data_->sorties == nullptr;
  }

 private:
  std::shared_ptr<const ModelData> data_;
};

}  // namespace

void Model::post_successors() {
  const ModelData& d = *data_;
  const int n = d.n;
  const int m = d.m;
  IntArgs ends;
  for (int k = 0; k < m; ++k) ends << d.end_node(k);
  IntArgs tasks_and_ends = IntArgs::create(n, 0) + ends;
  for (int t = 0; t < n; ++t) {
    dom(*this, succ_[t], IntSet(tasks_and_ends));
    rel(*this, succ_[t], IRT_NQ, t);
  }
  for (int k = 0; k < m; ++k) {
    dom(*this, succ_[d.start_node(k)], IntSet(IntArgs::create(n, 0) + IntArgs{d.end_node(k)}));
    rel(*this, succ_[d.end_node(k)], IRT_EQ, d.start_node((k + 1) % m));
    rel(*this, machine_[d.start_node(k)], IRT_EQ, k);
    rel(*this, machine_[d.end_node(k)], IRT_EQ, k);
  }
  distinct(*this, succ_, IPL_DOM);
  cstr(*this, n, m, succ_);
}

int Model::time_horizon() const {
  const ModelData& d = *data_;
  long horizon = 0;
  for (int i = 0; i < d.end_node(0); ++i) {
    int worst = 0;
    for (int k = 0; k < d.m; ++k)
      for (int j = 0; j < d.nodes; ++j) worst = std::max(worst, d.leg(k, i, j));
    horizon += worst;
  }
  return static_cast<int>(std::min<long>(horizon, Int::Limits::max));
}

IntVarArgs Model::post_times(int horizon, LegSums leg_sums) {
  const ModelData& d = *data_;
  time_ = IntVarArray(*this, d.nodes, 0, horizon);
  IntVarArgs duration(d.m);
  for (int k = 0; k < d.m; ++k) {
    rel(*this, time_[d.start_node(k)], IRT_EQ, 0);
    duration[k] = time_[d.end_node(k)];
  }
  std::vector<IntVarArgs> legs_of(static_cast<std::size_t>(d.m));
  for (int i = 0; i < d.end_node(0); ++i) post_leg(i, horizon, leg_sums, legs_of);
  if (leg_sums == LegSums::posted)
    for (int k = 0; k < d.m; ++k)
      linear(*this, legs_of[static_cast<std::size_t>(k)], IRT_EQ, time_[d.end_node(k)]);
  // A machine with an endurance lasts the best split of its route instead.
  for (int k = 0; k < d.m; ++k) {
    if (d.sorties_of(k) == nullptr) continue;
    duration[k] = IntVar(*this, 0, sortie_horizon(d, k, horizon));
    sortie_duration(*this, IntVarArgs(succ_.slice(0, 1, d.end_node(0))), duration[k], d, k);
  }
  return duration;
}

void Model::post_leg(int i, int horizon, LegSums leg_sums, std::vector<IntVarArgs>& legs_of) {
  const ModelData& d = *data_;
  const int nodes = d.nodes;
  const int m = d.m;
  // Machine kk's row i at kk * nodes; one row when no machine differs
  // (always for a start node, whose machine is fixed).
  const bool own_machine = d.numbering().is_start(i);
  IntArgs rows(nodes * m);
  bool same = true;
  for (int kk = 0; kk < m; ++kk)
    for (int j = 0; j < nodes; ++j) {
      rows[kk * nodes + j] = d.leg(kk, i, j);
      same = same && rows[kk * nodes + j] == rows[j];
    }
  IntVar leg(*this, 0, horizon);
  if (own_machine || same) {
    const int kk = own_machine ? d.numbering().machine_of(i) : 0;
    element(*this, IntArgs(rows.slice(kk * nodes, 1, nodes)), succ_[i], leg);
  } else {
    element(*this, rows, succ_[i], nodes, machine_[i], m, leg);
  }
  element(*this, machine_, succ_[i], machine_[i]);
  IntVar arrival(*this, 0, horizon);
  element(*this, time_, succ_[i], arrival);
  rel(*this, arrival == time_[i] + leg);
  // leg on machine k: its row entry when machine[i] = k, else 0.
  for (int k = 0; k < m && leg_sums == LegSums::posted; ++k) {
    IntArgs table(nodes * m);
    for (int kk = 0; kk < m; ++kk)
      for (int j = 0; j < nodes; ++j) table[kk * nodes + j] = kk == k ? rows[kk * nodes + j] : 0;
    IntVar part(*this, 0, horizon);
    element(*this, table, succ_[i], nodes, machine_[i], m, part);
    legs_of[static_cast<std::size_t>(k)] << part;
  }
}

// As one cardinality constraint per kind: it sees that k restricted tasks
// cannot share fewer than k free places.
void Model::post_capacity(int kind, const std::vector<int>& capacity) {
  const ModelData& d = *data_;
  IntVarArgs of_kind;
  for (int t = 0; t < d.n; ++t)
    if (d.task_kind[static_cast<std::size_t>(t)] == kind) of_kind << machine_[t];
  if (of_kind.size() == 0) return;
  IntSetArgs allowed(d.m);
  for (int k = 0; k < d.m; ++k)
    allowed[k] = IntSet(0, std::max(0, capacity[static_cast<std::size_t>(k)]));
  count(*this, of_kind, allowed, IntArgs::create(d.m, 0), IPL_DOM);
}

// Positions along the routes: pos[start node] = 0, pos[succ[i]] = pos[i] + 1.
// Machine k does pos[end node of k] - 1 tasks, and the counts add up to n: a
// route cannot end while the later routes could not take the tasks left, and
// a complete route takes machine k off every other task.
void Model::post_positions() {
  const ModelData& d = *data_;
  const int n = d.n;
  IntVarArray pos(*this, d.nodes, 0, n + 1);
  IntVarArgs route_tasks(d.m);
  for (int k = 0; k < d.m; ++k) {
    rel(*this, pos[d.start_node(k)], IRT_EQ, 0);
    route_tasks[k] = IntVar(*this, 0, n);
    rel(*this, route_tasks[k] == pos[d.end_node(k)] - 1);
    count(*this, IntVarArgs(machine_.slice(0, 1, n)), k, IRT_EQ, route_tasks[k]);
  }
  linear(*this, route_tasks, IRT_EQ, n);
  for (int i = 0; i < d.end_node(0); ++i) {
    IntVar next_pos(*this, 1, n + 1);
    element(*this, pos, succ_[i], next_pos);
    rel(*this, next_pos == pos[i] + 1);
  }
}

// The sorted durations, and the assignment bound on their total.
void Model::post_objective(const IntVarArgs& duration, int horizon, CycleBound cycles) {
  const ModelData& d = *data_;
  sorted_ = IntVarArray(*this, d.m, 0, horizon);
  sorted(*this, duration, sorted_);
  IntVar total(*this, 0, Int::Limits::max);
  linear(*this, duration, IRT_EQ, total);
  total_ = total;
  // The successors and machines of the tasks and start nodes.
  const int rows = d.end_node(0);
  const IntVarArgs succ(succ_.slice(0, 1, rows));
  const IntVarArgs machine(machine_.slice(0, 1, rows));
  if (cycles == CycleBound::plain) {
    assignment_bound(*this, succ, machine, total, std::make_shared<LegCosts>(data_));
    return;
  }
  // A task leads to its own row, the end node of machine k to the next
  // machine's start node.
  std::vector<int> next_row(static_cast<std::size_t>(d.nodes), -1);
  for (int t = 0; t < d.n; ++t) next_row[static_cast<std::size_t>(t)] = t;
  for (int k = 0; k < d.m; ++k)
    next_row[static_cast<std::size_t>(d.end_node(k))] = d.start_node((k + 1) % d.m);
  const auto costs = std::make_shared<LegCosts>(data_);
  const CycleJoin join =
      cycles == CycleBound::join_filter ? CycleJoin::filter : CycleJoin::fail_only;
  assignment_circuit_bound(*this, succ, machine, total, costs, next_row, join);
  // The Held-Karp bound on the same circuit, failing or filtering alike.
  // With three machines, while the first route is open, the total's limit
  // (every route as long as the longest) lies far above any planning's
  // total: the bound cut 2 to 8 % of the nodes there and doubled the time
  // of each. Once it is complete, the two routes left are bounded as with
  // two machines, and the bound runs from there. With four machines or more,
  // waiting for the first route, it cut 7 to 26 % of the nodes but each
  // node, three routes or more still open, cost more than it saved: it is
  // left out.
  if (d.m <= 2) {
    circuit_tree_bound(*this, succ, machine, total, costs, next_row, join);
  } else if (d.m == 3) {
    circuit_tree_bound(*this, succ, machine, total, costs, next_row, join, {d.start_node(0)});
  }
  // How many of the tasks left the open machines can still take. It counts
  // a task's cheapest legs in and out, which a landing at the base between
  // two sorties may undercut: machines with an endurance go without it.
  bool sorties = false;
  for (int k = 0; k < d.m; ++k) sorties = sorties || d.sorties_of(k) != nullptr;
  if (sorties) return;
  incumbent_ = std::make_shared<Incumbent>();
  remaining_machines_bound(*this, succ_, machine_, duration, incumbent_, data_);
}

}  // namespace uav
