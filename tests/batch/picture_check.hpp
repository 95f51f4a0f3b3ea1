/*
 * Turns the plans into line segments in window points, then samples the image at places computed
 * from them. expect_picture_shows drives the rest: it checks the image size first, then routes,
 * markers and background in turn. Window points have y pointing up, so each pixel read goes
 * through PixelMap::row. The marker and background passes use the distance to the segments to skip
 * pixels that a route may have painted.
 */
#pragma once
// Checks a picture read back from a PNG against the geometry of the window:
// the routes in their colours along their segments, black task markers where
// no route covers them, white everywhere else.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "batch/picture.hpp"
#include "draw/painter.hpp"
#include "scenario/scenario.hpp"
#include "support/png_image.hpp"

namespace uav::testing {

struct Segment {
  WindowPoint a, b;
  // Index into the plans, which selects the colour expected along this segment.
  std::size_t plan;
};

// Joins consecutive nodes of each plan, so n nodes give n - 1 segments and a plan with fewer than
// two gives none.
inline std::vector<Segment> segments_of(const Scenario& sc, const Plans& plans) {
  std::vector<Segment> segments;
  for (std::size_t k = 0; k < plans.size(); ++k) {
    for (std::size_t i = 1; i < plans[k].size(); ++i) {
      segments.push_back({trans(sc, sc.positions()[static_cast<std::size_t>(plans[k][i - 1])]),
                          trans(sc, sc.positions()[static_cast<std::size_t>(plans[k][i])]), k});
    }
  }
  return segments;
}

// Projects the point onto the segment's line and clamps to the ends. For (0,0)-(10,0) and the
// point (13,4), t is 1.3, clamped to 1, and the distance is 5.
inline double distance_to(const Segment& s, double x, double y) {
  const double dx = s.b.x - s.a.x;
  const double dy = s.b.y - s.a.y;
  const double len2 = dx * dx + dy * dy;
  // A segment whose ends coincide has no direction; t = 0 avoids dividing by zero and measures to
  // that point.
  double t = len2 == 0 ? 0.0 : ((x - s.a.x) * dx + (y - s.a.y) * dy) / len2;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(s.a.x + t * dx - x, s.a.y + t * dy - y);
}

inline double distance_to_routes(const std::vector<Segment>& segments, double x, double y) {
  // Without segments this value is returned, so every pixel counts as far from the routes.
  double d = 1e9;
  for (const Segment& s : segments) d = std::min(d, distance_to(s, x, y));
  return d;
}

// Window point (px, py) to image pixel (column, row), below a band of rows.
struct PixelMap {
  int band = 0;
  int height = 600;
  // With band 24 and height 600, py = 0 is row 623 and py = 599 is row 24.
  int row(int py) const { return band + height - 1 - py; }
};

// Accepts the colour in the 3x3 block around the pixel, which absorbs a rounding difference of one
// pixel; neighbours outside the image are skipped before they are read.
inline bool colour_near(const PngImage& img, int x, int y, unsigned colour) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int cx = x + dx;
      const int cy = y + dy;
      if (cx >= 0 && cy >= 0 && cx < img.width() && cy < img.height() && img.at(cx, cy) == colour)
        return true;
    }
  return false;
}

