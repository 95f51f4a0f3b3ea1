#pragma once
// A request to stop from outside: SIGINT or SIGTERM. The handler only records
// the signal; the search looks at it between two iterations.

namespace uav {

// Installs the handler for SIGINT and SIGTERM (system calls are restarted).
void install_stop_handlers();

// The number of the last stop signal received, 0 if none.
int stop_signal() noexcept;

// Forgets a received signal (for tests that run several searches).
void clear_stop_signal() noexcept;

// Ends the process by the signal received, with its default action, so that a
// calling shell sees the interrupt (a loop of runs stops on Ctrl-C). Returns
// only if no stop signal was received.
void reraise_stop_signal();

}  // namespace uav
