#pragma once
// Checks shared by the readers of mission files.

#include <cstdint>
#include <string>

namespace uav {

// Fails with InputError (file, place, "Out_of_memory ...") before anything is
// allocated when a scenario of these sizes with nb_tables leg tables could not
// be held in memory, as generated scenarios do.
void check_mission_size(const std::string& file, const std::string& place, long long nb_tasks,
                        long long nb_machines, long long nb_tables);

// The largest mission or TSPLIB file read: 1 GiB, far above any table that
// memory could hold for planning, and a bound on what a device such as
// /dev/zero or an endless pipe can make the reader take.
inline constexpr std::uint64_t kMaxMissionBytes = std::uint64_t{1} << 30;

// The content of a mission file, without a UTF-8 byte order mark. Fails with
// InputError naming the file for a directory, a file that cannot be read, one
// larger than max_bytes (checked before reading when the size is known) or
// one holding a NUL byte.
std::string read_mission_text(const std::string& path, std::uint64_t max_bytes);

// The longest leg a scenario may hold: every leg is a whole number of
// seconds within the range of int (a route's duration, a sum of legs, is
// 64-bit and holds any number of them).
long long max_leg_seconds();

// The limit, for messages: "a leg may last at most 2147483647".
std::string max_leg_reason();

// True when text is a state of the random generator as Rng::state() writes it.
bool valid_random_state(const std::string& text);

// True when the first line that is not blank is a TSPLIB keyword line.
bool looks_like_tsplib(const std::string& text);

}  // namespace uav
