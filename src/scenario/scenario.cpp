/*
 * Reads sizes from text, checks that a scenario of those sizes can be held, and turns a
 * ScenarioData into a finished Scenario. The factories here end in from_data, which checks the
 * table choice and the sizes before it fills in defaults and validates the remaining fields. It
 * then either has the one shared table computed or lays the given tables end to end in table_,
 * with one offset per machine. Inconsistent input ends in an exception, so a caller does not
 * receive a partly built Scenario.
 */
#include "scenario/scenario.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "utils/failure.hpp"
#include "utils/memory_limit.hpp"

namespace uav {

// Works in three steps: sign, base prefix, digits. "-0x1F" sets negative, switches to base 16 and
// accumulates 1 * 16 + 15 = 31, giving -31.
int int_of_string(std::string_view text) {
  const auto fail = [] { throw GeneralFailure("int_of_string"); };
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  int base = 10;
  // A prefix needs two characters, so a lone "0" stays decimal. "0x" with nothing after it is
  // consumed as a prefix and then fails for want of a digit.
  if (i + 1 < text.size() && text[i] == '0') {
    switch (text[i + 1]) {
      case 'x':
      case 'X':
        base = 16;
        i += 2;
        break;
      case 'o':
      case 'O':
        base = 8;
        i += 2;
        break;
      case 'b':
      case 'B':
        base = 2;
        i += 2;
        break;
      default:
        break;
    }
  }
  // Letters are decoded as hexadecimal whatever the base, and the final comparison rejects those
  // too large for it: 'a' in base 10 and '8' in base 8 both give -1.
  const auto digit = [base](char c) -> int {
    int d = -1;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    return d < base ? d : -1;
  };
  // Requiring a real digit here rejects "", "-", "_1" and "0x_1", and lets the loop below skip
  // underscores freely.
  if (i >= text.size() || digit(text[i]) < 0) fail();
  // Accumulate the magnitude in 64 bits; it is checked against int's range.
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<int>::min())
                                      : static_cast<std::int64_t>(std::numeric_limits<int>::max());
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '_') continue;  // the first digit is already known here
    const int d = digit(text[i]);
    if (d < 0) fail();
    value = value * base + d;
    // Checking after every digit keeps value at or below 2^31 before the next multiplication, so
    // even base 16 stays far from the 64-bit limit. "-2147483648" passes because the negative
    // limit is one larger; "2147483648" fails.
    if (value > limit) fail();
  }
  // The negation is done in 64 bits, since a magnitude of 2^31 does not fit in an int.
  return static_cast<int>(negative ? -value : value);
}

