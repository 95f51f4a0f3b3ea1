#include "scenario/scenario.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "utils/failure.hpp"

namespace uav {

double distance(Point p, Point q) noexcept {
  const double dx = 4.0 * p.x - 4.0 * q.x;
  const double dy = 4.0 * p.y - 4.0 * q.y;
  return std::sqrt(dx * dx + dy * dy);
}

double ground_speed(double bearing, double wind_direction, double wind_speed,
                    double airspeed) noexcept {
  const double a = bearing - wind_direction;
  const double s = std::sin(a);
  return wind_speed * std::cos(a) +
         std::sqrt(airspeed * airspeed + (wind_speed * wind_speed) * (s * s));
}

int leg_duration(Point p, Point q, double wind_direction, double wind_speed) noexcept {
  const double bearing = std::atan2(q.y - p.y, q.x - p.x);
  const double gs = ground_speed(bearing, wind_direction, wind_speed, kAirspeed);
  const double d = distance(p, q);
  return kServiceTime + static_cast<int>(std::trunc(d / gs));
}

int int_of_string(std::string_view text) {
  const auto fail = [] { throw GeneralFailure("int_of_string"); };
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  int base = 10;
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
    if (value > limit) fail();
  }
  return static_cast<int>(negative ? -value : value);
}

std::uint64_t physical_memory_bytes() noexcept {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

void check_scenario_size(long long nb_tasks, long long nb_machines, std::uint64_t physical_bytes) {
  constexpr long long kIntMax = std::numeric_limits<int>::max();
  if (nb_tasks < 0 || nb_machines < 0) throw InvalidArgument("Array.make");
  if (nb_tasks > kIntMax || nb_machines > kIntMax) throw InvalidArgument("Array.make");
  const long long nodes = nb_tasks + 2 * nb_machines;  // < 2^33: no overflow in 64 bits
  if (nodes > kIntMax) throw InvalidArgument("Array.make");
  // Without machines there is no table at all. nodes < 2^31, so the cell
  // count fits in 64 bits.
  const std::uint64_t cells =
      nb_machines > 0 ? static_cast<std::uint64_t>(nodes) * static_cast<std::uint64_t>(nodes) : 0;
  if (cells > static_cast<std::uint64_t>(std::vector<int>().max_size()))
    throw InvalidArgument("Array.make");
  // cells <= max_size keeps every term below 2^62: the sum cannot overflow.
  const std::uint64_t bytes = cells * sizeof(int) +
                              static_cast<std::uint64_t>(nodes) * sizeof(Point) +
                              static_cast<std::uint64_t>(nb_tasks + 3 * nb_machines) * sizeof(int);
  if (bytes > physical_bytes) throw OutOfMemory();
}

void check_scenario_size(long long nb_tasks, long long nb_machines) {
  check_scenario_size(nb_tasks, nb_machines, physical_memory_bytes());
}

void Scenario::init_tables(int nb_tasks, int nb_machines) {
  check_scenario_size(nb_tasks, nb_machines);
  nb_tasks_ = nb_tasks;
  nb_machines_ = nb_machines;
  nb_nodes_ = nb_tasks + 2 * nb_machines;
  const auto m = static_cast<std::size_t>(nb_machines);
  second_capacity_.assign(m, 1);
  kind0_capacity_.assign(m, 1);
  machine_limit_.assign(m, kMachineLimit);
  task_kind_.resize(static_cast<std::size_t>(nb_tasks));
  for (int t = 0; t < nb_tasks; ++t)
    task_kind_[static_cast<std::size_t>(t)] = t < nb_machines ? 0 : 2;
}

void Scenario::build_matrix() {
  const int n = nb_nodes_;
  const int first_end = nb_tasks_ + nb_machines_;
  // With no machine there is no matrix at all.
  if (nb_machines_ == 0) return;
  table_.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    int* out = table_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(n);
    const Point p = positions_[static_cast<std::size_t>(i)];
    for (int j = 0; j < n; ++j) {
      if (i >= first_end && j == i - nb_machines_) {
        out[j] = 0;  // an end node back to its own start node
        continue;
      }
      out[j] =
          leg_duration(p, positions_[static_cast<std::size_t>(j)], wind_direction_, wind_speed_);
    }
  }
}

Scenario Scenario::from_command_line(int argc, const char* const* argv, Rng& rng) {
  if (argc < 2) index_out_of_bounds();
  const int nb_tasks = int_of_string(argv[1]);
  if (argc < 3) index_out_of_bounds();
  const int nb_machines = int_of_string(argv[2]);
  return generate(nb_tasks, nb_machines, rng);
}

Scenario Scenario::generate(int nb_tasks, int nb_machines, Rng& rng) {
  Scenario s;
  s.init_tables(nb_tasks, nb_machines);
  const auto n = static_cast<std::size_t>(s.nb_nodes_);
  s.positions_.resize(n);
  const int drawn = nb_tasks + nb_machines;
  const double sx = static_cast<double>(kSizeX);
  const double sy = static_cast<double>(kSizeY);
  for (int i = 0; i < drawn; ++i) {
    const double u1 = rng.unit();
    const double u2 = rng.unit();
    s.positions_[static_cast<std::size_t>(i)] = Point{sx / 2.0 - sx * u2, sy / 2.0 - sy * u1};
  }
  s.wind_direction_ = 360.0 * rng.unit();
  s.wind_speed_ = 5.0 * static_cast<double>(rng.int_below(4));
  s.build_matrix();
  return s;
}

Scenario Scenario::from_positions(int nb_tasks, int nb_machines, std::vector<Point> positions,
                                  double wind_direction, double wind_speed) {
  Scenario s;
  s.init_tables(nb_tasks, nb_machines);
  if (positions.size() != static_cast<std::size_t>(s.nb_nodes_))
    throw InvalidArgument("index out of bounds");
  s.positions_ = std::move(positions);
  s.wind_direction_ = wind_direction;
  s.wind_speed_ = wind_speed;
  s.build_matrix();
  return s;
}

Scenario Scenario::from_matrix(int nb_tasks, int nb_machines, std::vector<int> matrix,
                               std::vector<Point> positions) {
  Scenario s;
  s.init_tables(nb_tasks, nb_machines);
  const auto n = static_cast<std::size_t>(s.nb_nodes_);
  if (matrix.size() != n * n) throw InvalidArgument("index out of bounds");
  if (positions.empty()) positions.assign(n, Point{});
  if (positions.size() != n) throw InvalidArgument("index out of bounds");
  s.positions_ = std::move(positions);
  s.table_ = nb_machines > 0 ? std::move(matrix) : std::vector<int>{};
  return s;
}

int Scenario::cost_matrices(int k, int i, int j) const {
  if (k < 0 || k >= nb_machines_ || i < 0 || i >= nb_nodes_ || j < 0 || j >= nb_nodes_)
    index_out_of_bounds();
  return leg(i, j);
}

}  // namespace uav
