/*
 * Tests how the memory a process may use is worked out: parsing the system's text files, choosing
 * the smallest known limit, and seeing a real address space limit set in a child process.
 */
#include "utils/memory_limit.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

namespace uav {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

TEST(MemoryLimit, TheSmallestLimitCounts) {
  struct Case {
    MemoryLimits limits;
    std::uint64_t usable;
  };
  // An absent limit is skipped, while a present 0 counts and wins; with none at all the result is
  // the largest 64-bit value.
  const Case cases[] = {
      {{}, kNone},
      {{3000 * kMiB, std::nullopt, std::nullopt}, 3000 * kMiB},
      {{3000 * kMiB, 512 * kMiB, std::nullopt}, 512 * kMiB},
      {{3000 * kMiB, 512 * kMiB, 100 * kMiB}, 100 * kMiB},
      {{std::nullopt, std::nullopt, 0}, 0},
      {{std::nullopt, 2 * kMiB, 7 * kMiB}, 2 * kMiB},
  };
  for (const Case& c : cases) EXPECT_EQ(usable_memory(c.limits), c.usable);
}

TEST(MemoryLimit, ReadsTheSystemsFiles) {
  const char* meminfo =
      "MemTotal:       24000000 kB\n"
      "MemFree:         1000000 kB\n"
      "MemAvailable:    2000000 kB\n"
      "Buffers:            1000 kB\n";
  EXPECT_EQ(mem_available(meminfo), 2000000ULL * 1024);
  EXPECT_EQ(mem_available("MemTotal: 5 kB\n"), std::nullopt);
  EXPECT_EQ(mem_available("MemAvailable: lots\n"), std::nullopt);
  // VmPeak comes first with another figure, so the field must be picked by name: 2048 kB is
  // 2097152 bytes.
  EXPECT_EQ(address_space_in_use("Name:\tx\nVmPeak:\t  9 kB\nVmSize:\t   2048 kB\n"),
            2048ULL * 1024);
  // memory.max of cgroup v2 and memory.limit_in_bytes of v1.
  EXPECT_EQ(cgroup_limit("max\n"), std::nullopt);
  EXPECT_EQ(cgroup_limit("1073741824\n"), 1073741824ULL);
  // This is 2^63 - 4096, a figure so large that it is taken as no limit.
  EXPECT_EQ(cgroup_limit("9223372036854771712\n"), std::nullopt);
  EXPECT_EQ(cgroup_limit(""), std::nullopt);
}

// Under an address space limit, the limit (less what is already mapped) is
// what the process may get.
TEST(MemoryLimit, AnAddressSpaceLimitIsSeen) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps more than any such limit";
#endif
  // The limit would last for the rest of the process, so it is set in a child, whose exit codes 3
  // to 6 tell which step failed.
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{1024 * kMiB, 1024 * kMiB};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    const MemoryLimits read = read_memory_limits();
    if (!read.address_space) _exit(4);
    // What is already mapped comes off the 1024 MiB, so the figure must be below that, yet at
    // least half must remain.
    if (*read.address_space >= 1024 * kMiB || *read.address_space < 512 * kMiB) _exit(5);
    if (usable_memory_bytes() > 1024 * kMiB) _exit(6);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Without a limit there is still the available memory.
  EXPECT_TRUE(read_memory_limits().available.has_value());
}

}  // namespace
}  // namespace uav
