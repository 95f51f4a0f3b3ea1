#include "batch/picture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "draw_cairo/cairo_canvas.hpp"
#include "draw/svg_canvas.hpp"
#include "picture_check.hpp"
#include "draw/painter.hpp"
#include "draw_x11/x11_canvas.hpp"
#include "test_files.hpp"
#include "window_pixels.hpp"

namespace uav {
namespace {

// Three tasks and two machines at hand-picked points; in window points:
// task 0 (100, 400) and task 1 (450, 150) are squares (kind 0), task 2
// (400, 500) a circle; machine 0 starts at (50, 50), machine 1 at (550, 300);
// both end in the centre (300, 300).
Scenario small_scenario() {
  return Scenario::from_positions(
      3, 2, {{-200, 100}, {150, -150}, {100, 200}, {-250, -250}, {250, 0}, {0, 0}, {0, 0}}, 0.0,
      0.0);
}

const Plans kPlans = {{3, 5}, {4, 2, 0, 1, 6}};

TEST(Picture, TitleNamesTheScenarioAndTheCost) {
  const Scenario sc = small_scenario();
  EXPECT_EQ(title_line(sc, {120, 340, 200}),
            "3 tasks, 2 machines \u2014 longest 340, durations 120 340 200");
  EXPECT_EQ(title_line(sc, {}), "3 tasks, 2 machines");
}

TEST(Picture, SvgHasTheWindowGeometryBelowTheTitle) {
  const Scenario sc = small_scenario();
  testing::TempDir dir;
  const std::string path = dir.file("p.svg");
  write_svg(sc, kPlans, "a <title> & more", path);
  const std::string svg = testing::read_text(path);
  // Rows are counted from the top, below the band: pixel row 24 + 599 - py,
  // and lines run through pixel centres.
  const std::vector<std::string> in_order = {
      "width=\"600\" height=\"624\"",
      "a &lt;title&gt; &amp; more</text>",
      "<rect x=\"97.5\" y=\"220.5\" width=\"6\" height=\"6\" stroke=\"#000000\"/>",
      "<rect x=\"447.5\" y=\"470.5\" width=\"6\" height=\"6\" stroke=\"#000000\"/>",
      "<circle cx=\"400.5\" cy=\"123.5\" r=\"4\" stroke=\"#000000\"/>",
      "<polyline points=\"50.5,573.5 300.5,323.5\" stroke=\"#000000\"/>",
      "<polyline points=\"550.5,323.5 400.5,123.5 100.5,223.5 450.5,473.5 300.5,323.5\" "
      "stroke=\"#ff0000\"/>",
      "</svg>",
  };
  std::size_t at = 0;
  for (const std::string& part : in_order) {
    const std::size_t found = svg.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << svg;
    at = found + part.size();
  }
  EXPECT_EQ(dir.entries(), std::set<std::string>{"p.svg"});
}

TEST(Picture, PngShowsRoutesMarkersAndBackground) {
  const Scenario sc = small_scenario();
  testing::TempDir dir;
  const std::string path = dir.file("p.png");
  write_png(sc, kPlans, title_line(sc, {500, 600}), path);
  const testing::PngImage img(path);
  testing::expect_picture_shows(img, sc, kPlans, kTitleBand);
  // A few pixels named by hand: the left side of task 0's square, the start
  // of machine 1's route, the corner of the drawing area, a point far from
  // everything.
  EXPECT_EQ(img.at(97, kTitleBand + 599 - 400), 0x000000U);
  EXPECT_EQ(img.at(550, kTitleBand + 599 - 300), 0xFF0000U);
  EXPECT_EQ(img.at(0, kTitleBand), 0xFFFFFFU);
  EXPECT_EQ(img.at(200, kTitleBand + 599 - 500), 0xFFFFFFU);
}

TEST(Picture, SamePixelsAsTheWindow) {
  if (std::getenv("DISPLAY") == nullptr)
    GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  const Scenario sc = Scenario::from_positions(6, 3,
                                               {{-200, 100},
                                                {150, -150},
                                                {100, 200},
                                                {-120, -40},
                                                {30, 250},
                                                {260, -280},
                                                {-250, -250},
                                                {250, 0},
                                                {-10, 290},
                                                {0, 0},
                                                {0, 0},
                                                {0, 0}},
                                               0.0, 0.0);
  const Plans plans = {{6, 0, 3, 9}, {7, 1, 5, 10}, {8, 4, 2, 11}};

  auto x11 = std::make_unique<X11Canvas>();
  X11Canvas& window = *x11;
  Painter on_screen(sc, std::move(x11), /*wait=*/false);
  on_screen.draw_planning(plans);
  const std::vector<unsigned> shot = testing::window_pixels(window, 600, 600);
  if (shot.empty()) GTEST_SKIP() << "display is not 24-bit TrueColor";

  testing::TempDir dir;
  const std::string path = dir.file("p.png");
  write_png(sc, plans, "", path);
  const testing::PngImage img(path);
  ASSERT_TRUE(img.ok());
  // Every pixel of the drawing area, below the title band, as on the screen.
  int drawn = 0;
  int different = 0;
  std::string first;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 600; ++x) {
      const unsigned w = shot[static_cast<std::size_t>(y) * 600 + static_cast<std::size_t>(x)];
      const unsigned p = img.at(x, kTitleBand + y);
      if (w != 0xFFFFFFU) ++drawn;
      if (w != p && different++ == 0)
        first = std::to_string(x) + "," + std::to_string(y) + ": window " + std::to_string(w) +
                ", picture " + std::to_string(p);
    }
  }
  EXPECT_EQ(different, 0) << "first difference at " << first;
  EXPECT_GT(drawn, 1000);
}

}  // namespace
}  // namespace uav
