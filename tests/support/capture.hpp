#pragma once
// Test helpers: what a call writes on standard output and standard error, and
// which failure a call raises.

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "utils/failure.hpp"
#include "utils/fatal.hpp"

namespace uav::testing {

inline std::string read_file(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

struct Reported {
  int status = -1;
  std::string out;  // standard output (everything, in order, when merged)
  std::string err;  // standard error (empty when merged)
};

// Runs body under run_reporting_failures with file descriptors 1 and 2 sent to
// temporary files, or both to one file when merged, so that the order of the
// two streams shows.
inline Reported run_captured(const std::function<void()>& body, bool merged = false) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::FILE* out = std::tmpfile();
  std::FILE* err = merged ? out : std::tmpfile();
  const int saved_out = dup(1);
  const int saved_err = dup(2);
  dup2(fileno(out), 1);
  dup2(fileno(err), 2);
  Reported r;
  r.status = run_reporting_failures(body);
  // Whatever the handler left in the buffer lands after its report.
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  r.out = read_file(out);
  if (!merged) r.err = read_file(err);
  std::fclose(out);
  if (!merged) std::fclose(err);
  return r;
}

// The text of the failure that f raises ("no failure" if it returns).
template <class F>
std::string failure_of(F&& f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.text();
  }
  return "no failure";
}

inline const std::string kIndexOutOfBounds = "Invalid_argument(\"index out of bounds\")";
inline const std::string kArrayMake = "Invalid_argument(\"Array.make\")";
inline const std::string kRandomInt = "Invalid_argument(\"Random.int\")";
inline const std::string kIntOfString = "Failure(\"int_of_string\")";
inline const std::string kTl = "Failure(\"tl\")";
inline const std::string kNotFound = "Not_found";
inline const std::string kOutOfMemory = "Out_of_memory";

}  // namespace uav::testing
