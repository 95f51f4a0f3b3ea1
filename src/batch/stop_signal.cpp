#include "batch/stop_signal.hpp"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace uav {

namespace {

// Process-wide state, as signals are process-wide.
volatile std::sig_atomic_t g_stop_signal = 0;
volatile std::sig_atomic_t g_deferred = 0;

// Temporary files written at the moment: a JSON file and pictures, or a
// folder of flight plans (two files per machine, all written before any is
// renamed). Their number is bounded by the open files a process may have
// (1024 by default), so as many slots; the paths are written only when used.
constexpr int kSlots = 1024;
char g_temporary[kSlots][PATH_MAX];
std::atomic<bool> g_used[kSlots];

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only async-signal-safe calls: unlink, sigaction, raise.
extern "C" void on_stop_signal(int sig) {
  if (g_deferred != 0 && g_stop_signal == 0) {
    g_stop_signal = sig;
    return;
  }
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i].load()) unlink(g_temporary[i]);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  // Blocked while this handler runs: delivered, and fatal, when it returns.
  raise(sig);
}

}  // namespace

void install_stop_handlers() {
  g_deferred = 0;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (const int sig : kStopSignals) sigaddset(&action.sa_mask, sig);
  action.sa_flags = SA_RESTART;
  for (const int sig : kStopSignals) sigaction(sig, &action, nullptr);
}

void defer_stop_signals() noexcept {
  g_deferred = 1;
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

int remember_temporary(const char* path) noexcept {
  const std::size_t length = std::strlen(path);
  if (length >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i].load()) continue;
    std::memcpy(g_temporary[i], path, length + 1);
    g_used[i].store(true);
    return i;
  }
  return -1;
}

void forget_temporary(int slot) noexcept {
  if (slot >= 0 && slot < kSlots) g_used[slot].store(false);
}

}  // namespace uav
