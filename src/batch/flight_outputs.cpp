#include "batch/flight_outputs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "batch/output_file.hpp"
#include "mission/flight_plans.hpp"
#include "utils/failure.hpp"

namespace uav {

namespace {

std::string parent_of(const std::string& dir) {
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  const std::size_t slash = d.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : d.substr(0, slash);
}

std::string in_dir(const std::string& dir, const std::string& name) {
  return dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void check_output_directory(const std::string& dir) {
  if (dir.empty()) throw std::runtime_error("empty folder name");
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) throw std::runtime_error("'" + dir + "' is not a directory");
    if (access(dir.c_str(), W_OK | X_OK) != 0)
      throw std::runtime_error("cannot write in '" + dir + "': " + std::strerror(errno));
    return;
  }
  if (errno != ENOENT)
    throw std::runtime_error("cannot use '" + dir + "': " + std::strerror(errno));
  const std::string parent = parent_of(dir);
  if (!is_directory(parent))
    throw std::runtime_error("'" + dir + "' does not exist and neither does its parent folder '" +
                             parent + "'");
  if (access(parent.c_str(), W_OK | X_OK) != 0)
    throw std::runtime_error("cannot create '" + dir + "': " + std::strerror(errno));
}

void check_flight_plan_files(const Mission& mission, const std::string& dir) {
  // Ids are unique as text (the reader refuses 1 beside "1"), so are the names.
  for (int k = 0; k < static_cast<int>(mission.machine_ids.size()); ++k) {
    const std::string stem = flight_plan_stem(mission, k);
    if (!is_directory(dir)) continue;  // created when written: no file there yet
    // A machine with an endurance: how many sorties is known after the run,
    // and each file is checked again when written, before any takes its place.
    if (mission.sorties.of(k) != nullptr) continue;
    for (const char* extension : {".plan", ".waypoints"})
      (void)check_output_path(in_dir(dir, stem + extension));
  }
}

void write_flight_plans(const Mission& mission, const Scenario& sc, const Solution& solution,
                        const std::string& dir) {
  const Plans& plans = solution.routes();
  const auto& flown = solution.sorties();
  // Everything is built before the folder is touched.
  std::vector<std::pair<std::string, std::string>> files;
  std::set<std::string> stems;
  const auto add = [&](const std::string& stem, std::string plan, std::string list) {
    // A sortie's name may be another machine's id: neither file is lost.
    if (!stems.insert(stem).second)
      throw GeneralFailure("cannot write the flight plans in " + dir + ": two of them would be " +
                           stem + ".plan");
    files.emplace_back(in_dir(dir, stem + ".plan"), std::move(plan));
    files.emplace_back(in_dir(dir, stem + ".waypoints"), std::move(list));
  };
  for (std::size_t k = 0; k < plans.size(); ++k) {
    const int machine = static_cast<int>(k);
    if (k < flown.size() && flown[k]) {
      // A machine with an endurance: one plan per sortie, flown one battery each.
      const std::vector<FlownSortie>& sorties = *flown[k];
      for (std::size_t i = 0; i < sorties.size(); ++i)
        add(sortie_plan_stem(mission, machine, i),
            sortie_flight_plan(mission, sc, machine, sorties, i).dump(4) + "\n",
            sortie_waypoint_list(mission, sc, machine, sorties, i));
      continue;
    }
    add(flight_plan_stem(mission, machine),
        flight_plan(mission, sc, machine, plans[k]).dump(4) + "\n",
        waypoint_list(mission, sc, machine, plans[k]));
  }
  bool created = false;
  if (mkdir(dir.c_str(), 0777) == 0)
    created = true;
  else if (errno != EEXIST)
    throw GeneralFailure("cannot create " + dir + ": " + std::strerror(errno));
  {
    std::vector<std::unique_ptr<ReplacingFile>> written;
    written.reserve(files.size());
    try {
      for (const auto& [path, text] : files) {
        written.push_back(std::make_unique<ReplacingFile>(path));
        written.back()->write(text.data(), text.size());
      }
      // Every file on disk before the first takes its place: a failure up
      // to here leaves the folder as it was.
      for (auto& file : written)
        if (fsync(file->fd()) != 0)
          throw GeneralFailure("cannot write in " + dir + ": " + std::strerror(errno));
      for (auto& file : written) file->publish();
      for (auto& file : written) file->close();
    } catch (...) {
      written.clear();                  // removes the temporary files not yet published
      if (created) rmdir(dir.c_str());  // only if still empty
      throw;
    }
  }
}

void write_gpx(const Mission& mission, const Scenario& sc, const Solution& solution,
               const std::string& path) {
  const std::string text = planning_gpx(mission, sc, solution);
  write_file_atomically(path, [&text](int fd) { write_all(fd, text.data(), text.size()); });
}

void write_kml(const Mission& mission, const Scenario& sc, const Solution& solution,
               const std::string& path) {
  const std::string text = planning_kml(mission, sc, solution);
  write_file_atomically(path, [&text](int fd) { write_all(fd, text.data(), text.size()); });
}

}  // namespace uav
