/*
 * Turns sorties into straight strokes on an Annotations: draw_sortie walks a stroke's points and
 * sends each leg either straight to the canvas or through dashed_line, while base_hexagon draws
 * the base marker independently.
 */
#include "batch/sortie_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace uav {

void dashed_line(Annotations& out, PagePair a, PagePair b, double width, unsigned rgb) {
  const double dx = b.first - a.first;
  const double dy = b.second - a.second;
  const double length = std::hypot(dx, dy);
  // Coincident points have no direction; returning here avoids dividing by zero below.
  if (length <= 0.0) return;
  const double ux = dx / length;
  const double uy = dy / length;
  const int dashes = dash_count(length);
  for (int i = 0; i < dashes; ++i) {
    const double from = i * (kDashOn + kDashOff);
    // A 30 pixel line gets 3 dashes: 0-8, 14-22 and 28-30, the last cut at b.
    const double to = std::min(from + kDashOn, length);
    out.line(a.first + ux * from, a.second + uy * from, a.first + ux * to, a.second + uy * to,
             width, rgb);
  }
}

void base_hexagon(Annotations& out, double x, double y, double radius, unsigned fill) {
  PagePair p[6];
  for (int i = 0; i < 6; ++i) {
    const double a = i * std::numbers::pi / 3.0;
    p[i] = {x + radius * std::cos(a), y + radius * std::sin(a)};
  }
  out.fill_polygon(p, fill);
  for (int i = 0; i < 6; ++i) {
    const PagePair& u = p[i];
    // The modulo joins the sixth corner back to the first, closing the outline.
    const PagePair& v = p[(i + 1) % 6];
    out.line(u.first, u.second, v.first, v.second, 1.0, 0x000000);
  }
}

void draw_sortie(Annotations& out, const SortieStroke& stroke, double width, unsigned rgb) {
  const std::vector<PagePair>& p = stroke.points;
  // Starting at 1 means an empty or single-point stroke draws nothing.
  for (std::size_t i = 1; i < p.size(); ++i) {
    // With two points the only leg is both first and last, so either flag dashes it.
    const bool dashed =
        (i == 1 && stroke.dashed_first) || (i + 1 == p.size() && stroke.dashed_last);
    if (dashed)
      dashed_line(out, p[i - 1], p[i], width, rgb);
    else
      out.line(p[i - 1].first, p[i - 1].second, p[i].first, p[i].second, width, rgb);
  }
}

}  // namespace uav
