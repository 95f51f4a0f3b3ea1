#pragma once
// How much memory this process may really get: the smallest of what the
// system has available, what its control group allows, and what its address
// space limit leaves. Large tables are checked against it before they are
// made, so that a run too large for the machine fails at once with
// Out_of_memory instead of being killed later.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace uav {

// Each limit in bytes, when there is one.
struct MemoryLimits {
  std::optional<std::uint64_t> available;      // MemAvailable of /proc/meminfo
  std::optional<std::uint64_t> cgroup;         // control group limit less its current use
  std::optional<std::uint64_t> address_space;  // RLIMIT_AS less the address space in use
};

// The smallest of the limits; the largest value when there is none.
std::uint64_t usable_memory(const MemoryLimits& limits) noexcept;

// The limits of this process, read from /proc, /sys/fs/cgroup and getrlimit.
MemoryLimits read_memory_limits();

// usable_memory(read_memory_limits()).
std::uint64_t usable_memory_bytes();

// Parsers of the system's files, for the reading above.
// "MemAvailable:   123456 kB" in the text of /proc/meminfo.
std::optional<std::uint64_t> mem_available(std::string_view meminfo);
// The limit of a control group file (memory.max of v2, memory.limit_in_bytes
// of v1): nothing for "max" or a value that means no limit.
std::optional<std::uint64_t> cgroup_limit(std::string_view text);
// "VmSize:   1234 kB" in the text of /proc/self/status.
std::optional<std::uint64_t> address_space_in_use(std::string_view status);

}  // namespace uav
