/*
 * Draws a planning as one page: a title band, a square map and a legend. The SVG and PNG writers
 * differ only in the canvas they choose and in how they take its bytes; both go through the same
 * template, which sizes the canvas, runs draw_mission on it and writes the result atomically.
 * Positions reach the page through a Fit, which holds the centre and scale of the drawn extent,
 * and page_point, which applies it. The layout is computed once for the canvas and again while
 * drawing, from the same arguments, so the bands agree.
 */
#include "batch/mission_picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "batch/output_file.hpp"
#include "batch/sortie_drawing.hpp"
#include "draw/annotations.hpp"
#include "draw/svg_canvas.hpp"
#include "draw_cairo/cairo_canvas.hpp"
#include "mission/flight_plans.hpp"
#include "mission/mission_places.hpp"
#include "plans/leximin.hpp"

namespace uav {

namespace {

constexpr unsigned kInk = 0x000000;
constexpr unsigned kWhite = 0xFFFFFF;
constexpr unsigned kFrame = 0x999999;
constexpr double kTitleSize = 14.0;
constexpr double kTextSize = 11.0;
// Leaves the drawing area's outer 5% free for the markers.
constexpr double kFill = 0.9;
// Caps the legend's height. Machines past this number are still drawn on the map but share one
// closing line in the legend.
constexpr int kListedMachines = 24;

// The mapping from plane to page. The defaults stand for a scenario without positions.
struct Fit {
  double cx = 0.0, cy = 0.0;  // centre of the extent, in the positions' units
  double scale = 1.0;         // pixels per unit
};

// The extent of the nodes and of the own bases of machines (bases: none, or
// one per machine).
Fit fit(const Scenario& sc, std::span<const std::optional<Point>> bases = {}) {
  // Starting from opposite infinities lets the first point set all four bounds.
  double min_x = std::numeric_limits<double>::infinity(), max_x = -min_x;
  double min_y = min_x, max_y = -min_x;
  const auto extend = [&](const Point& p) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  };
  for (const Point& p : sc.positions()) extend(p);
  for (const auto& b : bases)
    if (b) extend(*b);
  Fit f;
  // Without positions the bounds may still be infinite, and their difference would give a useless
  // centre and scale.
  if (sc.positions().empty()) return f;
  const double extent = std::max(max_x - min_x, max_y - min_y);
  const MissionPictureLayout layout;
  // The larger side decides, so both fit: an extent of 5400 units gives 0.9 * 600 / 5400 = 0.1
  // pixels per unit. A single place has extent 0 and takes scale 1 to avoid dividing by zero.
  f.scale = extent > 0.0 ? kFill * layout.map / extent : 1.0;
  f.cx = (min_x + max_x) / 2.0;
  f.cy = (min_y + max_y) / 2.0;
  return f;
}

// Tells whether positions are metres on the ground, which the scale bar and the north arrow need
// to mean anything.
bool on_the_ground(const Mission& mission) {
  return mission.coordinates == Coordinates::local ||
         mission.coordinates == Coordinates::geographic;
}

// Wraps around the palette: machine 9 has the colour of machine 0.
unsigned machine_colour(std::size_t k) {
  return kMissionColours[k % std::size(kMissionColours)];
}

// A closed polygon filled with fill and outlined in ink.
void marker(Annotations& out, std::span<const std::pair<double, double>> points, unsigned fill) {
  // The fill goes first so that the outline, centred on the edge, is not half covered by it.
  out.fill_polygon(points, fill);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto& a = points[i];
    // The modulo joins the last corner back to the first.
    const auto& b = points[(i + 1) % points.size()];
    out.line(a.first, a.second, b.first, b.second, 1.0, kInk);
  }
}

// Triangle, square and diamond differ in shape, since colour already tells the machine. The legend
// draws the same shapes in white.
void start_marker(Annotations& out, double x, double y, unsigned fill) {
  const std::pair<double, double> p[] = {{x, y - 7.0}, {x + 6.5, y + 5.0}, {x - 6.5, y + 5.0}};
  marker(out, p, fill);
}

void end_marker(Annotations& out, double x, double y, unsigned fill) {
  const std::pair<double, double> p[] = {
      {x - 5.0, y - 5.0}, {x + 5.0, y - 5.0}, {x + 5.0, y + 5.0}, {x - 5.0, y + 5.0}};
  marker(out, p, fill);
}