std::uint64_t physical_memory_bytes() noexcept {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  // sysconf returns -1 for a value it cannot determine. A size check against the largest value
  // then never reports a lack of memory.
  if (pages <= 0 || page_size <= 0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

// Works by arithmetic alone, each test bounding the numbers the next one multiplies, so their
// order matters. For 10 tasks and 2 machines sharing a table there are 14 nodes and 196 cells, 784
// bytes of table with 4-byte ints, plus the positions and the small arrays.
void check_scenario_size(long long nb_tasks, long long nb_machines, std::uint64_t physical_bytes,
                         long long nb_tables) {
  constexpr long long kIntMax = std::numeric_limits<int>::max();
  if (nb_tasks < 0 || nb_machines < 0) throw InvalidArgument("Array.make");
  if (nb_tasks > kIntMax || nb_machines > kIntMax) throw InvalidArgument("Array.make");
  const long long nodes = nb_tasks + 2 * nb_machines;  // < 2^33: no overflow in 64 bits
  if (nodes > kIntMax) throw InvalidArgument("Array.make");
  // Without machines there is no table at all. nodes < 2^31, so the cell
  // count of one table fits in 64 bits.
  const std::uint64_t cells =
      nb_machines > 0 ? static_cast<std::uint64_t>(nodes) * static_cast<std::uint64_t>(nodes) : 0;
  // All tables end up in the single vector table_, so their cells together, not only those of one
  // table, must stay within its max_size.
  const auto max_cells = static_cast<std::uint64_t>(std::vector<int>().max_size());
  if (cells > max_cells) throw InvalidArgument("Array.make");
  const auto tables = static_cast<std::uint64_t>(nb_machines > 0 ? std::max(1LL, nb_tables) : 0);
  // Dividing the limit instead of multiplying cells by tables avoids an overflow in the test
  // itself. Without machines tables is 0, and the first condition keeps it from being a divisor.
  if (tables > 1 && cells > max_cells / tables) throw InvalidArgument("Array.make");
  // cells * tables <= max_size keeps every term below 2^62: the sum cannot overflow.
  const std::uint64_t bytes = cells * tables * sizeof(int) +
                              static_cast<std::uint64_t>(nodes) * sizeof(Point) +
                              static_cast<std::uint64_t>(nb_tasks + 3 * nb_machines) * sizeof(int);
  // The last term of the sum counts one int per task for its kind and three per machine for its
  // two capacities and its limit. A total exactly equal to the memory given still passes.
  if (bytes > physical_bytes) throw OutOfMemory();
}

void check_scenario_size(long long nb_tasks, long long nb_machines, std::uint64_t physical_bytes) {
  check_scenario_size(nb_tasks, nb_machines, physical_bytes, 1);
}

void check_scenario_size(long long nb_tasks, long long nb_machines) {
  check_scenario_size(nb_tasks, nb_machines, usable_memory_bytes(), 1);
}

namespace {

[[noreturn]] void bad_data(const std::string& what) {
  throw InvalidArgument("scenario: " + what);
}

// Zero is accepted: a machine may have no capacity, or a limit of 0.
void check_per_machine(const std::vector<int>& v, int nb_machines, const char* name) {
  if (v.size() != static_cast<std::size_t>(nb_machines))
    bad_data(std::string(name) + " has " + std::to_string(v.size()) + " entries for " +
             std::to_string(nb_machines) + " machines");
  for (int c : v)
    if (c < 0) bad_data(std::string(name) + " holds a negative value");
}

// Which table each machine flies: machine_table names every table, or
// there is one table, or one per machine.
void check_table_choice(const ScenarioData& data) {
  // Runs before the sizes are checked, so nb_machines may still be negative here; max(0, ...)
  // keeps it from becoming a huge unsigned number.
  const std::size_t nb_tables = data.legs.size();
  if (!data.machine_table.empty()) {
    if (data.machine_table.size() != static_cast<std::size_t>(std::max(0, data.nb_machines)))
      bad_data("machine_table has " + std::to_string(data.machine_table.size()) + " entries for " +
               std::to_string(data.nb_machines) + " machines");
    // Every table must have at least one machine, because table_representatives() promises a
    // machine for each table. An unflown one would keep the -1 that from_data starts with.
    std::vector<bool> flown(nb_tables, false);
    for (int t : data.machine_table) {
      if (t < 0 || static_cast<std::size_t>(t) >= nb_tables)
        bad_data("machine_table names table " + std::to_string(t) + " of " +
                 std::to_string(nb_tables));
      flown[static_cast<std::size_t>(t)] = true;
    }
    for (std::size_t t = 0; t < nb_tables; ++t)
      if (!flown[t]) bad_data("leg table " + std::to_string(t) + " is flown by no machine");
  } else if (nb_tables > 1 &&
             nb_tables != static_cast<std::size_t>(std::max(0, data.nb_machines))) {
    bad_data("legs holds " + std::to_string(nb_tables) + " tables for " +
             std::to_string(data.nb_machines) + " machines (expected 1 or one per machine)");
  }
}

// Task kinds, by default those of the generated scenarios.
void complete_kinds(ScenarioData& data) {
  // An empty vector stands for "not given". With 5 tasks and 2 machines the defaults are kinds 0,
  // 0, 2, 2, 2; with fewer tasks than machines every task is restricted.
  if (data.task_kind.empty()) {
    data.task_kind.resize(static_cast<std::size_t>(data.nb_tasks));
    for (int t = 0; t < data.nb_tasks; ++t)
      data.task_kind[static_cast<std::size_t>(t)] =
          t < data.nb_machines ? kRestrictedKind : kFreeKind;
  }
  if (data.task_kind.size() != static_cast<std::size_t>(data.nb_tasks))
    bad_data("task_kind has " + std::to_string(data.task_kind.size()) + " entries for " +
             std::to_string(data.nb_tasks) + " tasks");
  for (int k : data.task_kind)
    if (k != kRestrictedKind && k != kSecondKind && k != kFreeKind)
      bad_data("task kind " + std::to_string(k) + " is not 0, 1 or 2");
}

// Capacities and limits, by default those of the generated scenarios.
void complete_per_machine(ScenarioData& data) {
  const auto m = static_cast<std::size_t>(data.nb_machines);
  if (data.kind0_capacity.empty()) data.kind0_capacity.assign(m, 1);
  if (data.second_capacity.empty()) data.second_capacity.assign(m, 1);
  if (data.machine_limit.empty()) data.machine_limit.assign(m, kMachineLimit);
  check_per_machine(data.kind0_capacity, data.nb_machines, "kind0_capacity");
  check_per_machine(data.second_capacity, data.nb_machines, "second_capacity");
  check_per_machine(data.machine_limit, data.nb_machines, "machine_limit");
}

// Positions (all at (0, 0) when legs are given without them) and wind.
void complete_places(ScenarioData& data, std::size_t n) {
  // Positions may be left out only when legs are given, since the leg formula needs them;
  // otherwise an empty vector fails the size test below unless there are no nodes.
  if (data.positions.empty() && !data.legs.empty()) data.positions.assign(n, Point{});
  if (data.positions.size() != n)
    bad_data("positions has " + std::to_string(data.positions.size()) + " entries for " +
             std::to_string(n) + " nodes");
  // A NaN or an infinity would spread through the leg formula into a conversion to int, which is
  // undefined for such values.
  for (const Point& p : data.positions)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) bad_data("a position is not finite");
  if (!std::isfinite(data.wind_direction) || !std::isfinite(data.wind_speed))
    bad_data("the wind is not finite");
}

// The exact size matters because row() and leg() index the flat array with nothing but asserts, so
// a short table would shift every table after it.
void check_leg_tables(const std::vector<std::vector<int>>& legs, std::size_t n) {
  for (std::size_t k = 0; k < legs.size(); ++k)
    if (legs[k].size() != n * n)
      bad_data("leg table " + std::to_string(k) + " has " + std::to_string(legs[k].size()) +
               " entries for " + std::to_string(n) + " x " + std::to_string(n) + " nodes");
}

}  // namespace

Scenario Scenario::from_data(ScenarioData data) {
  const std::size_t nb_tables = data.legs.size();
  check_table_choice(data);
  // Comes before anything is allocated by size and before the counts are converted to size_t,
  // which negative counts would not survive. Without given legs it counts one table, the one
  // build_matrix makes.
  check_scenario_size(data.nb_tasks, data.nb_machines, usable_memory_bytes(),
                      static_cast<long long>(std::max<std::size_t>(1, nb_tables)));
  Scenario s;
  s.numbering_ = NodeNumbering{data.nb_tasks, data.nb_machines};
  s.nb_nodes_ = s.numbering_.size();
  const auto m = static_cast<std::size_t>(data.nb_machines);
  const auto n = static_cast<std::size_t>(s.nb_nodes_);
  // The three steps complete and check data in place, so they must run before its vectors are
  // moved into s.
  complete_kinds(data);
  complete_per_machine(data);
  complete_places(data, n);

  s.positions_ = std::move(data.positions);
  s.wind_direction_ = data.wind_direction;
  s.wind_speed_ = data.wind_speed;
  s.task_kind_ = std::move(data.task_kind);
  s.kind0_capacity_ = std::move(data.kind0_capacity);
  s.second_capacity_ = std::move(data.second_capacity);
  s.machine_limit_ = std::move(data.machine_limit);

  if (data.legs.empty()) {
    // build_matrix reads the numbering, node count, positions and wind from the members, so they
    // must all be set by now.
    s.build_matrix();
    return s;
  }
  check_leg_tables(data.legs, n);
  // Without machines there is no table at all.
  if (m == 0) return s;
  std::vector<int>& which = data.machine_table;
  if (which.empty()) {
    // Without an explicit choice, a single table serves every machine; otherwise
    // check_table_choice has made sure there is one per machine, and machine k takes table k.
    which.resize(m);
    for (std::size_t k = 0; k < m; ++k) which[k] = nb_tables == 1 ? 0 : static_cast<int>(k);
  }
  s.offset_.resize(m);
  // With 2 tasks and 3 machines, n is 8 and a table has 64 cells; which = {0, 1, 0} gives offsets
  // 0, 64, 0.
  for (std::size_t k = 0; k < m; ++k) s.offset_[k] = static_cast<std::size_t>(which[k]) * n * n;
  s.representatives_.assign(nb_tables, -1);
  // Going down from the last machine lets the lowest one write last: for which = {0, 1, 0}, table
  // 0 gets 2 and then 0, so the result is {0, 1}.
  for (std::size_t k = m; k-- > 0;)
    s.representatives_[static_cast<std::size_t>(which[k])] = static_cast<int>(k);
  if (nb_tables == 1) {
    // A single table is moved rather than copied, so a large matrix is not held twice.
    s.table_ = std::move(data.legs.front());
  } else {
    s.table_.reserve(n * n * nb_tables);
    for (std::vector<int>& t : data.legs) {
      s.table_.insert(s.table_.end(), t.begin(), t.end());
      // Swapping with an empty vector releases the table's memory at once, which clear() would not
      // do, so the input shrinks as the copying goes on.
      std::vector<int>().swap(t);
    }
  }
  return s;
}

Scenario Scenario::from_command_line(int argc, const char* const* argv, Rng& rng) {
  // Each argument is checked just before it is read, so a malformed first number is reported even
  // when the second is missing.
  if (argc < 2) index_out_of_bounds();
  const int nb_tasks = int_of_string(argv[1]);
  if (argc < 3) index_out_of_bounds();
  const int nb_machines = int_of_string(argv[2]);
  return generate(nb_tasks, nb_machines, rng);
}

Scenario Scenario::from_positions(int nb_tasks, int nb_machines, std::vector<Point> positions,
                                  double wind_direction, double wind_speed) {
  // Checked here as well as in from_data, because the size comparison below converts the counts to
  // size_t and needs them non-negative.
  check_scenario_size(nb_tasks, nb_machines);
  if (positions.size() !=
      static_cast<std::size_t>(nb_tasks) + 2 * static_cast<std::size_t>(nb_machines))
    throw InvalidArgument("index out of bounds");
  ScenarioData data;
  data.nb_tasks = nb_tasks;
  data.nb_machines = nb_machines;
  data.positions = std::move(positions);
  data.wind_direction = wind_direction;
  data.wind_speed = wind_speed;
  return from_data(std::move(data));
}

Scenario Scenario::from_matrix(int nb_tasks, int nb_machines, std::vector<int> matrix,
                               std::vector<Point> positions) {
  check_scenario_size(nb_tasks, nb_machines);
  const std::size_t n =
      static_cast<std::size_t>(nb_tasks) + 2 * static_cast<std::size_t>(nb_machines);
  // n comes from counts already checked, so n * n cannot wrap. The table is required at this size
  // even without machines, although from_data then drops it.
  if (matrix.size() != n * n) throw InvalidArgument("index out of bounds");
  if (!positions.empty() && positions.size() != n) throw InvalidArgument("index out of bounds");
  ScenarioData data;
  data.nb_tasks = nb_tasks;
  data.nb_machines = nb_machines;
  data.positions = std::move(positions);
  // One table and an empty machine_table make from_data give every machine offset 0.
  data.legs.push_back(std::move(matrix));
  return from_data(std::move(data));
}

// The range tests hold in release builds too, where the asserts behind leg() are compiled out.
int Scenario::cost_matrices(int k, int i, int j) const {
  if (k < 0 || k >= nb_machines() || i < 0 || i >= nb_nodes_ || j < 0 || j >= nb_nodes_)
    index_out_of_bounds();
  return leg(k, i, j);
}

}  // namespace uav
