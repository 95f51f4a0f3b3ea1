#pragma once
// A minimal reader of EUC_2D TSPLIB files for the benchmark only (uavbatch
// reads TSPLIB files itself through --mission): node 1 is the depot where all
// machines start and end, every other node a task with no service time, legs
// of nint(euclid * scale) (scale 1: TSPLIB's integer convention).

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "scenario/scenario.hpp"
#include "scenario/scenario_data.hpp"

namespace uav::bench {

struct Coordinates {
  std::vector<double> x, y;
};

inline Coordinates read_euc2d(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  Coordinates c;
  std::string line;
  bool coords = false;
  while (std::getline(in, line)) {
    if (line.find("EDGE_WEIGHT_TYPE") != std::string::npos &&
        line.find("EUC_2D") == std::string::npos)
      throw std::runtime_error(path + ": only EUC_2D is read here");
    if (line.rfind("NODE_COORD_SECTION", 0) == 0) {
      coords = true;
      continue;
    }
    if (line.rfind("EOF", 0) == 0) break;
    if (!coords) continue;
    std::istringstream fields(line);
    int id = 0;
    double x = 0, y = 0;
    if (fields >> id >> x >> y) {
      c.x.push_back(x);
      c.y.push_back(y);
    }
  }
  if (c.x.size() < 2) throw std::runtime_error(path + ": fewer than two nodes");
  return c;
}

// The scenario of M machines on the file's nodes: one table shared by every
// machine, every task free (no capacity applies).
inline Scenario tsplib_scenario(const Coordinates& c, int machines, double scale) {
  const int n = static_cast<int>(c.x.size()) - 1;  // tasks
  const int nodes = n + 2 * machines;
  const auto node_point = [&](int v) {
    const std::size_t i = v < n ? static_cast<std::size_t>(v) + 1 : 0;  // depot otherwise
    return std::pair<double, double>{c.x[i], c.y[i]};
  };
  std::vector<int> table(static_cast<std::size_t>(nodes) * static_cast<std::size_t>(nodes));
  for (int i = 0; i < nodes; ++i)
    for (int j = 0; j < nodes; ++j) {
      const auto [xi, yi] = node_point(i);
      const auto [xj, yj] = node_point(j);
      const double d = std::sqrt((xi - xj) * (xi - xj) + (yi - yj) * (yi - yj)) * scale;
      table[static_cast<std::size_t>(i) * static_cast<std::size_t>(nodes) +
            static_cast<std::size_t>(j)] = static_cast<int>(d + 0.5);
    }
  ScenarioData data;
  data.nb_tasks = n;
  data.nb_machines = machines;
  data.task_kind.assign(static_cast<std::size_t>(n), kFreeKind);
  data.legs.push_back(std::move(table));
  return Scenario::from_data(std::move(data));
}

}  // namespace uav::bench