void base_marker(Annotations& out, double x, double y, unsigned fill) {
  const std::pair<double, double> p[] = {{x, y - 7.5}, {x + 7.5, y}, {x, y + 7.5}, {x - 7.5, y}};
  marker(out, p, fill);
}

void task_marker(Annotations& out, double x, double y) {
  std::pair<double, double> p[12];
  // Twelve corners, 30 degrees apart, stand in for a white disc; the circle stroked over them with
  // the same radius hides the flat sides.
  for (int i = 0; i < 12; ++i) {
    const double a = i * 3.14159265358979323846 / 6.0;
    p[i] = {x + 4.0 * std::cos(a), y + 4.0 * std::sin(a)};
  }
  out.fill_polygon(p, kWhite);
  out.stroke_circle(x, y, 4.0, kInk);
}

void restricted_marker(Annotations& out, double x, double y) {
  out.fill_rect(x - 4.5, y - 4.5, 9.0, 9.0, kInk);
}

// An arrow from its middle (cx, cy), pointing at angle a (radians,
// counter-clockwise from east; page rows grow downwards).
void arrow(Annotations& out, double cx, double cy, double a, double length) {
  const double ux = std::cos(a);
  // Negated because page rows grow downwards: an angle of pi/2 gives uy = -1, which points up the
  // page.
  const double uy = -std::sin(a);
  const double half = length / 2.0;
  const double tip_x = cx + ux * half, tip_y = cy + uy * half;
  const double head = 7.0;
  // The shaft ends at the base of the head, not at the tip, so its 2-pixel width does not blunt
  // the point.
  const double base_x = tip_x - ux * head, base_y = tip_y - uy * head;
  out.line(cx - ux * half, cy - uy * half, base_x, base_y, 2.0, kInk);
  // (-uy, ux) is perpendicular to the direction, which puts the two back corners 4 pixels to
  // either side of the shaft.
  const std::pair<double, double> points[] = {{tip_x, tip_y},
                                              {base_x - uy * 4.0, base_y + ux * 4.0},
                                              {base_x + uy * 4.0, base_y - ux * 4.0}};
  out.fill_polygon(points, kInk);
}

// Only durations in seconds can be shown as a time; in another unit the plain number is given and
// the subtitle names the unit.
std::string duration_text(const Mission& mission, std::int64_t d) {
  if (mission.durations_unit == "seconds") return hours_minutes_seconds(d);
  return std::to_string(d);
}

std::string metres_text(double metres) {
  // %g drops trailing zeros: 2000 becomes "2 km" and 500 becomes "500 m".
  char text[32];
  if (metres >= 1000.0)
    std::snprintf(text, sizeof text, "%g km", metres / 1000.0);
  else
    std::snprintf(text, sizeof text, "%g m", metres);
  return text;
}

int listed(const Scenario& sc) {
  return std::min(sc.nb_machines(), kListedMachines);
}

ScaleBar scale_bar(const Fit& f) {
  const MissionPictureLayout layout;
  // The longest of 1, 2, 5 times a power of ten that fits a quarter of the width.
  const double target = layout.width / 4.0 / f.scale;
  // At 0.1 pixels per metre the target is 600 / 4 / 0.1 = 1500, so unit is 1000; 2000 is already
  // too long, and the bar is 1000 m or 100 pixels.
  double unit = std::pow(10.0, std::floor(std::log10(target)));
  double metres = unit;
  // The factor 10 covers a log10 that rounds to just under a whole power, which would make unit
  // ten times too small.
  for (double factor : {2.0, 5.0, 10.0})
    if (unit * factor <= target) metres = unit * factor;
  return {metres, metres * f.scale};
}

PagePoint page_point(const Fit& f, Point p) {
  const MissionPictureLayout layout;
  // The centre of the extent lands in the middle of the map, at (300, 344) with the default
  // layout. Subtracting y puts north at the top.
  return {layout.width / 2.0 + (p.x - f.cx) * f.scale,
          layout.map_top() + layout.map / 2.0 - (p.y - f.cy) * f.scale};
}

