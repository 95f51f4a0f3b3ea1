#pragma once
// The command line of uavbatch: the two numbers of uavplan, then the limits
// and the output files.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "run/run.hpp"

namespace uav {

// Which solver runs: the anytime search of uavplan, or the constraint
// model's exact branch-and-bound or large neighbourhood search.
enum class SolverChoice { search, cp, cp_lns };

struct BatchOptions {
  // The numbers of tasks and machines as given; they are converted exactly as
  // uavplan converts them, when the scenario is built.
  std::string nb_tasks;
  std::string nb_machines;
  // --iterations, --cpu-seconds, --improvements (never a stop request).
  Limits limits;
  // "classic" (the search of uavplan) or "strong" (src/strong), with its
  // seed and number of search threads.
  std::string strategy = "classic";
  std::uint64_t seed = 1;
  int threads = 1;
  SolverChoice solver = SolverChoice::search;
  // --warm-start: iterations of the strong search whose best planning starts
  // --solver cp or cp-lns (unset: they start from nothing).
  std::optional<long> warm_start;
  // Empty when the file is not asked for.
  std::string json_path;
  std::string svg_path;
  std::string png_path;
  // A mission or TSPLIB file to plan instead of a generated scenario (empty:
  // the two numbers); the number of machines and the precision factor for
  // TSPLIB files.
  std::string mission_path;
  std::optional<int> machines;
  std::optional<long> precision;
  // --endurance and --turnaround: every machine of a generated scenario or a
  // TSPLIB file flies sorties of at most endurance seconds (distance units
  // for TSPLIB), landing at its start between two.
  std::optional<long> endurance;
  long turnaround = 0;
  // Files about the mission: the scenario (generated or loaded, resolved) as a
  // mission file, the
  // best planning of a geographic mission as GeoJSON.
  std::string export_mission_path;
  std::string geojson_path;
  // The best planning of a geographic mission for the aircraft and for maps:
  // a folder of flight plans (one per machine), GPX and KML.
  std::string flight_plans_dir;
  std::string gpx_path;
  std::string kml_path;
};

// The options, or the exit status when the program must end at once: 0 after
// --help (the help is on out), 2 after a bad option, a bad value or an output
// path that cannot be written (the reason is on err). Nothing is created or
// changed at any path.
struct ParsedOptions {
  std::optional<BatchOptions> options;
  int exit_status = 0;
};

ParsedOptions parse_batch_options(int argc, const char* const* argv, std::ostream& out,
                                  std::ostream& err);

}  // namespace uav
