#include "batch/picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>

#include "batch/output_file.hpp"
#include "draw/painter.hpp"
#include "draw/svg_canvas.hpp"
#include "draw_cairo/cairo_canvas.hpp"
#include "plans/leximin.hpp"

namespace uav {

namespace {

constexpr int kWindRow = 26;
constexpr int kMachineRow = 18;
constexpr int kLegendMargin = 6;
constexpr double kTitleSize = 13.0;
constexpr double kLegendSize = 11.0;
constexpr unsigned kInk = 0x000000;

int listed_machines(const Scenario& sc) {
  return std::min(sc.nb_machines(), kLegendMachines);
}

int legend_rows(const Scenario& sc) {
  return (listed_machines(sc) + 1) / 2 + (sc.nb_machines() > kLegendMachines ? 1 : 0);
}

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
  const double base_x = tip_x - ux * head;
  const double base_y = tip_y - uy * head;
  out.line(cx - ux * half, cy - uy * half, base_x, base_y, 2.0, kInk);
  const std::pair<double, double> points[] = {{tip_x, tip_y},
                                              {base_x - uy * 4.0, base_y + ux * 4.0},
                                              {base_x + uy * 4.0, base_y - ux * 4.0}};
  out.fill_polygon(points, kInk);
}

}  // namespace

PictureLayout picture_layout(const Scenario& sc) {
  PictureLayout layout;
  layout.width = sc.size_x();
  layout.top = kTitleBand;
  layout.map_height = sc.size_y();
  layout.legend = kWindRow + legend_rows(sc) * kMachineRow + kLegendMargin;
  return layout;
}

std::string title_line(const Scenario& sc, const CostVector& durations) {
  std::string title = plural(sc.nb_tasks(), "task") + ", " + plural(sc.nb_machines(), "machine");
  if (durations.empty()) return title;
  const Leximin order(durations);
  title += " \u2014 cost";
  for (const std::int64_t d : order.sorted()) title += " " + std::to_string(d);
  return title;
}

void draw_annotations(Annotations& out, const PictureLayout& layout, const Scenario& sc,
                      const CostVector& durations) {
  const double margin = 4.0;
  out.text(margin, (kTitleBand + kTitleSize) / 2.0 - 2.0, title_line(sc, durations), kTitleSize,
           layout.width - 2 * margin);

  const double y0 = layout.top + layout.map_height;
  // The wind, then a key to the task markers, drawn as the drawing area draws them.
  const double wind_mid = y0 + kWindRow / 2.0;
  const double baseline = wind_mid + kLegendSize / 2.0 - 1.0;
  if (sc.wind_speed() > 0.0) {
    arrow(out, 20.0, wind_mid, sc.wind_direction(), 22.0);
    char speed[32];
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
    const double x = (k % 2) * column_width + 8.0;
    // Two entries per row: the row is a whole number.
    // NOLINTNEXTLINE(bugprone-integer-division)
    const double y = y0 + kWindRow + static_cast<double>(k / 2) * kMachineRow;
    const unsigned colour = kPlanColours[static_cast<std::size_t>(k) % std::size(kPlanColours)];
    out.fill_rect(x, y + 5.0, 18.0, 8.0, colour);
    out.stroke_rect(x + 0.5, y + 5.5, 17.0, 7.0, kInk);
    const WindowPoint start = trans(sc, sc.positions()[static_cast<std::size_t>(sc.start_node(k))]);
    std::string entry = "machine " + std::to_string(k);
    if (static_cast<std::size_t>(k) < durations.size())
      entry += ": duration " + std::to_string(durations[static_cast<std::size_t>(k)]);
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
}

void write_svg(const Scenario& sc, const Solution& solution, const std::string& path) {
  const Plans& plans = solution.routes();
  const CostVector& durations = solution.durations();
  const PictureLayout layout = picture_layout(sc);
  auto owned = std::make_unique<SvgCanvas>(layout.top, layout.legend);
  SvgCanvas& canvas = *owned;
  Painter painter(sc, std::move(owned), /*wait=*/false);
  painter.draw_planning(plans);
  draw_annotations(canvas, layout, sc, durations);
  const std::string doc = canvas.document();
  write_file_atomically(path, [&doc](int fd) { write_all(fd, doc.data(), doc.size()); });
}

void write_png(const Scenario& sc, const Solution& solution, const std::string& path) {
  const Plans& plans = solution.routes();
  const CostVector& durations = solution.durations();
  const PictureLayout layout = picture_layout(sc);
  auto owned = std::make_unique<CairoCanvas>(layout.top, layout.legend);
  CairoCanvas& canvas = *owned;
  Painter painter(sc, std::move(owned), /*wait=*/false);
  painter.draw_planning(plans);
  draw_annotations(canvas, layout, sc, durations);
  const std::string png = canvas.png();
  write_file_atomically(path, [&png](int fd) { write_all(fd, png.data(), png.size()); });
}

}  // namespace uav
