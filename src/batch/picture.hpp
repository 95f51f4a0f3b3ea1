#pragma once
// Pictures of a planning as the window shows it, with a title band above the
// 600 x 600 drawing area (which keeps its geometry, markers and colours).

#include <string>

#include "plans/planning.hpp"
#include "scenario/scenario.hpp"
#include "search/planning_problem.hpp"

namespace uav {

// Height of the title band above the drawing area, in pixels.
inline constexpr int kTitleBand = 24;

// "40 tasks, 4 machines — longest 1234, durations 1200 1234 1100 1000".
std::string title_line(const Scenario& sc, const CostVector& durations);

// Draws plans through Display (markers, then routes) and writes the picture
// at path, atomically.
void write_svg(const Scenario& sc, const Plans& plans, const std::string& title,
               const std::string& path);
void write_png(const Scenario& sc, const Plans& plans, const std::string& title,
               const std::string& path);

}  // namespace uav
