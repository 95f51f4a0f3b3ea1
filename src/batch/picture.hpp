#pragma once
// Pictures of a planning: the 600 x 600 drawing area exactly as the window
// shows it (geometry, markers and colours unchanged), a title band above it
// with the scenario and the cost, and a legend band below it with the wind
// and, for each machine, its colour, where it starts and its route duration.
// A machine with an endurance (its base is its start) is drawn by its
// sorties: the legs to and from its base between sorties dashed, its base a
// hexagon in its colour.

#include <span>
#include <string>
#include <utility>

#include "draw/annotations.hpp"
#include "plans/planning.hpp"
#include "run/solution.hpp"
#include "scenario/scenario.hpp"
#include "search/planning_problem.hpp"

namespace uav {

// Height of the title band above the drawing area, in pixels.
inline constexpr int kTitleBand = 24;
// Machines listed one by one in the legend; more are summed up in one line.
inline constexpr int kLegendMachines = 24;

// Where the parts of a picture lie, in pixels from the top.
struct PictureLayout {
  int width = 0;
  int top = kTitleBand;  // first row of the drawing area
  int map_height = 0;
  int legend = 0;  // height of the legend band below the drawing area
  int height() const noexcept { return top + map_height + legend; }
};

// With sorties, one more row below the machines: the key to bases and dashes.
PictureLayout picture_layout(const Scenario& sc, bool sorties = false);

// "40 tasks, 4 machines — cost 900 899 888 887": the cost is the vector of
// route durations sorted from the longest, as the search compares them.
std::string title_line(const Scenario& sc, const CostVector& durations);

// Draws the title and the legend of a planning with these durations (and,
// when solution is given and flies sorties, each machine's number of sorties
// and the key to them).
void draw_annotations(Annotations& out, const PictureLayout& layout, const Scenario& sc,
                      const CostVector& durations, const Solution* solution = nullptr);

// Draws plans through Display (markers, then routes), adds the title and the
// legend, and writes the picture at path, atomically.
void write_svg(const Scenario& sc, const Solution& solution, const std::string& path);
void write_png(const Scenario& sc, const Solution& solution, const std::string& path);

}  // namespace uav