// A failed ASSERT leaves only this function, so the caller carries on. The size checks come first
// because the later pixel reads rely on them.
inline void expect_picture_shows(const PngImage& img, const Scenario& sc, const Plans& plans) {
  ASSERT_TRUE(img.ok());
  const PictureLayout layout = picture_layout(sc);
  ASSERT_EQ(img.width(), sc.size_x());
  ASSERT_EQ(img.height(), layout.height());
  ASSERT_EQ(layout.map_height, sc.size_y());
  const PixelMap map{layout.top, sc.size_y()};
  const std::vector<Segment> segments = segments_of(sc, plans);
  const auto inside = [&](int px, int py) {
    return px >= 0 && py >= 0 && px < sc.size_x() && py < sc.size_y();
  };

  // Routes: the last plan is drawn over everything, so its colour is along
  // all of its segments; every other plan's colour along most of its own.
  for (std::size_t k = 0; k < plans.size(); ++k) {
    const unsigned colour = kPlanColours[k % 7];
    int samples = 0;
    int seen = 0;
    for (const Segment& s : segments) {
      if (s.plan != k) continue;
      const double len = std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
      // About one sample every 3 pixels: length 100 gives 33 steps and 34 samples. At least one
      // step keeps the division below valid for very short segments.
      const int steps = std::max(1, static_cast<int>(len / 3));
      for (int i = 0; i <= steps; ++i) {
        const int px = static_cast<int>(std::lround(s.a.x + (s.b.x - s.a.x) * i / double(steps)));
        const int py = static_cast<int>(std::lround(s.a.y + (s.b.y - s.a.y) * i / double(steps)));
        if (!inside(px, py)) continue;
        ++samples;
        if (colour_near(img, px, map.row(py), colour)) ++seen;
      }
    }
    if (k + 1 == plans.size()) {
      EXPECT_EQ(seen, samples) << "plan " << k;
    } else {
      // Doubling avoids integer division: of 7 samples, at least 4 must be seen.
      EXPECT_GE(seen * 2, samples) << "plan " << k;
    }
  }

  // Markers: black outline pixels wherever no route passes.
  int marker_pixels = 0;
  int wrong_markers = 0;
  std::string first_wrong;
  for (int t = 0; t < sc.nb_tasks(); ++t) {
    const WindowPoint c = trans(sc, sc.positions()[static_cast<std::size_t>(t)]);
    std::vector<WindowPoint> outline;
    if (sc.is_kind0(t)) {
      for (int d = -3; d <= 3; ++d) {
        outline.push_back({c.x + d, c.y - 3});
        outline.push_back({c.x + d, c.y + 3});
        outline.push_back({c.x - 3, c.y + d});
        outline.push_back({c.x + 3, c.y + d});
      }
    } else {
      // Only the four extreme points of the radius 4 circle are tested.
      outline = {{c.x + 4, c.y}, {c.x - 4, c.y}, {c.x, c.y + 4}, {c.x, c.y - 4}};
    }
    for (const WindowPoint& p : outline) {
      if (!inside(p.x, p.y) || distance_to_routes(segments, p.x, p.y) < 2.0) continue;
      ++marker_pixels;
      // The counter rises only for a wrong pixel, and its old value 0 singles out the first for
      // the message.
      if (img.at(p.x, map.row(p.y)) != 0x000000U && wrong_markers++ == 0)
        first_wrong =
            "task " + std::to_string(t) + " at " + std::to_string(p.x) + "," + std::to_string(p.y);
    }
  }
  // Keeps the check from passing with nothing tested; a scenario without tasks fails here.
  EXPECT_GT(marker_pixels, 0);
  EXPECT_EQ(wrong_markers, 0) << "first marker pixel not black: " << first_wrong;

  // Background: white away from routes and markers.
  int background = 0;
  int wrong_background = 0;
  std::string first_background;
  for (int py = 0; py < sc.size_y(); py += 7) {
    for (int px = 0; px < sc.size_x(); px += 7) {
      if (distance_to_routes(segments, px, py) < 3.0) continue;
      bool near_marker = false;
      for (int t = 0; t < sc.nb_tasks() && !near_marker; ++t) {
        const WindowPoint c = trans(sc, sc.positions()[static_cast<std::size_t>(t)]);
        // The margin of 6 exceeds the 3 or 4 pixels a marker's outline reaches from its centre.
        near_marker = std::abs(c.x - px) <= 6 && std::abs(c.y - py) <= 6;
      }
      if (near_marker) continue;
      ++background;
      if (img.at(px, map.row(py)) != 0xFFFFFFU && wrong_background++ == 0)
        first_background = std::to_string(px) + "," + std::to_string(py);
    }
  }
  // A 600 x 600 window has 86 x 86 = 7396 grid points before skipping; a 200 x 200 one has only
  // 841 and could not pass.
  EXPECT_GT(background, 1000);
  EXPECT_EQ(wrong_background, 0) << "first background pixel not white: " << first_background;
}

}  // namespace uav::testing