// Machine k's sorties, each from where it leaves to where it lands, legs at
// the base dashed; its base a hexagon.
void draw_sorties(Annotations& out, const Mission& mission, const Scenario& sc, const Fit& f, int k,
                  const std::vector<FlownSortie>& sorties) {
  const unsigned colour = machine_colour(static_cast<std::size_t>(k));
  const auto at = [&](Point p) {
    const PagePoint q = page_point(f, p);
    return PagePair{q.x, q.y};
  };
  for (std::size_t i = 0; i < sorties.size(); ++i) {
    const SortiePlace from = sortie_departure(i);
    const SortiePlace to = sortie_landing(i, sorties.size());
    SortieStroke stroke;
    // The points run from departure through the tasks in flying order to landing, so the first and
    // last legs are the ones that may be dashed.
    stroke.points.push_back(at(place_on_plane(mission, sc, k, from)));
    for (int t : sorties[i].tasks)
      stroke.points.push_back(at(sc.positions()[static_cast<std::size_t>(t)]));
    stroke.points.push_back(at(place_on_plane(mission, sc, k, to)));
    stroke.dashed_first = from == SortiePlace::base;
    stroke.dashed_last = to == SortiePlace::base;
    draw_sortie(out, stroke, 3.0, colour);
  }
}

void draw_mission(Annotations& out, const Mission& mission, const Scenario& sc,
                  const Solution& solution) {
  const Plans& plans = solution.routes();
  const CostVector& durations = solution.durations();
  const bool sorties = solution.has_sorties();
  const MissionPictureLayout layout = mission_picture_layout(sc, sorties);
  // Own bases count in the extent, otherwise a base far from the nodes could fall outside the
  // frame.
  const Fit f = fit(sc, mission.bases);
  const auto page = [&](int node) {
    return page_point(f, sc.positions()[static_cast<std::size_t>(node)]);
  };
  const double width = layout.width;

  // Title: the mission, then what the picture shows.
  out.text(6.0, 18.0, mission_title(mission), kTitleSize, width - 12.0);
  std::string subtitle =
      std::to_string(sc.nb_tasks()) + " tasks, " + std::to_string(sc.nb_machines()) + " machines";
  // A solution without durations has no longest route to read, so the subtitle stops after the
  // counts.
  if (!durations.empty()) {
    subtitle += " \u2014 longest route " + duration_text(mission, Leximin(durations).sorted()[0]);
    subtitle +=
        mission.durations_unit == "seconds" ? " (h:mm:ss)" : " (" + mission.durations_unit + ")";
  }
  out.text(6.0, 36.0, subtitle, kTextSize, width - 12.0);

  // The drawing area: a frame, the routes, the tasks, then starts and ends.
  const double top = layout.map_top();
  out.stroke_rect(0.5, top + 0.5, width - 1.0, layout.map - 1.0, kFrame);
  // With no positions the frame stays empty, but the title and legend are still drawn.
  if (!sc.positions().empty()) {
    for (std::size_t k = 0; k < plans.size(); ++k) {
      // A machine with sorties is drawn from them alone; its plain route would add legs that skip
      // the returns to base.
      if (const std::vector<FlownSortie>* flown = sorties_of(solution, k)) {
        draw_sorties(out, mission, sc, f, static_cast<int>(k), *flown);
        continue;
      }
      // Joins consecutive nodes, so a plan of fewer than two nodes draws nothing.
      for (std::size_t i = 1; i < plans[k].size(); ++i) {
        const PagePoint a = page(plans[k][i - 1]);
        const PagePoint b = page(plans[k][i]);
        out.line(a.x, a.y, b.x, b.y, 3.0, machine_colour(k));
      }
    }
    // Bases under the starts and ends that may share their place.
    for (int k = 0; k < sc.nb_machines(); ++k) {
      if (sorties_of(solution, static_cast<std::size_t>(k)) == nullptr) continue;
      const PagePoint b = page_point(f, place_on_plane(mission, sc, k, SortiePlace::base));
      base_hexagon(out, b.x, b.y, 10.0, machine_colour(static_cast<std::size_t>(k)));
    }
    // Task numbers are also node numbers, so t indexes the positions directly.
    for (int t = 0; t < sc.nb_tasks(); ++t) {
      const PagePoint p = page(t);
      if (sc.is_kind0(t))
        restricted_marker(out, p.x, p.y);
      else
        task_marker(out, p.x, p.y);
    }
    for (int k = 0; k < sc.nb_machines(); ++k) {
      const unsigned colour = machine_colour(static_cast<std::size_t>(k));
      const PagePoint s = page(sc.start_node(k));
      const PagePoint e = page(sc.end_node(k));
      // Compares places, not node numbers: a machine's start and end may be two nodes at one spot,
      // where separate markers would cover each other. The coordinates must be exactly equal.
      if (sc.positions()[static_cast<std::size_t>(sc.start_node(k))] ==
          sc.positions()[static_cast<std::size_t>(sc.end_node(k))]) {
        base_marker(out, s.x, s.y, colour);
      } else {
        start_marker(out, s.x, s.y, colour);
        end_marker(out, e.x, e.y, colour);
      }
    }
    if (on_the_ground(mission)) {
      // Scale bar at the lower left, north arrow at the upper right.
      const ScaleBar bar = scale_bar(f);
      const double x0 = 16.0, y = top + layout.map - 16.0;
      out.line(x0, y, x0 + bar.pixels, y, 3.0, kInk);
      out.line(x0, y - 5.0, x0, y + 1.5, 1.5, kInk);
      out.line(x0 + bar.pixels, y - 5.0, x0 + bar.pixels, y + 1.5, 1.5, kInk);
      out.text(x0, y - 7.0, metres_text(bar.metres), kTextSize, 120.0);
      const double nx = width - 24.0, ny = top + 40.0;
      arrow(out, nx, ny, 3.14159265358979323846 / 2.0, 30.0);
      out.text(nx - 4.0, ny - 18.0, "N", kTextSize, 20.0);
    }
  }

  // Legend: the wind and the markers, then one entry per machine.
  const double y0 = layout.legend_top();
  const double row = MissionPictureLayout::kRow;
  // mid0 is the centre line of the row's markers and base0 the text baseline that centres the
  // words on it. With the default layout they are 655 and 659.5, and later rows add 18 to both.
  const double mid0 = y0 + row / 2.0 + 2.0;
  const double base0 = mid0 + kTextSize / 2.0 - 1.0;
  // The arrow takes its angle from the scenario, in radians from east, while the text uses the
  // mission's own bearing in degrees.
  if (mission.wind_speed > 0.0) {
    arrow(out, 18.0, mid0, sc.wind_direction(), 22.0);
    char text[96];
    std::snprintf(text, sizeof text, "wind %g m/s %s", mission.wind_speed,
                  wind_from_text(mission.wind_from).c_str());
    out.text(36.0, base0, text, kTextSize, 200.0);
  } else {
    out.text(36.0, base0, "no wind", kTextSize, 200.0);
  }
  task_marker(out, 260.0, mid0);
  out.text(270.0, base0, "task", kTextSize, 60.0);
  restricted_marker(out, 340.0, mid0);
  out.text(350.0, base0, "restricted task", kTextSize, 100.0);
  const double mid1 = mid0 + row, base1 = base0 + row;
  start_marker(out, 18.0, mid1, kWhite);
  out.text(30.0, base1, "start", kTextSize, 60.0);
  end_marker(out, 100.0, mid1, kWhite);
  out.text(112.0, base1, "end", kTextSize, 60.0);
  base_marker(out, 170.0, mid1, kWhite);
  out.text(182.0, base1, "base (start and end)", kTextSize, 140.0);
  out.text(340.0, base1, "in each machine's colour", kTextSize, 200.0);
  // This third row exists only when the layout was asked for sorties, which sets key_rows to 3;
  // the two conditions must stay the same.
  if (sorties) {
    const double mid2 = mid1 + row, base2 = base1 + row;
    base_hexagon(out, 18.0, mid2, 7.0, kWhite);
    out.text(30.0, base2, "base between sorties", kTextSize, 140.0);
    dashed_line(out, {170.0, mid2}, {206.0, mid2}, 3.0, kInk);
    out.text(214.0, base2, "flight to or from the base between sorties", kTextSize, 300.0);
  }

  // The 4-pixel gap and the row height must match the sum in mission_picture_layout, or the last
  // lines run off the canvas.
  const double machines_top = y0 + layout.key_rows * row + 4.0;
  const double column = width / 2.0;
  for (int k = 0; k < listed(sc); ++k) {
    const auto uk = static_cast<std::size_t>(k);
    const double x = (k % 2) * column + 8.0;
    const int line = k / 2;  // two machines a line
    const double y = machines_top + line * row;
    out.fill_rect(x, y + 4.0, 22.0, 9.0, machine_colour(uk));
    const auto& id = mission.machine_ids[uk];
    // String ids are shown without the quotes that dump() would add.
    std::string entry = id.is_string() ? id.get<std::string>() : id.dump();
    if (uk < durations.size()) entry += ": " + duration_text(mission, durations[uk]);
    if (uk < plans.size()) {
      // A plan also holds nodes that are not tasks, such as its start and end, so its size would
      // overstate the count.
      const long tasks = std::count_if(plans[uk].begin(), plans[uk].end(),
                                       [&](int node) { return sc.numbering().is_task(node); });
      entry += ", " + std::to_string(tasks) + (tasks == 1 ? " task" : " tasks");
    }
    if (const std::vector<FlownSortie>* flown = sorties_of(solution, uk))
      entry +=
          " in " + std::to_string(flown->size()) + (flown->size() == 1 ? " sortie" : " sorties");
    out.text(x + 30.0, y + 8.5 + kTextSize / 2.0 - 1.0, entry, kTextSize, column - 44.0);
  }
  if (sc.nb_machines() > listed(sc)) {
    const int line = (listed(sc) + 1) / 2;
    const double y = machines_top + line * row;
    out.text(8.0, y + 8.5 + kTextSize / 2.0 - 1.0,
             "and " + std::to_string(sc.nb_machines() - listed(sc)) +
                 " more machines (colours repeat every 9)",
             kTextSize, width - 16.0);
  }
}

}  // namespace

