/*
 * Checks the inputs of a search of the constraint model and bundles them into one shared object.
 * make compares the array sizes with the cost matrices, settles whether one table of legs serves
 * every machine, drops a fleet in which no machine has sorties, and only then builds the object.
 * The constructor checks nothing itself and keeps pointers and references to its arguments, so
 * temporaries must not be passed.
 */
#include "cpmodel/model_data.hpp"

#include "utils/failure.hpp"

namespace uav {

ModelData::ModelData(const Scenario& scenario, const std::vector<int>& kinds,
                     const std::vector<int>& kind0_capacities,
                     const std::vector<int>& second_capacities, bool same,
                     const FleetSorties* fleet)
    : sc(&scenario),
      n(scenario.nb_tasks()),
      m(scenario.nb_machines()),
      nodes(scenario.nb_nodes()),
      same_legs(same),
      task_kind(kinds),
      kind0_capacity(kind0_capacities),
      second_capacity(second_capacities),
      sorties(fleet) {}

namespace {

// Per-machine tables may still be equal, but for the legs into the end
// nodes, which the model reads from their own machine's (ModelData::leg).
bool equal_tables(const Scenario& sc) {
  const NodeNumbering nodes{sc.nb_tasks(), sc.nb_machines()};
  // Each table is compared with machine 0's, so with one machine the loop does not run and the
  // answer is true.
  for (int k = 1; k < sc.nb_machines(); ++k)
    for (int i = 0; i < sc.nb_nodes(); ++i)
      for (int j = 0; j < nodes.end(0); ++j)
        if (sc.leg(k, i, j) != sc.leg(0, i, j)) return false;
  return true;
}

}  // namespace

std::shared_ptr<const ModelData> ModelData::make(const std::vector<int>& task_kind,
                                                 const std::vector<int>& kind0_capacity,
                                                 const std::vector<int>& second_capacity,
                                                 const CostMatrices& cost_matrices,
                                                 const FleetSorties* fleet) {
  const Scenario& sc = cost_matrices.scenario();
  const NodeNumbering given{static_cast<int>(task_kind.size()),
                            static_cast<int>(kind0_capacity.size())};
  // With the machine counts equal, comparing the node totals also catches a wrong number of tasks.
  if (given.nb_machines == 0 || second_capacity.size() != kind0_capacity.size() ||
      cost_matrices.nb_machines() != given.nb_machines || cost_matrices.nb_nodes() != given.size())
    index_out_of_bounds();
  const bool same = cost_matrices.shared() || equal_tables(sc);
  // A fleet without any endurance is no fleet: the model is then exactly
  // the one of single flights.
  bool any = false;
  if (fleet != nullptr && !fleet->empty()) {
    // The size is checked before of(k) is asked for every machine below.
    if (static_cast<int>(fleet->machines.size()) != given.nb_machines) index_out_of_bounds();
    for (int k = 0; k < given.nb_machines; ++k) any = any || fleet->of(k) != nullptr;
  }
  return std::make_shared<const ModelData>(sc, task_kind, kind0_capacity, second_capacity, same,
                                           any ? fleet : nullptr);
}

}  // namespace uav
