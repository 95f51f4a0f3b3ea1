/*
 * Turns a path into a Mission. The file is read whole into bounded text, its first non-blank
 * character decides between the JSON and the TSPLIB parser, and the options are checked against
 * that kind before the parser runs. Beside this stand small helpers for the parsers: the memory
 * check, the leg limit and the test of a saved random state. Faults found here leave as
 * InputError.
 */
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "mission/mission.hpp"
#include "mission/mission_internal.hpp"
#include "scenario/scenario.hpp"
#include "utils/failure.hpp"
#include "utils/rng.hpp"

namespace uav {

void check_mission_size(const std::string& file, const std::string& place, long long nb_tasks,
                        long long nb_machines, long long nb_tables) {
  // The size check throws a Failure that knows nothing of the file; it is rethrown with the file,
  // the place and the sizes.
  try {
    check_scenario_size(nb_tasks, nb_machines, physical_memory_bytes(), nb_tables);
  } catch (const Failure& f) {
    throw InputError(file, place,
                     f.text() + ": " + std::to_string(nb_tasks) + " tasks, " +
                         std::to_string(nb_machines) + " machines and " +
                         std::to_string(nb_tables) + " leg table(s) cannot be held in memory");
  }
}

// Wider than int on purpose: a sum such as flight plus service can be compared with the limit
// before it is narrowed.
long long max_leg_seconds() {
  return INT_MAX;
}

std::string max_leg_reason() {
  return "a leg may last at most " + std::to_string(max_leg_seconds());
}

// Restores into a throwaway generator, so the test disturbs no generator in use.
bool valid_random_state(const std::string& text) {
  Rng rng;
  return rng.restore(text);
}

std::string read_mission_text(const std::string& path, std::uint64_t max_bytes) {
  std::error_code ec;
  // With ec passed, a missing path does not throw here; it falls through to the open below, which
  // reports the reason.
  if (std::filesystem::is_directory(path, ec))
    throw InputError(path, "", "cannot read: it is a directory");
  const auto too_large = [&] {
    return InputError(path, "",
                      "too large: a mission or TSPLIB file may hold at most " +
                          std::to_string(max_bytes) + " bytes");
  };
  // A regular file tells its size: refuse it before reading a byte. Devices
  // and pipes do not, so they are read in chunks up to the same bound.
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > max_bytes) throw too_large();
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError(path, "", std::string("cannot read: ") + std::strerror(errno));
  std::string text;
  std::vector<char> chunk(std::size_t{1} << 20);
  // The last read usually comes up short and sets the fail bit, yet its bytes count: gcount
  // decides, not the stream state.
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    // Text files hold no NUL byte: stop at once on binary data (/dev/zero)
    // instead of reading up to the bound.
    const auto* nul = static_cast<const char*>(std::memchr(chunk.data(), '\0', got));
    // Counted from 1 over the whole file: a NUL opening the second 1 MiB chunk is byte 1048577.
    if (nul != nullptr)
      throw InputError(path, "byte " + std::to_string(text.size() + (nul - chunk.data()) + 1),
                       "not a text file (a NUL byte)");
    if (text.size() + got > max_bytes) throw too_large();
    text.append(chunk.data(), got);
  }
  // The loop ends alike at the end of the file and on a read error; only bad() tells them apart.
  if (in.bad()) throw InputError(path, "", std::string("cannot read: ") + std::strerror(errno));
  // A UTF-8 byte order mark, as some editors write, is not part of the content.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

Mission load_mission(const std::string& path, std::optional<int> machines,
                     std::optional<long> precision) {
  const std::string text = read_mission_text(path, kMaxMissionBytes);

  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) throw InputError(path, "", "empty file");
  // An array is no mission either, but sending it to the JSON parser gets it a message about JSON.
  if (text[first] == '{' || text[first] == '[') {
    if (machines) throw InputError(path, "--machines", "a mission file names its own machines");
    if (precision)
      throw InputError(path, "--precision", "durations of a mission file are whole seconds");
    return parse_mission_json(path, text);
  }
  if (!looks_like_tsplib(text))
    throw InputError(path, "", "neither a mission (a JSON object) nor a TSPLIB file");
  if (!machines) throw InputError(path, "--machines", "a TSPLIB file needs --machines M (M >= 1)");
  return parse_tsplib(path, text, *machines, precision.value_or(1));
}

}  // namespace uav
