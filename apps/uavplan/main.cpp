// uavplan N_TASKS N_MACHINES: builds the scenario, then searches for ever,
// printing and drawing every improving planning.

#include "draw/painter.hpp"
#include "draw_x11/x11_canvas.hpp"
#include "scenario/scenario.hpp"
#include "search/fast_planning_problem.hpp"
#include "search/lns.hpp"
#include "utils/cpu_time.hpp"
#include "utils/fatal.hpp"
#include "utils/rng.hpp"

int main(int argc, char** argv) {
  return uav::run_reporting_failures([&] {
    uav::Rng rng;
    const uav::Scenario sc = uav::Scenario::from_command_line(argc, argv, rng);
    uav::Painter painter(sc, uav::make_x11_canvas());
    // Each line is written and flushed before its drawing: a line that could
    // not be written ends the program there.
    uav::Reporter reporter{stdout,
                           [&painter](const uav::Plans& plans) {
                             uav::check_output(stdout);
                             painter.draw_planning(plans);
                           },
                           uav::cpu_time()};
    uav::FastPlanningProblem problem(sc, rng, std::move(reporter));
    uav::Lns<uav::FastPlanningProblem> search(problem);
    search.start();
  });
}
