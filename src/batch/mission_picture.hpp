#pragma once
// Pictures of a planning of a mission, for the people who fly it: the mission's
// name as the title, the machines by their ids with their route durations as
// h:mm:ss, restricted tasks told apart from the others, every start and end
// (a base when a machine ends where it starts) marked in its machine's colour,
// each sortie of a machine with an endurance drawn from where it leaves to
// where it lands, the flights at its base between sorties dashed and that
// base a hexagon in its colour,
// a scale bar in metres and a north arrow when the positions are metres on the
// ground (local or geographic missions), and the wind as speed and the
// direction it blows from.
//
// Routes take the colours of kMissionColours: Paul Tol's "muted" qualitative
// scheme, chosen because its nine colours stay distinct from each other under
// the common colour-vision deficiencies (protanopia, deuteranopia,
// tritanopia) and none is too light to see as a line on white, unlike the
// yellow of the schemes with fewer colours. Machines beyond nine repeat them.

#include <string>

#include "mission/mission.hpp"
#include "plans/leximin.hpp"
#include "plans/planning.hpp"
#include "run/solution.hpp"
#include "scenario/scenario.hpp"

namespace uav {

inline constexpr unsigned kMissionColours[9] = {0x332288, 0x88CCEE, 0x44AA99, 0x117733, 0x999933,
                                                0xDDCC77, 0xCC6677, 0x882255, 0xAA4499};

// Where the parts of a mission picture lie, in pixels from the top-left corner.
struct MissionPictureLayout {
  int width = 600;
  int title = 44;  // height of the title band
  int map = 600;   // the drawing area is map x map below the title band
  int legend = 0;  // height of the legend band below the drawing area
  int height() const noexcept { return title + map + legend; }
  int map_top() const noexcept { return title; }
  // The legend's rows: wind and markers, then the machines two by row.
  int legend_top() const noexcept { return title + map; }
  // Rows of the key to the markers: a third one for bases and the dashed
  // flights between sorties when a machine flies sorties.
  int key_rows = 2;
  static constexpr int kRow = 18;
};

MissionPictureLayout mission_picture_layout(const Scenario& sc, bool sorties = false);

// The page position of node i in the drawing area (fitted to the mission's
// extent, north up).
struct PagePoint {
  double x = 0.0;
  double y = 0.0;
};
PagePoint mission_page_point(const Scenario& sc, int node);
// The page position of p (on the plane of sc's positions) in the drawing of
// mission, whose extent also holds the machines' own bases.
PagePoint mission_page_point(const Mission& mission, const Scenario& sc, Point p);

// The length of the scale bar in metres and in pixels, for a drawing of sc.
struct ScaleBar {
  double metres = 0.0;
  double pixels = 0.0;
};
ScaleBar mission_scale_bar(const Scenario& sc);

// The title of the picture: the mission's name (else its file's name).
std::string mission_title(const Mission& mission);

// "from 340°": the direction the wind blows from, in whole degrees (0..359).
std::string wind_from_text(double from_degrees);

void write_mission_svg(const Mission& mission, const Scenario& sc, const Solution& solution,
                       const std::string& path);
void write_mission_png(const Mission& mission, const Scenario& sc, const Solution& solution,
                       const std::string& path);

}  // namespace uav
