/*
 * Scans the arguments once into a CpOptions, where the first help flag or unknown option ends the
 * scan, and supplies the usage text.
 */
#include "cpdriver/options.hpp"

#include <string_view>

namespace uav {

CpOptions parse_cp_options(int argc, const char* const* argv) {
  CpOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // The size test comes first, so an empty argument is never indexed and a lone "-" counts as
    // plain.
    if (a.size() < 2 || a[0] != '-') continue;  // a plain argument
    if (a == "-local") {
      o.local = true;
    } else if (a == "-help" || a == "--help") {
      o.action = CpOptions::Action::help;
      return o;
    } else {
      o.action = CpOptions::Action::unknown_option;
      o.unknown = a;
      return o;
    }
  }
  return o;
}

std::string cp_usage() {
  return "Usage\n"
         "  -local Toggle local search\n"
         "  -help  Display this list of options\n"
         "  --help Display this list of options\n";
}

}  // namespace uav
