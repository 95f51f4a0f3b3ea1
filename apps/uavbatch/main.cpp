// uavbatch N_TASKS N_MACHINES [options]: the search of uavplan on the same
// scenario, without a window, bounded by limits or stopped by SIGINT, SIGTERM or SIGHUP,
// with a summary at the end and the best planning kept as JSON, SVG or PNG.

#include <csignal>
#include <cstdio>
#include <iostream>

#include "batch/options.hpp"
#include "batch/program.hpp"
#include "batch/stop_signal.hpp"
#include "mission/mission.hpp"
#include "utils/fatal.hpp"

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
      status = uav::run_uavbatch(*parsed.options);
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
