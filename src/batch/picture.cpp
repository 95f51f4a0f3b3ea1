/*
 * Draws a planning as an SVG or PNG picture: a title band on top, the map in the middle, a legend
 * below. picture_layout sets the height of each band, and both writers build their canvas from it,
 * hand the canvas to a Painter, draw the routes and then add the title and legend on the same
 * canvas. The legend's height and the places of its rows both come from legend_rows, so a row
 * added in one place must be counted in the other. The finished picture is held in memory and then
 * replaces the file in one step.
 */
#include "batch/picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>

#include "batch/output_file.hpp"
#include "batch/sortie_drawing.hpp"
#include "draw/painter.hpp"
#include "draw/svg_canvas.hpp"
#include "draw_cairo/cairo_canvas.hpp"
#include "plans/leximin.hpp"

namespace uav {

namespace {

// Heights of the legend's parts, top to bottom: the wind row, then the rows of entries, then a
// margin. Three rows of entries take 26 + 3 * 18 + 6 = 86.
constexpr int kWindRow = 26;
constexpr int kMachineRow = 18;
constexpr int kLegendMargin = 6;
constexpr double kTitleSize = 13.0;
constexpr double kLegendSize = 11.0;
constexpr unsigned kInk = 0x000000;

int listed_machines(const Scenario& sc) {
  return std::min(sc.nb_machines(), kLegendMachines);
}

// Two machines share a row, rounded up: 5 listed machines take (5 + 1) / 2 = 3 rows. One more row
// holds the "and N more machines" line when some are left out.
int legend_rows(const Scenario& sc) {
  return (listed_machines(sc) + 1) / 2 + (sc.nb_machines() > kLegendMachines ? 1 : 0);
}

// The s goes at the very end, so word may be a phrase: 3 and "more machine" give "3 more
// machines". Zero takes the plural.
std::string plural(int n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// An arrow of the given length centred on (cx, cy), pointing at angle a
// (radians, counter-clockwise from the x axis, y up as in the drawing area).
void arrow(Annotations& out, double cx, double cy, double a, double length) {
  const double ux = std::cos(a);
  const double uy = -std::sin(a);  // page rows grow downwards
  const double half = length / 2.0;
  const double tip_x = cx + ux * half;
  const double tip_y = cy + uy * half;
  const double head = 7.0;
  // The shaft ends where the head begins, so its square end does not show at the tip. With a = 0,
  // length 22 and cx = 20, the tail is at 9, the head's base at 24 and the tip at 31, with the
  // corners 4 above and below the base.
  const double base_x = tip_x - ux * head;
  const double base_y = tip_y - uy * head;
  out.line(cx - ux * half, cy - uy * half, base_x, base_y, 2.0, kInk);
  const std::pair<double, double> points[] = {{tip_x, tip_y},
                                              {base_x - uy * 4.0, base_y + ux * 4.0},
                                              {base_x + uy * 4.0, base_y - ux * 4.0}};
  out.fill_polygon(points, kInk);
}

// The window's thin line from a to b in dashes (window points).
void dashed_window_line(Canvas& canvas, WindowPoint a, WindowPoint b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  const int dashes = dash_count(length);
  for (int i = 0; i < dashes; ++i) {
    const double from = i * (kDashOn + kDashOff);
    // The last dash is cut at b, so the line never runs past its end point. Each end is then
    // rounded, as window points are whole numbers.
    const double to = std::min(from + kDashOn, length);
    const WindowPoint dash[] = {{static_cast<int>(std::lround(a.x + dx * from / length)),
                                 static_cast<int>(std::lround(a.y + dy * from / length))},
                                {static_cast<int>(std::lround(a.x + dx * to / length)),
                                 static_cast<int>(std::lround(a.y + dy * to / length))}};
    canvas.draw_polyline(dash);
  }
}

// The planning as the window draws it; a machine with an endurance (whose
// base is its start) flies each sortie from where it leaves to where it
// lands, the legs at its base dashed, its base a hexagon in its colour.
void draw_routes(Painter& painter, Annotations& out, const PictureLayout& layout,
                 const Scenario& sc, const Solution& solution) {
  const Plans& plans = solution.routes();
  // Without sorties the Painter's own drawing is the whole planning, and nothing below is needed.
  if (!solution.has_sorties()) {
    painter.draw_planning(plans);
    return;
  }
  // The routes of machines without an endurance as the window draws them,
  // the others by their sorties below.
  Plans drawn = plans;
  // Cleared, not erased: the other routes must keep their index, which is the number of their
  // machine.
  for (std::size_t k = 0; k < drawn.size(); ++k)
    if (sorties_of(solution, k) != nullptr) drawn[k].clear();
  painter.draw_planning(drawn);
  const auto window = [&](int node) {
    return trans(sc, sc.positions()[static_cast<std::size_t>(node)]);
  };
  Canvas& canvas = painter.canvas();
  for (std::size_t k = 0; k < plans.size(); ++k) {
    const std::vector<FlownSortie>* flown = sorties_of(solution, k);
    if (flown == nullptr) continue;
    const int machine = static_cast<int>(k);
    // The same choice as in the legend of draw_annotations; the two must stay alike for the key to
    // match the routes.
    const unsigned colour = kPlanColours[k % std::size(kPlanColours)];
    const WindowPoint base = window(sc.start_node(machine));
    // Annotations use page coordinates with y downwards, while window points have y upwards, so
    // the row is flipped. On a map 500 high, y = 0 becomes top + 499.5 and y = 499 becomes top +
    // 0.5; the halves aim at the middle of a pixel.
    base_hexagon(out, base.x + 0.5, layout.top + layout.map_height - 1 - base.y + 0.5, 5.0, colour);
    canvas.set_colour(colour);
    for (std::size_t i = 0; i < flown->size(); ++i) {
      const bool last = i + 1 == flown->size();
      std::vector<WindowPoint> points{base};
      for (int t : (*flown)[i].tasks) points.push_back(window(t));
      points.push_back(last ? window(sc.end_node(machine)) : base);
      for (std::size_t j = 1; j < points.size(); ++j) {
        // Only the legs at the base between two sorties are dashed; the first departure and the
        // final arrival are solid. For sorties {3, 5} and {7}: base-3 and 3-5 solid, 5-base and
        // base-7 dashed, 7-end solid.
        const bool dashed = (j == 1 && i > 0) || (j + 1 == points.size() && !last);
        if (dashed) {
          dashed_window_line(canvas, points[j - 1], points[j]);
        } else {
          const WindowPoint leg[] = {points[j - 1], points[j]};
          canvas.draw_polyline(leg);
        }
      }
    }
  }
}

}  // namespace

// sorties must agree with has_sorties() of the solution given to draw_annotations: it reserves the
// last row, where the key to the sorties goes. Without it that key would fall below the legend.
PictureLayout picture_layout(const Scenario& sc, bool sorties) {
  PictureLayout layout;
  layout.width = sc.size_x();
  layout.top = kTitleBand;
  layout.map_height = sc.size_y();
  layout.legend = kWindRow + (legend_rows(sc) + (sorties ? 1 : 0)) * kMachineRow + kLegendMargin;
  return layout;
}

// Without durations only the counts are shown, as in "3 tasks, 1 machine". The costs follow the
// order of Leximin, not that of the machines, so the first one need not belong to machine 0.
std::string title_line(const Scenario& sc, const CostVector& durations) {
  std::string title = plural(sc.nb_tasks(), "task") + ", " + plural(sc.nb_machines(), "machine");
  if (durations.empty()) return title;
  const Leximin order(durations);
  title += " \u2014 cost";
  for (const std::int64_t d : order.sorted()) title += " " + std::to_string(d);
  return title;
}

// solution may be null: the machines are then listed without sortie counts, and the key to the
// sorties is left out.
void draw_annotations(Annotations& out, const PictureLayout& layout, const Scenario& sc,
                      const CostVector& durations, const Solution* solution) {
  const double margin = 4.0;
  out.text(margin, (kTitleBand + kTitleSize) / 2.0 - 2.0, title_line(sc, durations), kTitleSize,
           layout.width - 2 * margin);

  const double y0 = layout.top + layout.map_height;
  // The wind, then a key to the task markers, drawn as the drawing area draws them.
  const double wind_mid = y0 + kWindRow / 2.0;
  // Text is placed by its baseline, so it goes a little below the middle of the row to look
  // centred: 11 / 2 - 1 = 4.5 lower.
  const double baseline = wind_mid + kLegendSize / 2.0 - 1.0;
  if (sc.wind_speed() > 0.0) {
    arrow(out, 20.0, wind_mid, sc.wind_direction(), 22.0);
    char speed[32];
    // %g drops useless zeros: 5.0 is written "5", where std::to_string would give "5.000000".
    std::snprintf(speed, sizeof speed, "%g", sc.wind_speed());
    out.text(38.0, baseline, std::string("wind ") + speed + ", blowing the way the arrow points",
             kLegendSize, 260.0);
  } else {
    out.text(38.0, baseline, "no wind", kLegendSize, 260.0);
  }
  out.stroke_rect(330.5 - 3, wind_mid - 3, 6, 6, kInk);
  out.text(342.0, baseline, "task of kind 0", kLegendSize, 110.0);
  out.stroke_circle(460.5, wind_mid, 4, kInk);
  out.text(472.0, baseline, "other task", kLegendSize, 120.0);

  // One entry per machine, in two columns.
  const int listed = listed_machines(sc);
  const double column_width = layout.width / 2.0;
  for (int k = 0; k < listed; ++k) {
    // Even machines go left, odd ones right. In a picture 800 wide, machine 3 starts at x = 400 +
    // 8 = 408, in the second row, at y0 + 26 + 18.
    const double x = (k % 2) * column_width + 8.0;
    // Two entries per row: the row is a whole number.
    // NOLINTNEXTLINE(bugprone-integer-division)
    const double y = y0 + kWindRow + static_cast<double>(k / 2) * kMachineRow;
    const unsigned colour = kPlanColours[static_cast<std::size_t>(k) % std::size(kPlanColours)];
    out.fill_rect(x, y + 5.0, 18.0, 8.0, colour);
    out.stroke_rect(x + 0.5, y + 5.5, 17.0, 7.0, kInk);
    // The start is given in window coordinates, after trans, so the numbers in the legend may
    // differ from the positions in the scenario.
    const WindowPoint start = trans(sc, sc.positions()[static_cast<std::size_t>(sc.start_node(k))]);
    std::string entry = "machine " + std::to_string(k);
    // durations may be shorter than the list of machines, or empty; a machine beyond its end is
    // listed without a duration.
    if (static_cast<std::size_t>(k) < durations.size())
      entry += ": duration " + std::to_string(durations[static_cast<std::size_t>(k)]);
    // A null result means the machine has no sorties of its own, and its entry then gives no
    // count.
    if (const std::vector<FlownSortie>* flown =
            solution == nullptr ? nullptr : sorties_of(*solution, static_cast<std::size_t>(k)))
      entry += " in " + plural(static_cast<int>(flown->size()), "sortie");
    entry += ", starts at (" + std::to_string(start.x) + ", " + std::to_string(start.y) + ")";
    out.text(x + 26.0, y + 9.0 + kLegendSize / 2.0 - 1.0, entry, kLegendSize, column_width - 40.0);
  }
  if (sc.nb_machines() > listed) {
    // The row after the last entry's.
    // NOLINTNEXTLINE(bugprone-integer-division)
    const double y = y0 + kWindRow + static_cast<double>((listed + 1) / 2) * kMachineRow;
    out.text(
        8.0, y + 9.0 + kLegendSize / 2.0 - 1.0,
        "and " + plural(sc.nb_machines() - listed, "more machine") + " (colours repeat every 7)",
        kLegendSize, layout.width - 16.0);
  }
  // legend_rows counts the rows above, the "and N more" line included, so it is also the index of
  // the first free row, counted from 0.
  if (solution != nullptr && solution->has_sorties()) {
    // The key to the sorties, on the last row.
    const double y = y0 + kWindRow + static_cast<double>(legend_rows(sc)) * kMachineRow;
    const double mid = y + 9.0;
    const double base = mid + kLegendSize / 2.0 - 1.0;
    base_hexagon(out, 16.0, mid, 6.0, 0xFFFFFF);
    out.text(28.0, base, "base between sorties", kLegendSize, 130.0);
    dashed_line(out, {170.0, mid}, {200.0, mid}, 1.0, kInk);
    out.text(208.0, base, "flight to or from the base between sorties", kLegendSize, 380.0);
  }
}

void write_svg(const Scenario& sc, const Solution& solution, const std::string& path) {
  const CostVector& durations = solution.durations();
  const PictureLayout layout = picture_layout(sc, solution.has_sorties());
  // The reference is taken before the pointer moves into the Painter, which owns the canvas from
  // then on. canvas is valid only as long as painter lives, so the document must be fetched before
  // the function ends.
  auto owned = std::make_unique<SvgCanvas>(layout.top, layout.legend);
  SvgCanvas& canvas = *owned;
  Painter painter(sc, std::move(owned), /*wait=*/false);
  draw_routes(painter, canvas, layout, sc, solution);
  draw_annotations(canvas, layout, sc, durations, &solution);
  // The document is complete before the output file is opened, so an exception while drawing
  // leaves the old file untouched. A failed write_all is reported with the path by
  // write_file_atomically.
  const std::string doc = canvas.document();
  write_file_atomically(path, [&doc](int fd) { write_all(fd, doc.data(), doc.size()); });
}

// The same steps as write_svg, on a Cairo canvas. The PNG is binary and may contain zero bytes, so
// it is written by its size, never as a C string.
void write_png(const Scenario& sc, const Solution& solution, const std::string& path) {
  const CostVector& durations = solution.durations();
  const PictureLayout layout = picture_layout(sc, solution.has_sorties());
  auto owned = std::make_unique<CairoCanvas>(layout.top, layout.legend);
  CairoCanvas& canvas = *owned;
  Painter painter(sc, std::move(owned), /*wait=*/false);
  draw_routes(painter, canvas, layout, sc, solution);
  draw_annotations(canvas, layout, sc, durations, &solution);
  const std::string png = canvas.png();
  write_file_atomically(path, [&png](int fd) { write_all(fd, png.data(), png.size()); });
}

}  // namespace uav
