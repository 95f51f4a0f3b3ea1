#include "batch/program.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include "batch/batch_run.hpp"
#include "batch/json_report.hpp"
#ifndef UAV_WITHOUT_MODEL_SOLVER
#include "batch/model_solver.hpp"
#endif
#include "batch/mission_io.hpp"
#include "batch/picture.hpp"
#include "batch/stop_signal.hpp"
#include "batch/strong_run.hpp"
#include "scenario/scenario.hpp"
#include "search/fast_planning_problem.hpp"
#include "utils/rng.hpp"

namespace uav {
namespace {

// The fast form of the planning problem: the same candidates in the same
// order as the reference one, far fewer of them built.
using Search = FastPlanningProblem;

// The solver that --solver names.
BatchResult solve(const Scenario& sc, Rng& rng, const BatchOptions& o,
                  const std::function<void(const Improvement&)>& on_improvement) {
#ifndef UAV_WITHOUT_MODEL_SOLVER
  if (o.solver != SolverChoice::search && o.warm_start) {
    const WarmStart w = warm_start(sc, o);
    BatchResult r =
        run_model_solver(sc, o.solver, o.limits, stdout, on_improvement, w.plans, w.cpu_seconds);
    r.lower_bound = w.lower_bound;
    r.lower_bound_seconds = w.lower_bound_seconds;
    return r;
  }
  if (o.solver != SolverChoice::search)
    return run_model_solver(sc, o.solver, o.limits, stdout, on_improvement);
#endif
  if (o.strategy == "strong") return run_strong_batch(sc, o, stdout, on_improvement);
  return run_batch<Search>(sc, rng, o.limits, stdout, on_improvement);
}

// The exit status: 2 when the improvement lines could not be written (other
// than to a reader that went away), once everything else is done.
// The generated scenario of the two numbers, or the one of --mission (then
// kept in mission, with its ids), checked before anything is written.
Scenario build_scenario(const BatchOptions& o, Rng& rng, std::optional<Mission>& mission) {
  if (o.mission_path.empty()) {
    const char* numbers[] = {"uavbatch", o.nb_tasks.c_str(), o.nb_machines.c_str()};
    Scenario sc = Scenario::from_command_line(3, numbers, rng);
    if (!o.export_mission_path.empty()) write_mission(sc, rng.state(), o.export_mission_path);
    return sc;
  }
  mission = load_mission(o.mission_path, o.machines, o.precision);
  if (!o.geojson_path.empty() && mission->coordinates != Coordinates::geographic)
    throw InputError(o.mission_path, "--geojson",
                     "GeoJSON needs geographic positions ({lat, lon}); this file has none");
  if (mission->random_state) rng.restore(*mission->random_state);
  return Scenario::from_data(std::move(mission->data));
}

// The exit status: 2 when the improvement lines could not be written (other
// than to a reader that went away), once everything else is done.
}  // namespace

int run_uavbatch(const BatchOptions& o) {
  Rng rng;
  std::optional<Mission> mission;
  const Scenario sc = build_scenario(o, rng, mission);

  std::optional<JsonLinesFile> json;
  if (!o.json_path.empty()) json.emplace(o.json_path);
  auto on_improvement = [&json, &mission](const Improvement& improvement) {
    if (!json) return;
    Json record = improvement_record(improvement);
    if (mission) use_mission_ids(record, *mission);
    json->write(record);
  };

  // From here on a stop request ends the run cleanly, with its files.
  defer_stop_signals();
  const BatchResult result = solve(sc, rng, o, on_improvement);
  int output_error = result.output_error;
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (!flushed && output_error == 0) output_error = errno != 0 ? errno : EIO;
  std::clearerr(stdout);
  // The summary first: it is worth having even if a file cannot be written.
  print_summary(stderr, result);
  if (mission) print_mission_summary(stderr, *mission);

  if (json) {
    Json record = summary_record(sc, result);
    if (mission) use_mission_ids(record, *mission);
    json->write(record);
    json->close();
  }
  if (!o.geojson_path.empty() && !result.best.plans.empty())
    write_geojson(*mission, sc, result.best.plans, result.best_durations, o.geojson_path);
  if (result.best.plans.empty()) {
    // The constraint model's solvers may stop before their first planning.
    if (!o.svg_path.empty() || !o.png_path.empty() || !o.geojson_path.empty())
      std::fputs("uavbatch: no planning found, no picture written\n", stderr);
  } else if (!o.svg_path.empty() || !o.png_path.empty()) {
    // A mission is drawn on its own extent, fitted to the drawing area.
    const std::optional<Scenario> fitted =
        mission ? std::optional<Scenario>(drawing_scenario(sc)) : std::nullopt;
    const Scenario& drawn = fitted ? *fitted : sc;
    if (!o.svg_path.empty()) write_svg(drawn, result.best.plans, result.best_durations, o.svg_path);
    if (!o.png_path.empty()) write_png(drawn, result.best.plans, result.best_durations, o.png_path);
  }
  if (output_error == 0 || output_error == EPIPE) return 0;
  std::fprintf(stderr,
               "uavbatch: the improvement lines could not be written to standard output: %s\n",
               std::strerror(output_error));
  return 2;
}

}  // namespace uav
