#pragma once
// Whole files and their lines.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace uav::testing {

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The last field of every row of a comma-separated text after its header
// row, one per line (a row's carriage return dropped).
inline std::string last_fields(const std::string& csv) {
  std::string fields;
  std::istringstream rows(csv);
  std::string row;
  std::getline(rows, row);  // header
  while (std::getline(rows, row)) {
    if (!row.empty() && row.back() == '\r') row.pop_back();
    fields += row.substr(row.rfind(',') + 1) + "\n";
  }
  return fields;
}

}  // namespace uav::testing
