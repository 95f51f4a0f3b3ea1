#pragma once
// The scenario: tasks and machines on a 600 x 600 area under a constant wind,
// and the integer leg durations between every pair of nodes, numbered as
// node_numbering.hpp says (a generated scenario's end nodes are all at (0, 0)).
//
// A Scenario is built once, from a checked ScenarioData, and read-only
// afterwards; every subsystem takes it by const reference. The leg tables are
// one flat array of N x N tables: one shared by every machine (the generated
// scenarios), or one per group of machines that fly alike, up to one per
// machine. Machine k's table starts at offset k, so all cost the same to read.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "scenario/node_numbering.hpp"
#include "scenario/scenario_data.hpp"
#include "utils/rng.hpp"

namespace uav {

inline constexpr int kSizeX = 600;
inline constexpr int kSizeY = 600;
inline constexpr int kMachineLimit = 50;

// Converts a command-line number: optional '-', decimal digits or a
// 0x/0o/0b prefix (either case) with digits of that base, '_' ignored after
// the first digit, within the range of int. Anything else fails with
// Failure("int_of_string").
int int_of_string(std::string_view text);

class Scenario {
 public:
  // Checks data and builds the scenario; fails with Invalid_argument and a
  // message naming the field and the reason for inconsistent data, with
  // Invalid_argument("Array.make") or Out_of_memory for sizes that cannot be
  // held. Missing kinds, capacities and limits take the generated scenarios'
  // defaults (tasks below nb_machines of kind 0, the others of kind 2;
  // capacities 1; limit kMachineLimit).
  static Scenario from_data(ScenarioData data);

  // Reads the numbers of tasks and machines from argv[1] and argv[2] (further
  // arguments are ignored) and draws the scenario.
  static Scenario from_command_line(int argc, const char* const* argv, Rng& rng);

  // Draws positions and wind from rng, in the fixed order, and builds the
  // table by the generated scenarios' formula (generator.hpp).
  static Scenario generate(int nb_tasks, int nb_machines, Rng& rng);

  // Given positions (one per node) and wind: no draws; legs by the generated
  // scenarios' formula.
  static Scenario from_positions(int nb_tasks, int nb_machines, std::vector<Point> positions,
                                 double wind_direction, double wind_speed);

  // A hand-made table of N x N leg durations (row-major) shared by all
  // machines. Positions default to all (0, 0); wind to none.
  static Scenario from_matrix(int nb_tasks, int nb_machines, std::vector<int> matrix,
                              std::vector<Point> positions = {});

  int nb_tasks() const noexcept { return numbering_.nb_tasks; }
  int nb_machines() const noexcept { return numbering_.nb_machines; }
  int nb_nodes() const noexcept { return nb_nodes_; }
  const NodeNumbering& numbering() const noexcept { return numbering_; }
  int size_x() const noexcept { return kSizeX; }
  int size_y() const noexcept { return kSizeY; }
  const std::vector<Point>& positions() const noexcept { return positions_; }
  double wind_direction() const noexcept { return wind_direction_; }
  double wind_speed() const noexcept { return wind_speed_; }
  const std::vector<int>& second_capacity() const noexcept { return second_capacity_; }
  const std::vector<int>& kind0_capacity() const noexcept { return kind0_capacity_; }
  const std::vector<int>& machine_limit() const noexcept { return machine_limit_; }
  const std::vector<int>& task_kind() const noexcept { return task_kind_; }

  int start_node(int machine) const noexcept { return numbering_.start(machine); }
  int end_node(int machine) const noexcept { return numbering_.end(machine); }
  bool is_kind0(int task) const noexcept { return task_kind_[static_cast<std::size_t>(task)] == 0; }

  // Machine k's leg from node i to node j; fails with "index out of bounds"
  // outside 0 <= k < nb_machines, 0 <= i, j < N.
  int cost_matrices(int k, int i, int j) const;

  // The same without checks, for inner loops whose indices are known good.
  int leg(int k, int i, int j) const noexcept {
    assert(i >= 0 && i < nb_nodes_ && j >= 0 && j < nb_nodes_);
    return row(k, i)[j];
  }
  // Row i of machine k's table (N entries).
  const int* row(int k, int i) const noexcept {
    assert(k >= 0 && k < nb_machines() && i >= 0 && i < nb_nodes_);
    return table_.data() + offset_[static_cast<std::size_t>(k)] +
           static_cast<std::size_t>(i) * static_cast<std::size_t>(nb_nodes_);
  }
  // Machine k's whole N x N table, row-major.
  std::span<const int> table(int k) const noexcept {
    assert(k >= 0 && k < nb_machines());
    const std::size_t n = static_cast<std::size_t>(nb_nodes_);
    return {table_.data() + offset_[static_cast<std::size_t>(k)], n * n};
  }
  // Every distinct table, one after the other (empty without machines).
  std::span<const int> tables() const noexcept { return table_; }
  // True when every machine reads the same table.
  bool shared_table() const noexcept { return representatives_.size() == 1; }
  // How many distinct tables there are: 0 without machines, 1 when shared.
  int nb_tables() const noexcept { return static_cast<int>(representatives_.size()); }
  // One machine per distinct table (the first that flies it), in table
  // order: what a loop over the distinct tables passes to row() and leg().
  const std::vector<int>& table_representatives() const noexcept { return representatives_; }

 private:
  Scenario() = default;
  void build_matrix();

  NodeNumbering numbering_;
  int nb_nodes_ = 0;  // numbering_.size(), read by every leg
  std::vector<Point> positions_;
  double wind_direction_ = 0.0;
  double wind_speed_ = 0.0;
  std::vector<int> second_capacity_;
  std::vector<int> kind0_capacity_;
  std::vector<int> machine_limit_;
  std::vector<int> task_kind_;
  std::vector<int> table_;
  std::vector<std::size_t> offset_;   // per machine: where its table starts in table_
  std::vector<int> representatives_;  // per distinct table: the first machine flying it
};

// Fails before any allocation when a scenario of these sizes cannot be made:
// Invalid_argument("Array.make") for negative sizes or sizes whose node count
// or table overflow, Out_of_memory when the scenario's arrays (the table is
// the bulk of them; there is none without machines) exceed the memory this
// process may get (usable_memory_bytes: available memory, control group and
// address space limits).
void check_scenario_size(long long nb_tasks, long long nb_machines);
// The same against a given amount of memory, in bytes.
void check_scenario_size(long long nb_tasks, long long nb_machines, std::uint64_t physical_bytes);
// The same for a scenario holding nb_tables N x N tables (1 when every
// machine shares one, nb_machines when each has its own).
void check_scenario_size(long long nb_tasks, long long nb_machines, std::uint64_t physical_bytes,
                         long long nb_tables);
// The machine's physical memory in bytes (the largest value if unknown).
std::uint64_t physical_memory_bytes() noexcept;

}  // namespace uav
