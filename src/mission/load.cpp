#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mission/mission.hpp"
#include "mission/mission_internal.hpp"
#include "scenario/scenario.hpp"
#include "utils/failure.hpp"
#include "utils/rng.hpp"

namespace uav {

void check_mission_size(const std::string& file, const std::string& place, long long nb_tasks,
                        long long nb_machines, long long nb_tables) {
  try {
    check_scenario_size(nb_tasks, nb_machines, physical_memory_bytes(), nb_tables);
  } catch (const Failure& f) {
    throw InputError(file, place,
                     f.text() + ": " + std::to_string(nb_tasks) + " tasks, " +
                         std::to_string(nb_machines) + " machines and " +
                         std::to_string(nb_tables) + " leg table(s) cannot be held in memory");
  }
}

bool valid_random_state(const std::string& text) {
  Rng rng;
  return rng.restore(text);
}

Mission load_mission(const std::string& path, std::optional<int> machines,
                     std::optional<long> precision) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw InputError(path, "", "cannot read: it is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError(path, "", std::string("cannot read: ") + std::strerror(errno));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) throw InputError(path, "", std::string("cannot read: ") + std::strerror(errno));
  const std::string text = buffer.str();

  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) throw InputError(path, "", "empty file");
  if (text[first] == '{' || text[first] == '[') {
    if (machines)
      throw InputError(path, "--machines", "a mission file names its own machines");
    if (precision)
      throw InputError(path, "--precision", "durations of a mission file are whole seconds");
    return parse_mission_json(path, text);
  }
  if (!looks_like_tsplib(text))
    throw InputError(path, "", "neither a mission (a JSON object) nor a TSPLIB file");
  if (!machines)
    throw InputError(path, "--machines", "a TSPLIB file needs --machines M (M >= 1)");
  return parse_tsplib(path, text, *machines, precision.value_or(1));
}

}  // namespace uav
