#include "cpdriver/model_size.hpp"

#include <limits>

#include "utils/failure.hpp"

namespace uav {

namespace {

constexpr std::uint64_t kSharedBytesPerCell = 4;   // the node's leg row
constexpr std::uint64_t kMachineBytesPerCell = 4;  // its leg table, per machine
constexpr std::uint64_t kCopyBytesPerCell =
    std::uint64_t{4} * 16;            // four element views or index-value pairs
constexpr std::uint64_t kCopies = 2;  // the root and the search's first copy

}  // namespace

std::uint64_t model_bytes(long long nb_nodes, long long nb_machines) noexcept {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  if (nb_nodes <= 0 || nb_machines <= 0) return 0;
  const auto n = static_cast<std::uint64_t>(nb_nodes);
  const auto m = static_cast<std::uint64_t>(nb_machines);
  const std::uint64_t per_cell =
      kSharedBytesPerCell + kMachineBytesPerCell * m + kCopyBytesPerCell * kCopies;
  if (m > kMax / 8 || n > kMax / n || n * n > kMax / per_cell) return kMax;
  return n * n * per_cell;
}

void check_model_size(long long nb_nodes, long long nb_machines, std::uint64_t usable) {
  if (model_bytes(nb_nodes, nb_machines) > usable) throw OutOfMemory();
}

}  // namespace uav
