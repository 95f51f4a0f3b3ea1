#pragma once
// A program running beside the test, its standard output and error in files,
// watched while it runs (lines so far, signals) and waited for. run_process
// (run_process.hpp) is the simpler form for a run that is only waited for.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/text_files.hpp"

namespace uav::testing {

struct Exit {
  bool exited = false;
  int code = -1;   // when it exited
  int signal = 0;  // when a signal ended it
  bool timed_out = false;
};

struct ProgramOptions {
  // Standard output is a pipe whose reader has gone away.
  bool reader_gone = false;
  // A command that runs the program (found on the PATH, e.g. strace and its
  // options).
  std::vector<std::string> wrapper;
  // Variables set in the program's environment.
  std::map<std::string, std::string> env;
};

class Program {
 public:
  // Starts path with args; standard output and error go to files in dir.
  Program(const TempDir& dir, const std::string& path, const std::vector<std::string>& args,
          const ProgramOptions& options = {})
      : out_(dir.file("stdout")), err_(dir.file("stderr")) {
    pid_ = fork();
    if (pid_ == 0) {
      int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int ends[2];
      if (options.reader_gone && pipe(ends) == 0) {
        close(ends[0]);
        out = ends[1];
      }
      const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv;
      for (const auto& a : options.wrapper) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(const_cast<char*>(path.c_str()));
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Waits for the end; after `seconds` of wall time (a guard against a hang)
  // kills the program and says so.
  Exit wait(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    Exit e;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        e.timed_out = true;
        reaped_ = true;
        return e;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reaped_ = true;
    if (WIFEXITED(status)) {
      e.exited = true;
      e.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      e.signal = WTERMSIG(status);
    }
    return e;
  }

  // Waits until standard output holds at least n lines; false after `seconds`
  // of wall time (a guard against a hang).
  bool wait_for_lines(std::size_t n, double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string text = out();
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void send(int sig) const { kill(pid_, sig); }
  pid_t pid() const { return pid_; }
  std::string out() const { return read_text(out_); }
  std::string err() const { return read_text(err_); }

 private:
  std::string out_;
  std::string err_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace uav::testing
