// uavbatch N_TASKS N_MACHINES [options]: the search of uavplan on the same
// scenario, without a window, bounded by limits or stopped by SIGINT, SIGTERM or SIGHUP,
// with a summary at the end and the best planning kept as JSON, SVG or PNG.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>

#include "batch/batch_run.hpp"
#include "batch/json_report.hpp"
#ifndef UAV_WITHOUT_MODEL_SOLVER
#include "batch/model_solver.hpp"
#endif
#include "batch/mission_io.hpp"
#include "batch/options.hpp"
#include "batch/picture.hpp"
#include "batch/stop_signal.hpp"
#include "batch/strong_run.hpp"
#include "scenario/scenario.hpp"
#include "search/fast_planning_problem.hpp"
#include "utils/fatal.hpp"
#include "utils/rng.hpp"

namespace {

// The fast form of the planning problem: the same candidates in the same
// order as the literal one, far fewer of them built.
using Search = uav::FastPlanningProblem;

// The solver that --solver names.
uav::BatchResult solve(const uav::Scenario& sc, uav::Rng& rng, const uav::BatchOptions& o,
                       const std::function<void(const uav::Improvement&)>& on_improvement) {
#ifndef UAV_WITHOUT_MODEL_SOLVER
  if (o.solver != uav::SolverChoice::search && o.warm_start) {
    const uav::WarmStart w = uav::warm_start(sc, o);
    uav::BatchResult r = uav::run_model_solver(sc, o.solver, o.limits, stdout, on_improvement,
                                               w.plans, w.cpu_seconds);
    r.lower_bound = w.lower_bound;
    return r;
  }
  if (o.solver != uav::SolverChoice::search)
    return uav::run_model_solver(sc, o.solver, o.limits, stdout, on_improvement);
#endif
  if (o.strategy == "strong") return uav::run_strong_batch(sc, o, stdout, on_improvement);
  return uav::run_batch<Search>(sc, rng, o.limits, stdout, on_improvement);
}

// The exit status: 2 when the improvement lines could not be written (other
// than to a reader that went away), once everything else is done.
// The generated scenario of the two numbers, or the one of --mission (then
// kept in mission, with its ids), checked before anything is written.
uav::Scenario build_scenario(const uav::BatchOptions& o, uav::Rng& rng,
                             std::optional<uav::Mission>& mission) {
  if (o.mission_path.empty()) {
    const char* numbers[] = {"uavbatch", o.nb_tasks.c_str(), o.nb_machines.c_str()};
    uav::Scenario sc = uav::Scenario::from_command_line(3, numbers, rng);
    if (!o.export_mission_path.empty()) uav::write_mission(sc, rng.state(), o.export_mission_path);
    return sc;
  }
  mission = uav::load_mission(o.mission_path, o.machines, o.precision);
  if (!o.geojson_path.empty() && mission->coordinates != uav::Coordinates::geographic)
    throw uav::InputError(o.mission_path, "--geojson",
                          "GeoJSON needs geographic positions ({lat, lon}); this file has none");
  if (mission->random_state) rng.restore(*mission->random_state);
  return uav::Scenario::from_data(std::move(mission->data));
}

// The exit status: 2 when the improvement lines could not be written (other
// than to a reader that went away), once everything else is done.
int run(const uav::BatchOptions& o) {
  uav::Rng rng;
  std::optional<uav::Mission> mission;
  const uav::Scenario sc = build_scenario(o, rng, mission);

  std::optional<uav::JsonLinesFile> json;
  if (!o.json_path.empty()) json.emplace(o.json_path);
  auto on_improvement = [&json, &mission](const uav::Improvement& improvement) {
    if (!json) return;
    uav::Json record = uav::improvement_record(improvement);
    if (mission) uav::use_mission_ids(record, *mission);
    json->write(record);
  };

  // From here on a stop request ends the run cleanly, with its files.
  uav::defer_stop_signals();
  const uav::BatchResult result = solve(sc, rng, o, on_improvement);
  int output_error = result.output_error;
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (!flushed && output_error == 0) output_error = errno != 0 ? errno : EIO;
  std::clearerr(stdout);
  // The summary first: it is worth having even if a file cannot be written.
  uav::print_summary(stderr, result);
  if (mission) uav::print_mission_summary(stderr, *mission);

  if (json) {
    uav::Json record = uav::summary_record(sc, result);
    if (mission) uav::use_mission_ids(record, *mission);
    json->write(record);
    json->close();
  }
  if (!o.geojson_path.empty() && !result.best.plans.empty())
    uav::write_geojson(*mission, sc, result.best.plans, result.best_durations, o.geojson_path);
  if (result.best.plans.empty()) {
    // The constraint model's solvers may stop before their first planning.
    if (!o.svg_path.empty() || !o.png_path.empty() || !o.geojson_path.empty())
      std::fputs("uavbatch: no planning found, no picture written\n", stderr);
  } else if (!o.svg_path.empty() || !o.png_path.empty()) {
    // A mission is drawn on its own extent, fitted to the drawing area.
    const std::optional<uav::Scenario> fitted =
        mission ? std::optional<uav::Scenario>(uav::drawing_scenario(sc)) : std::nullopt;
    const uav::Scenario& drawn = fitted ? *fitted : sc;
    if (!o.svg_path.empty())
      uav::write_svg(drawn, result.best.plans, result.best_durations, o.svg_path);
    if (!o.png_path.empty())
      uav::write_png(drawn, result.best.plans, result.best_durations, o.png_path);
  }
  if (output_error == 0 || output_error == EPIPE) return 0;
  std::fprintf(stderr,
               "uavbatch: the improvement lines could not be written to standard output: %s\n",
               std::strerror(output_error));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else, so that an early Ctrl-C still ends with the files.
  uav::install_stop_handlers();
  // A reader of standard output that goes away (uavbatch ... | head) must not
  // kill the run before its files are written; the lines are then lost.
  std::signal(SIGPIPE, SIG_IGN);
  const uav::ParsedOptions parsed = uav::parse_batch_options(argc, argv, std::cout, std::cerr);
  if (!parsed.options) return parsed.exit_status;
  // A bad input file is the user's mistake, told as such: its name, the
  // place and the reason, exit status 2, nothing written.
  bool bad_input = false;
  int status = 0;
  const int failed = uav::run_reporting_failures([&] {
    try {
      status = run(*parsed.options);
    } catch (const uav::InputError& e) {
      std::fflush(stdout);
      std::fprintf(stderr, "uavbatch: %s\n", e.what());
      bad_input = true;
    }
  });
  if (bad_input) return 2;
  if (failed != 0) return failed;
  uav::reraise_stop_signal();
  return status;
}
