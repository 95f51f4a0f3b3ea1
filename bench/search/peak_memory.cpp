// search_peak_memory N_TASKS N_MACHINES ITERATIONS: runs the search with the
// fast planning problem for that many iterations on the generated scenario,
// then prints the peak resident memory of the process (VmHWM) in kB, before
// and after the search, and the processor time of the search.

#include <cstdio>
#include <cstring>
#include <string>

#include "scenario/scenario.hpp"
#include "search/fast_planning_problem.hpp"
#include "search/lns.hpp"
#include "utils/cpu_time.hpp"
#include "utils/fatal.hpp"
#include "utils/rng.hpp"

namespace {

long peak_kb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
  std::fclose(f);
  return kb;
}

}  // namespace

int main(int argc, char** argv) {
  return uav::run_reporting_failures([&] {
    uav::Rng rng;
    const uav::Scenario sc = uav::Scenario::from_command_line(argc, argv, rng);
    const long iterations = argc > 3 ? uav::int_of_string(argv[3]) : 1000;
    const long before = peak_kb();
    std::FILE* sink = std::fopen("/dev/null", "w");
    uav::FastPlanningProblem problem(sc, rng, uav::Reporter{sink, {}, 0.0});
    uav::Lns<uav::FastPlanningProblem> lns(problem);
    const double start = uav::cpu_time();
    lns.run([iterations](long k) { return k > iterations; });
    const double seconds = uav::cpu_time() - start;
    std::fclose(sink);
    std::printf(
        "tasks %d machines %d iterations %ld: peak %ld kB (%ld kB before the search), %.3f s\n",
        sc.nb_tasks(), sc.nb_machines(), iterations, peak_kb(), before, seconds);
  });
}
