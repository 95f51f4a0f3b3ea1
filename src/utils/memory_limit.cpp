/*
 * Works out how many bytes this process can still take, from the system's available memory, its
 * control groups' limits and its address space limit. read_memory_limits fills one optional per
 * source, and usable_memory takes the smallest one present. The parsing helpers hand an absent
 * file, a missing field or an unreadable number on as nullopt, so a source that cannot be read
 * sets no bound instead of failing. A use figure that is absent counts as zero instead. Nothing is
 * cached: each call reads the system's files afresh.
 */
#include "utils/memory_limit.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

namespace uav {

namespace {

// Reads through the stream buffer to its end instead of asking for the file's size, which /proc
// reports as 0.
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A whole number at the start of text, after blanks.
std::optional<std::uint64_t> number_at(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  const char* first = text.data() + start;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  // from_chars stops at the first character that is not a digit, so "123456 kB" gives 123456,
  // while "max" or a number beyond 64 bits gives nullopt.
  if (error != std::errc() || end == first) return std::nullopt;
  return value;
}

// The "kB" value of a "Name:" line of a /proc file, in bytes.
std::optional<std::uint64_t> kilobytes_field(std::string_view text, std::string_view name) {
  std::size_t at = 0;
  while (at < text.size()) {
    // Without a newline after the last line, find gives npos, which min cuts to the text's size;
    // at then passes the size and the loop ends.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    if (line.substr(0, name.size()) == name) {
      const auto kb = number_at(line.substr(name.size()));
      // Refuses a value whose product with 1024 would wrap round to a small, wrong figure.
      if (!kb || *kb > std::numeric_limits<std::uint64_t>::max() / 1024) return std::nullopt;
      return *kb * 1024;
    }
    at = end + 1;
  }
  return std::nullopt;
}

std::uint64_t less(std::uint64_t limit, std::optional<std::uint64_t> used) {
  const std::uint64_t u = used.value_or(0);
  // Stops at 0 when use has passed the limit, as the unsigned difference would wrap to a huge
  // number.
  return limit > u ? limit - u : 0;
}

void keep_smaller(std::optional<std::uint64_t>& kept, std::uint64_t value) {
  if (!kept || value < *kept) kept = value;
}

// The tightest limit of the control groups of this process, from its own
// group up to the root, less what its own group uses.
std::optional<std::uint64_t> read_cgroup_limit() {
  const auto groups = read_file("/proc/self/cgroup");
  if (!groups) return std::nullopt;
  std::optional<std::uint64_t> limit;
  std::istringstream lines(*groups);
  for (std::string line; std::getline(lines, line);) {
    // "0::/path" (v2) or "N:memory:/path" (v1, possibly with other controllers).
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    std::string root;
    std::string max_file;
    std::string used_file;
    if (line.substr(0, first) == "0" && controllers.empty()) {
      root = "/sys/fs/cgroup";
      max_file = "memory.max";
      used_file = "memory.current";
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      // The commas added at both ends make the test match whole names only: "cpu,memory" is
      // searched as ",cpu,memory,".
      root = "/sys/fs/cgroup/memory";
      max_file = "memory.limit_in_bytes";
      used_file = "memory.usage_in_bytes";
    } else {
      continue;
    }
    // The file of that name in the group at path (path walks up below).
    auto group_file = [&](const std::string& name) {
      std::string file = root;
      file += path;
      file += '/';
      file += name;
      return read_file(file);
    };
    const auto own_use = group_file(used_file);
    // Read before the walk, which shortens path and so changes the group that group_file looks in.
    const std::optional<std::uint64_t> used = own_use ? number_at(*own_use) : std::nullopt;
    for (;;) {
      const auto text = group_file(max_file);
      if (text) {
        if (const auto max = cgroup_limit(*text)) keep_smaller(limit, less(*max, used));
      }
      if (path.empty() || path == "/") break;
      // "/a/b" becomes "/a", then the empty path, whose pass reads the file directly under root
      // before the loop breaks.
      const std::size_t slash = path.find_last_of('/');
      path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
      if (path == "/") path.clear();
    }
  }
  return limit;
}

}  // namespace

std::uint64_t usable_memory(const MemoryLimits& limits) noexcept {
  std::uint64_t usable = std::numeric_limits<std::uint64_t>::max();
  for (const auto& limit : {limits.available, limits.cgroup, limits.address_space}) {
    if (limit) usable = std::min(usable, *limit);
  }
  return usable;
}

std::optional<std::uint64_t> mem_available(std::string_view meminfo) {
  return kilobytes_field(meminfo, "MemAvailable:");
}

std::optional<std::uint64_t> address_space_in_use(std::string_view status) {
  return kilobytes_field(status, "VmSize:");
}

std::optional<std::uint64_t> cgroup_limit(std::string_view text) {
  const auto value = number_at(text);
  // v1 writes "no limit" as the largest multiple of the page size.
  if (!value || *value >= (std::uint64_t{1} << 62)) return std::nullopt;
  return value;
}

MemoryLimits read_memory_limits() {
  MemoryLimits limits;
  if (const auto meminfo = read_file("/proc/meminfo")) limits.available = mem_available(*meminfo);
  limits.cgroup = read_cgroup_limit();
  rlimit as{};
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
    const auto status = read_file("/proc/self/status");
    // If the status file cannot be read, the whole limit counts as still free.
    limits.address_space = less(static_cast<std::uint64_t>(as.rlim_cur),
                                status ? address_space_in_use(*status) : std::nullopt);
  }
  return limits;
}

std::uint64_t usable_memory_bytes() {
  return usable_memory(read_memory_limits());
}

}  // namespace uav
