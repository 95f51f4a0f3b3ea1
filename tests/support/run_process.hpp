#pragma once
// Runs a program and collects what it wrote: to its end, or until it has
// written a number of lines; a bound on wall time only guards against a hang.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace uav::testing {

struct ProcessResult {
  std::string out;
  std::string err;
  int exit_code = -1;      // when it exited by itself
  bool timed_out = false;  // when it was still running at the bound and was killed
  bool stopped = false;    // when it was killed once it had written stop_after_lines lines
};

// Runs argv (argv[0] a path, or a name found on the PATH) with the
// environment changed by env (a value of nullopt unsets the variable). After
// `seconds` of wall time the process is killed. With stdout_file, standard
// output goes to that file (e.g. /dev/full) instead. With stop_after_lines,
// the process is killed as soon as its standard output holds that many lines.
inline ProcessResult run_process(const std::vector<std::string>& argv, double seconds,
                                 const std::map<std::string, std::optional<std::string>>& env = {},
                                 const std::optional<std::string>& stdout_file = std::nullopt,
                                 std::optional<std::size_t> stop_after_lines = std::nullopt) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    if (stdout_file) {
      const int fd = open(stdout_file->c_str(), O_WRONLY);
      if (fd < 0) _exit(126);
      dup2(fd, 1);
      close(fd);
    }
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    for (const auto& [name, value] : env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProcessResult r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_fds = 2;
  while (open_fds > 0) {
    if (stop_after_lines && static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(),
                                                                '\n')) >= *stop_after_lines) {
      r.stopped = true;
      kill(pid, SIGKILL);
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      r.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left)) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Whatever was written before the kill is still in the pipes.
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0) continue;
    char buf[4096];
    fcntl(fds[i].fd, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(fds[i].fd, buf, sizeof buf)) > 0;)
      sinks[i]->append(buf, static_cast<std::size_t>(n));
    close(fds[i].fd);
  }
  if (!r.timed_out && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  return r;
}

}  // namespace uav::testing