MissionPictureLayout mission_picture_layout(const Scenario& sc, bool sorties) {
  MissionPictureLayout layout;
  layout.key_rows = sorties ? 3 : 2;
  // Rounds up for an odd machine and adds the closing line when some are left out. 5 machines take
  // 3 rows, so without sorties the legend is 36 + 4 + 54 + 6 = 100 pixels; 30 machines take 13
  // rows and 280 pixels.
  const int rows = (listed(sc) + 1) / 2 + (sc.nb_machines() > kListedMachines ? 1 : 0);
  layout.legend =
      layout.key_rows * MissionPictureLayout::kRow + 4 + rows * MissionPictureLayout::kRow + 6;
  return layout;
}

// Fits the nodes alone, without the machines' own bases; the overload that takes the mission
// counts those too.
PagePoint mission_page_point(const Scenario& sc, int node) {
  return page_point(fit(sc), sc.positions()[static_cast<std::size_t>(node)]);
}

PagePoint mission_page_point(const Mission& mission, const Scenario& sc, Point p) {
  return page_point(fit(sc, mission.bases), p);
}

ScaleBar mission_scale_bar(const Scenario& sc) {
  return scale_bar(fit(sc));
}

std::string mission_title(const Mission& mission) {
  // An unnamed mission shows its file name without directories: "a/b.json" gives "b.json", and a
  // path without a slash is kept whole.
  if (!mission.name.empty()) return mission.name;
  const std::size_t slash = mission.file.rfind('/');
  return slash == std::string::npos ? mission.file : mission.file.substr(slash + 1);
}

