#include "batch/program.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "batch/batch_run.hpp"
#include "batch/flight_outputs.hpp"
#include "batch/json_report.hpp"
#ifndef UAV_WITHOUT_MODEL_SOLVER
#include "cpdriver/model_range.hpp"
#include "cpdriver/warm_start.hpp"
#include "cpmodel/solve.hpp"
#endif
#include "batch/mission_io.hpp"
#include "batch/mission_picture.hpp"
#include "batch/picture.hpp"
#include "batch/stop_signal.hpp"
#include "plans/leximin.hpp"
#include "scenario/scenario.hpp"
#include "search/fast_planning_problem.hpp"
#include "sorties/sortie_feasibility.hpp"
#include "strong/strong_search.hpp"
#include "utils/failure.hpp"
#include "utils/rng.hpp"

namespace uav {
namespace {

// The fast form of the planning problem: the same candidates in the same
// order as the reference one, far fewer of them built.
using Search = FastPlanningProblem;

// The name of the solver that --solver names.
const char* solver_name(SolverChoice solver) noexcept {
  switch (solver) {
    case SolverChoice::cp:
      return "cp";
    case SolverChoice::cp_lns:
      return "cp-lns";
    case SolverChoice::search:
      break;
  }
  return "search";
}

// The constraint model's solvers refuse, before any file is written, a
// problem whose durations could pass the range of the model's variables.
void check_model_range(const BatchOptions& o, const Scenario& sc,
                       const std::optional<Mission>& mission) {
#ifndef UAV_WITHOUT_MODEL_SOLVER
  if (o.solver == SolverChoice::search) return;
  const std::optional<std::string> refusal = model_range_refusal(sc);
  if (!refusal) return;
  const std::string option = std::string("--solver ") + solver_name(o.solver);
  if (mission) throw InputError(o.mission_path, option, *refusal);
  throw InputError(option, "", *refusal);
#else
  (void)o, (void)sc, (void)mission;
#endif
}

#ifndef UAV_WITHOUT_MODEL_SOLVER
// A proof of the model's planning proves its longest route the least that
// any planning has: that is then the bound on the longest, whatever bound
// the warm start computed (or none), and it took the whole run.
RunResult bounded_by_proof(RunResult r) {
  if (!r.proved || r.best.durations().empty()) return r;
  r.lower_bound = longest(r.best.durations());
  r.lower_bound_seconds = r.cpu_seconds;
  return r;
}
#endif

// The solver that --solver (and --strategy) names, run within the options'
// limits and until a stop signal.
RunResult solve(const Scenario& sc, Rng& rng, const BatchOptions& o,
                const OnImprovement& on_improvement, const FleetSorties& sorties) {
  Limits limits = o.limits;
  limits.stop_requested = [] { return stop_signal() != 0; };
#ifndef UAV_WITHOUT_MODEL_SOLVER
  if (o.solver != SolverChoice::search) {
    SolverRun run;
    run.solver = o.solver == SolverChoice::cp_lns ? CpSolver::lns : CpSolver::exact;
    // uavbatch owes no one uavcp's exact sequence of plannings: the joined
    // cycle bound may also prune successors, which proves sooner (the same
    // optimum, possibly other plannings on the way).
    run.cycle_bound = CycleBound::join_filter;
    const ModelProblem problem = ModelProblem::of(sc, &sorties);
    if (!o.warm_start) return bounded_by_proof(uav::solve(problem, run, limits, on_improvement));
    return bounded_by_proof(
        warm_started_solve(problem, run, limits, on_improvement, WarmStart{*o.warm_start, o.seed}));
  }
#endif
  if (o.strategy == "strong") {
    strong::Config config;
    config.seed = o.seed;
    config.threads = o.threads;
    config.sorties = &sorties;
    return strong::run(sc, config, limits, on_improvement);
  }
  return run_batch<Search>(sc, rng, limits, on_improvement);
}

// The generated scenario of the two numbers, or the one of --mission (then
// kept in mission, with its ids), checked before anything is written.
Scenario build_scenario(const BatchOptions& o, Rng& rng, std::optional<Mission>& mission) {
  if (o.mission_path.empty()) {
    const char* numbers[] = {"uavbatch", o.nb_tasks.c_str(), o.nb_machines.c_str()};
    return Scenario::from_command_line(3, numbers, rng);
  }
  mission = load_mission(o.mission_path, o.machines, o.precision);
  // Outputs placed on the globe.
  struct OnTheGlobe {
    const char* option;
    const char* what;
    const std::string& path;
  };
  const OnTheGlobe on_the_globe[] = {{"--geojson", "GeoJSON", o.geojson_path},
                                     {"--flight-plans", "Flight plans", o.flight_plans_dir},
                                     {"--gpx", "GPX", o.gpx_path},
                                     {"--kml", "KML", o.kml_path}};
  for (const OnTheGlobe& output : on_the_globe)
    if (!output.path.empty() && mission->coordinates != Coordinates::geographic)
      throw InputError(o.mission_path, output.option,
                       std::string(output.what) +
                           " needs geographic positions ({lat, lon}); this file has none");
  if (!o.flight_plans_dir.empty()) {
    try {
      check_flight_plan_files(*mission, o.flight_plans_dir);
    } catch (const InputError&) {
      throw;
    } catch (const std::runtime_error& e) {
      throw InputError("--flight-plans", "", e.what());
    }
  }
  if (mission->random_state) rng.restore(*mission->random_state);
  return Scenario::from_data(std::move(mission->data));
}

// Machines with an endurance: each one's own in a mission file, --endurance
// for every machine of a TSPLIB file or a generated scenario. What no sortie
// can fly is refused before any search; and so is any endurance for a solver
// that does not plan sorties, rather than planned as if there were none.
// Returns the machines' sorties (empty without an endurance).
FleetSorties check_sorties(const BatchOptions& o, const Scenario& sc,
                           std::optional<Mission>& mission) {
  // Named by the file when there is one, else by the option.
  const auto refuse = [&](const std::string& option, const std::string& reason) {
    if (mission) throw InputError(o.mission_path, option, reason);
    throw InputError(option, "", reason);
  };
  if (o.endurance && mission && mission->format == "mission")
    refuse("--endurance",
           "a mission file gives each machine its own \"endurance\" (and \"turnaround\", "
           "\"base\"); --endurance is for TSPLIB files and generated scenarios");
  FleetSorties given;
  if (o.endurance) {
    const long long limit = max_sortie_seconds(sc.nb_nodes());
    for (const auto& [option, value] :
         {std::pair{"--endurance", *o.endurance}, std::pair{"--turnaround", o.turnaround}})
      if (value > limit)
        refuse(option, "at most " + std::to_string(limit) + " (" +
                           max_sortie_reason(sc.nb_nodes()) + "), got " + std::to_string(value));
    given = uniform_sorties(sc, static_cast<int>(*o.endurance), static_cast<int>(o.turnaround));
    if (mission) mission->sorties = given;
  }
  const FleetSorties& fleet = mission ? mission->sorties : given;
  if (fleet.empty()) return fleet;
  if (mission) {
    check_mission_sorties(*mission, sc);
  } else if (const auto refusal = find_sortie_refusal(sc, fleet)) {
    const auto number = [](int i) { return std::to_string(i); };
    refuse("--endurance", describe(*refusal, number, number));
  }
  if (o.solver == SolverChoice::search && o.strategy != "strong")
    refuse("--strategy classic",
           "the classic search knows no endurance: machines with an endurance are for --strategy "
           "strong");
  return fleet;
}

// Writes one output file; a file that cannot be written (a full disk) is
// told, naming it, and makes the run fail once the other files are written.
bool write_output(const std::function<void()>& write) {
  try {
    write();
    return true;
  } catch (const GeneralFailure& e) {
    std::fprintf(stderr, "uavbatch: %s\n", e.message().value_or(e.text()).c_str());
    std::fflush(stderr);
    return false;
  }
}

}  // namespace

int run_uavbatch(const BatchOptions& o) {
  Rng rng;
  std::optional<Mission> mission;
  const Scenario sc = build_scenario(o, rng, mission);
  const FleetSorties sorties = check_sorties(o, sc, mission);
  check_model_range(o, sc, mission);
  if (!o.export_mission_path.empty() && !write_output([&] {
        if (mission)
          write_loaded_mission(*mission, sc, o.export_mission_path);
        else
          write_mission(sc, rng.state(), sorties, o.export_mission_path);
      }))
    return kFailureStatus;

  std::optional<JsonLinesFile> json;
  if (!o.json_path.empty()) json.emplace(o.json_path);
  // The error of the first report line that could not be written (errno), 0
  // if none; the run goes on without its lines.
  int output_error = 0;
  auto on_improvement = [&json, &mission, &output_error](const Improvement& improvement) {
    print_report_line(stdout, improvement.time, improvement.solution.durations());
    if (output_error == 0 && std::ferror(stdout) != 0) output_error = errno != 0 ? errno : EIO;
    if (!json) return;
    Json record = improvement_record(improvement);
    if (mission) use_mission_ids(record, *mission);
    json->write(record);
  };

  // From here on a stop request ends the run cleanly, with its files.
  defer_stop_signals();
  const RunResult result = solve(sc, rng, o, on_improvement, sorties);
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (!flushed && output_error == 0) output_error = errno != 0 ? errno : EIO;
  std::clearerr(stdout);
  // The summary first: it is worth having even if a file cannot be written.
  const char* solver = solver_name(o.solver);
  print_summary(stderr, solver, result);
  if (mission) print_mission_summary(stderr, *mission);

  bool files_written = true;
  if (!result.found) {
    // The constraint model's solvers may stop before their first planning.
    // Every output is left as it was: a new file beside the previous run's
    // others would disagree with them.
    if (!o.json_path.empty() || !o.svg_path.empty() || !o.png_path.empty() ||
        !o.geojson_path.empty() || !o.gpx_path.empty() || !o.kml_path.empty() ||
        !o.flight_plans_dir.empty())
      std::fputs("uavbatch: no planning found: no file written\n", stderr);
    else
      std::fputs("uavbatch: no planning found\n", stderr);
  } else {
    if (json) {
      Json record = summary_record(sc, solver, result);
      if (mission) use_mission_ids(record, *mission);
      json->write(record);
      json->close();
      if (!json->failure().empty()) {
        std::fprintf(stderr, "uavbatch: %s\n", json->failure().c_str());
        files_written = false;
      }
    }
    const Solution& best = result.best;
    if (!o.geojson_path.empty())
      files_written &= write_output([&] { write_geojson(*mission, sc, best, o.geojson_path); });
    if (!o.gpx_path.empty())
      files_written &= write_output([&] { write_gpx(*mission, sc, best, o.gpx_path); });
    if (!o.kml_path.empty())
      files_written &= write_output([&] { write_kml(*mission, sc, best, o.kml_path); });
    if (!o.flight_plans_dir.empty())
      files_written &=
          write_output([&] { write_flight_plans(*mission, sc, best, o.flight_plans_dir); });
    if (mission) {
      // A mission is drawn on its own extent, with its names and units.
      if (!o.svg_path.empty())
        files_written &= write_output([&] { write_mission_svg(*mission, sc, best, o.svg_path); });
      if (!o.png_path.empty())
        files_written &= write_output([&] { write_mission_png(*mission, sc, best, o.png_path); });
    } else {
      if (!o.svg_path.empty())
        files_written &= write_output([&] { write_svg(sc, best, o.svg_path); });
      if (!o.png_path.empty())
        files_written &= write_output([&] { write_png(sc, best, o.png_path); });
    }
  }
  if (output_error != 0 && output_error != EPIPE) {
    std::fprintf(stderr,
                 "uavbatch: the improvement lines could not be written to standard output: %s\n",
                 std::strerror(output_error));
    return kFailureStatus;
  }
  if (!files_written) return kFailureStatus;
  return result.found ? 0 : kNoPlanningStatus;
}

}  // namespace uav
