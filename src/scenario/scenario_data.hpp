#pragma once
// What a scenario is made of, as plain data: what the generator draws, what a
// hand-made test fixture gives, what a mission or TSPLIB file describes.
// Scenario::from_data checks it once and builds the immutable Scenario that
// every solver reads. Nodes are numbered as node_numbering.hpp says.

#include <vector>

namespace uav {

struct Point {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Task kinds: a kind-0 ("restricted") task counts against its machine's
// kind0_capacity, a kind-1 task against second_capacity, a kind-2 task is free.
inline constexpr int kRestrictedKind = 0;
inline constexpr int kSecondKind = 1;
inline constexpr int kFreeKind = 2;

struct ScenarioData {
  int nb_tasks = 0;
  int nb_machines = 0;
  // One per node, for drawing, and for the wind formula of the generated
  // scenarios when `legs` is empty. May be empty when `legs` is given.
  std::vector<Point> positions;
  // The wind as the generated scenarios draw it (direction used as radians,
  // unconverted); for drawing only when `legs` is given.
  double wind_direction = 0.0;
  double wind_speed = 0.0;
  std::vector<int> task_kind;        // one per task
  std::vector<int> kind0_capacity;   // one per machine
  std::vector<int> second_capacity;  // one per machine
  std::vector<int> machine_limit;    // one per machine
  // Integer leg durations (service time included), each table N x N
  // row-major. Empty: computed from positions and wind by the generated
  // scenarios' formula. One table: shared by every machine. nb_machines
  // tables: machine k flies table k, unless machine_table says otherwise.
  std::vector<std::vector<int>> legs;
  // Which of `legs` each machine flies (one per machine), so that machines
  // that fly alike share one table. Empty: the single table, or table k for
  // machine k. Every table must be flown by some machine.
  std::vector<int> machine_table;
};

}  // namespace uav
