#pragma once
// The route durations of report lines "time\tlongest\t\td0\td1\t...\t\n",
// without the times, which differ from run to run.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace uav::testing {

inline std::vector<std::vector<std::int64_t>> durations_of_lines(const std::string& text) {
  std::vector<std::vector<std::int64_t>> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    double time = 0;
    std::int64_t longest = 0;
    fields >> time >> longest;
    std::vector<std::int64_t> durations;
    for (std::int64_t d; fields >> d;) durations.push_back(d);
    all.push_back(std::move(durations));
  }
  return all;
}

}  // namespace uav::testing
