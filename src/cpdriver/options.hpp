#pragma once
// The command line of uavcp after its two numbers: one flag, "-local".
// The parser follows the conventional behaviour: arguments that do not start
// with '-' are ignored (the two numbers among them), "-help" and "--help"
// ask for the usage text, any other option is an error.

#include <string>

namespace uav {

struct CpOptions {
  enum class Action { run, help, unknown_option };
  Action action = Action::run;
  bool local = false;   // "-local" seen (once or more)
  std::string unknown;  // the offending option, for Action::unknown_option
};

CpOptions parse_cp_options(int argc, const char* const* argv);

// "Usage" and one line per option.
std::string cp_usage();

}  // namespace uav
