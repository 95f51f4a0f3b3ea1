// uavplan N_TASKS N_MACHINES: builds the scenario, then searches for ever,
// printing and drawing every improving planning.

#include "scenario/display.hpp"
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
    uav::Display display(sc);
    uav::Reporter reporter{stdout,
                           [&display](const uav::Plans& plans) { display.draw_planning(plans); },
                           uav::cpu_time()};
    uav::FastPlanningProblem problem(sc, rng, std::move(reporter));
    uav::Lns<uav::FastPlanningProblem> search(problem);
    search.start();
  });
}