std::string wind_from_text(double from_degrees) {
  // Rounding comes before the modulo, so 359.6 becomes 360 and then 0, not "360".
  const long degrees = std::lround(from_degrees) % 360;
  return "from " + std::to_string(degrees) + "\u00B0";
}

namespace {

// The picture drawn on a canvas of the given kind; bytes(canvas) is the file.
template <class Canvas, class Bytes>
void write_mission_picture(const Mission& mission, const Scenario& sc, const Solution& solution,
                           const std::string& path, Bytes bytes) {
  const MissionPictureLayout layout = mission_picture_layout(sc, solution.has_sorties());
  Canvas canvas(layout.title, layout.legend);
  canvas.open(" 600x600", layout.width, layout.map);
  canvas.clear();
  draw_mission(canvas, mission, sc, solution);
  // The picture is complete in memory before the file is touched, so an exception while drawing
  // leaves path as it was. The size is passed along because PNG data may contain zero bytes.
  const std::string data = bytes(canvas);
  write_file_atomically(path, [&data](int fd) { write_all(fd, data.data(), data.size()); });
}

}  // namespace

void write_mission_svg(const Mission& mission, const Scenario& sc, const Solution& solution,
                       const std::string& path) {
  write_mission_picture<SvgCanvas>(mission, sc, solution, path,
                                   [](SvgCanvas& canvas) { return canvas.document(); });
}

void write_mission_png(const Mission& mission, const Scenario& sc, const Solution& solution,
                       const std::string& path) {
  write_mission_picture<CairoCanvas>(mission, sc, solution, path,
                                     [](CairoCanvas& canvas) { return canvas.png(); });
}

}  // namespace uav
