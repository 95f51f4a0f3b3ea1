#include "batch/stop_signal.hpp"

#include <signal.h>

#include <csignal>

namespace uav {

namespace {

// The one piece of process-wide state: a signal is process-wide.
volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void on_stop_signal(int sig) {
  g_stop_signal = sig;
}

}  // namespace

void install_stop_handlers() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int stop_signal() noexcept {
  return g_stop_signal;
}

void clear_stop_signal() noexcept {
  g_stop_signal = 0;
}

void reraise_stop_signal() {
  const int sig = g_stop_signal;
  if (sig == 0) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  raise(sig);
}

}  // namespace uav
