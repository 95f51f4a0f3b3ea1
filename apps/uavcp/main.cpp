// uavcp N_TASKS N_MACHINES [-local]: solves the scenario of uavplan with the
// constraint model, by branch-and-bound or (with -local) by large
// neighbourhood search, then prints the processor time the solver took.

#include <cstdio>

#include "cpdriver/model_size.hpp"
#include "cpdriver/options.hpp"
#include "cpdriver/uavcp_solvers.hpp"
#include "draw/painter.hpp"
#include "draw_x11/x11_canvas.hpp"
#include "scenario/scenario.hpp"
#include "utils/cpu_time.hpp"
#include "utils/fatal.hpp"
#include "utils/memory_limit.hpp"
#include "utils/rng.hpp"

int main(int argc, char** argv) {
  int status = 0;
  const int failed = uav::run_reporting_failures([&] {
    uav::Rng rng;
    const uav::Scenario sc = uav::Scenario::from_command_line(argc, argv, rng);
    const double start = uav::cpu_time();
    const uav::CpOptions options = uav::parse_cp_options(argc, argv);
    switch (options.action) {
      case uav::CpOptions::Action::help:
        std::fputs(uav::cp_usage().c_str(), stdout);
        return;
      case uav::CpOptions::Action::unknown_option:
        std::fprintf(stderr, "%s: unknown option '%s'.\n%s", argv[0], options.unknown.c_str(),
                     uav::cp_usage().c_str());
        status = 2;
        return;
      case uav::CpOptions::Action::run:
        break;
    }
    // Too large a model for this process fails now, not when it is killed.
    uav::check_model_size(sc.nb_nodes(), sc.nb_machines(), uav::usable_memory_bytes());
    uav::Painter painter(sc, uav::make_x11_canvas());
    // Each line is written and flushed before its drawing: a line that could
    // not be written ends the program there.
    const uav::DrawPlanning draw = [&](const uav::Plans& plans) {
      uav::check_output(stdout);
      painter.draw_planning(plans);
    };
    const uav::CostMatrices cost_matrices(sc);
    if (options.local)
      uav::lns_solve(sc.task_kind(), sc.kind0_capacity(), sc.second_capacity(), cost_matrices,
                     draw);
    else
      uav::cp_solve(false, 0.0, sc.task_kind(), sc.kind0_capacity(), sc.second_capacity(),
                    cost_matrices, draw);
    std::printf("end: %.1f s\n", uav::cpu_time() - start);
    std::fflush(stdout);
    uav::check_output(stdout);
  });
  return failed != 0 ? failed : status;
}
