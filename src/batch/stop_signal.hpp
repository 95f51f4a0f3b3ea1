#pragma once
// Requests to stop from outside: SIGINT (Ctrl-C), SIGTERM and SIGHUP (the
// terminal closed).
//
// Until the search starts there is nothing to keep, so a stop signal ends the
// program at once, by that signal. Once stop requests are deferred
// (defer_stop_signals), the first signal is only recorded and the search
// looks at it between two iterations, then writes its files; a second one
// ends the program at once, removing the temporary files being written.

namespace uav {

// Installs the handler for SIGINT, SIGTERM and SIGHUP (system calls are
// restarted); a signal ends the program at once until defer_stop_signals.
void install_stop_handlers();

// From now on, the first stop signal is recorded for the search to see.
void defer_stop_signals() noexcept;

// The number of the last stop signal received, 0 if none.
int stop_signal() noexcept;

// Forgets a received signal (for tests that run several searches).
void clear_stop_signal() noexcept;

// Ends the process by the signal received, with its default action, so that a
// calling shell sees the interrupt (a loop of runs stops on Ctrl-C). Returns
// only if no stop signal was received.
void reraise_stop_signal();

// A temporary file that a signal ending the program at once removes; the
// slot number to forget it with, or -1 when every slot is taken (the file is
// then left behind on such an end).
int remember_temporary(const char* path) noexcept;
void forget_temporary(int slot) noexcept;

}  // namespace uav
