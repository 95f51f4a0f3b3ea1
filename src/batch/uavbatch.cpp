// uavbatch N_TASKS N_MACHINES [options]: the search of uavplan on the same
// scenario, without a window, bounded by limits or stopped by SIGINT/SIGTERM,
// with a summary at the end and the best planning kept as JSON, SVG or PNG.

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>

#include "batch/batch_run.hpp"
#include "batch/json_report.hpp"
#ifndef UAV_WITHOUT_MODEL_SOLVER
#include "batch/model_solver.hpp"
#endif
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
  if (o.solver != uav::SolverChoice::search)
    return uav::run_model_solver(sc, o.solver, o.limits, stdout, on_improvement);
#endif
  if (o.strategy == "strong") return uav::run_strong_batch(sc, o, stdout, on_improvement);
  return uav::run_batch<Search>(sc, rng, o.limits, stdout, on_improvement);
}

void run(const uav::BatchOptions& o) {
  uav::Rng rng;
  const char* numbers[] = {"uavbatch", o.nb_tasks.c_str(), o.nb_machines.c_str()};
  const uav::Scenario sc = uav::Scenario::from_command_line(3, numbers, rng);

  std::optional<uav::JsonLinesFile> json;
  if (!o.json_path.empty()) json.emplace(o.json_path);
  auto on_improvement = [&json](const uav::Improvement& improvement) {
    if (json) json->write(uav::improvement_record(improvement));
  };

  const uav::BatchResult result = solve(sc, rng, o, on_improvement);
  std::fflush(stdout);
  // The summary first: it is worth having even if a file cannot be written.
  uav::print_summary(stderr, result);

  if (json) {
    json->write(uav::summary_record(sc, result));
    json->close();
  }
  if (result.best.plans.empty()) {
    // The constraint model's solvers may stop before their first planning.
    if (!o.svg_path.empty() || !o.png_path.empty())
      std::fputs("uavbatch: no planning found, no picture written\n", stderr);
    return;
  }
  const std::string title = uav::title_line(sc, result.best_durations);
  if (!o.svg_path.empty()) uav::write_svg(sc, result.best.plans, title, o.svg_path);
  if (!o.png_path.empty()) uav::write_png(sc, result.best.plans, title, o.png_path);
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
  const int status = uav::run_reporting_failures([&] { run(*parsed.options); });
  if (status == 0) uav::reraise_stop_signal();
  return status;
}
