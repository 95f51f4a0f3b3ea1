#pragma once
// What every space of one search of the constraint model reads: the
// scenario's legs and numbering, the task kinds and the capacities.

#include <memory>
#include <vector>

#include "cpmodel/solve.hpp"
#include "scenario/node_numbering.hpp"
#include "scenario/scenario.hpp"
#include "sorties/sortie_data.hpp"

namespace uav {

// Read-only, shared by every space of a search. It refers to the caller's
// scenario and arrays (the scenario's own in every program) without copying
// them: they outlive the search.
struct ModelData {
  ModelData(const Scenario& scenario, const std::vector<int>& kinds,
            const std::vector<int>& kind0_capacities, const std::vector<int>& second_capacities,
            bool same, const FleetSorties* fleet = nullptr);

  const Scenario* sc;
  int n;           // tasks
  int m;           // machines
  int nodes;       // all of them
  bool same_legs;  // every machine flies the same table
  const std::vector<int>& task_kind;
  const std::vector<int>& kind0_capacity;
  const std::vector<int>& second_capacity;
  // The machines' endurances (the caller's, outliving the search), or null
  // when no machine has one.
  const FleetSorties* sorties;

  // Machine k's sorties, or null when it flies one flight.
  const MachineSorties* sorties_of(int k) const noexcept {
    return sorties != nullptr ? sorties->of(k) : nullptr;
  }

  // Machine k's leg from node i to node j. Only machine k' flies into its
  // end node (the machine variables see to it), and the other machines'
  // tables need not hold those legs (a mission's hold 0 there): the leg into
  // an end node is always its own machine's, so that no bound takes another
  // machine's for it.
  int leg(int k, int i, int j) const noexcept {
    const NodeNumbering nodes = numbering();
    return sc->leg(nodes.is_end(j) ? nodes.machine_of(j) : k, i, j);
  }
  // The scenario's numbering, read without going through the scenario.
  NodeNumbering numbering() const noexcept { return {n, m}; }
  int start_node(int k) const noexcept { return numbering().start(k); }
  int end_node(int k) const noexcept { return numbering().end(k); }

  // Checks the sizes: Invalid_argument("index out of bounds") when they
  // disagree or there is no machine.
  static std::shared_ptr<const ModelData> make(const std::vector<int>& task_kind,
                                               const std::vector<int>& kind0_capacity,
                                               const std::vector<int>& second_capacity,
                                               const CostMatrices& cost_matrices,
                                               const FleetSorties* fleet = nullptr);
};

}  // namespace uav
