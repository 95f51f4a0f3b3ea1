#include "batch/picture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>

#include "draw/painter.hpp"
#include "draw/svg_canvas.hpp"
#include "draw_cairo/cairo_canvas.hpp"
#include "draw_x11/x11_canvas.hpp"
#include "picture_check.hpp"
#include "run/solution.hpp"
#include "support/png_image.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"
#include "support/window_pixels.hpp"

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
  // The cost as the search compares it: the durations from the longest down.
  EXPECT_EQ(title_line(sc, {120, 340, 200}), "3 tasks, 2 machines \u2014 cost 340 200 120");
  EXPECT_EQ(title_line(sc, {}), "3 tasks, 2 machines");
  const Scenario one = Scenario::from_positions(1, 1, {{0, 0}, {10, 10}, {0, 0}}, 0.0, 0.0);
  EXPECT_EQ(title_line(one, {57}), "1 task, 1 machine \u2014 cost 57");
}

TEST(Picture, SvgHasTheWindowGeometryBelowTheTitle) {
  const Scenario sc = small_scenario();
  testing::TempDir dir;
  const std::string path = dir.file("p.svg");
  const Solution solution(sc, kPlans);
  write_svg(sc, solution, path);
  const std::string svg = testing::read_text(path);
  const std::string d0 = std::to_string(solution.durations()[0]);
  const std::string d1 = std::to_string(solution.durations()[1]);
  ASSERT_LT(solution.durations()[0], solution.durations()[1]);
  const PictureLayout layout = picture_layout(sc);
  EXPECT_EQ(layout.top, kTitleBand);
  // Rows are counted from the top, below the band: pixel row 24 + 599 - py,
  // and lines run through pixel centres. The bands come first, the drawing
  // area last, over them.
  const std::vector<std::string> in_order = {
      "width=\"600\" height=\"" + std::to_string(layout.height()) + "\"",
      "2 machines \u2014 cost " + d1 + " " + d0 + "</text>",
      "no wind</text>",
      "machine 0: duration " + d0 + ", starts at (50, 50)</text>",
      "machine 1: duration " + d1 + ", starts at (550, 300)</text>",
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
  write_png(sc, Solution(sc, kPlans), path);
  const testing::PngImage img(path);
  testing::expect_picture_shows(img, sc, kPlans);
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
  const std::vector<unsigned> shot =
      testing::drawable_pixels(window.connection(), window.pixmap(), 600, 600);
  if (shot.empty()) GTEST_SKIP() << "display is not 24-bit TrueColor";

  testing::TempDir dir;
  const std::string path = dir.file("p.png");
  write_png(sc, Solution(sc, plans), path);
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

// True when the pixel is dark (text, arrow) rather than the white page.
bool dark(unsigned rgb) {
  return ((rgb >> 16) & 0xFFU) < 0x80U && ((rgb >> 8) & 0xFFU) < 0x80U && (rgb & 0xFFU) < 0x80U;
}

TEST(Picture, LegendShowsEachMachineColourAndTheWind) {
  // The wind blows towards the arrow's head: east, north (up the page),
  // west; no arrow without wind.
  struct Case {
    double direction;
    double speed;
  };
  const double pi = std::numbers::pi;
  for (const Case c : {Case{0.0, 10.0}, Case{pi / 2, 5.0}, Case{pi, 15.0}, Case{0.0, 0.0}}) {
    SCOPED_TRACE(std::to_string(c.direction) + " " + std::to_string(c.speed));
    const Scenario sc = Scenario::from_positions(
        8, 8, {{0, 0},    {10, 0},    {20, 0},      {30, 0},      {40, 0},      {50, 0},
               {60, 0},   {70, 0},    {-200, -200}, {-150, -200}, {-100, -200}, {-50, -200},
               {0, -200}, {50, -200}, {100, -200},  {150, -200},  {0, 0},       {0, 0},
               {0, 0},    {0, 0},     {0, 0},       {0, 0},       {0, 0},       {0, 0}},
        c.direction, c.speed);
    Plans plans;
    for (int k = 0; k < 8; ++k) plans.push_back({sc.start_node(k), k, sc.end_node(k)});
    testing::TempDir dir;
    const std::string path = dir.file("p.png");
    write_png(sc, Solution(sc, plans), path);
    const testing::PngImage img(path);
    ASSERT_TRUE(img.ok());
    const PictureLayout layout = picture_layout(sc);
    ASSERT_EQ(img.height(), layout.height());
    const int legend = layout.top + layout.map_height;
    // Each machine's swatch, in two columns of four rows, in its route's colour
    // (the eighth machine's colour comes round again: black).
    for (int k = 0; k < 8; ++k) {
      const int x = (k % 2) * 300 + 8 + 9;
      const int y = legend + 26 + (k / 2) * 18 + 9;
      EXPECT_EQ(img.at(x, y), kPlanColours[k % 7]) << "machine " << k;
    }
    // The arrow: its head is wide, its tail thin.
    const double cx = 20.0;
    const double cy = legend + 13.0;
    const double ux = std::cos(c.direction);
    const double uy = -std::sin(c.direction);
    const auto pixel = [&](double along, double across) {
      return img.at(static_cast<int>(std::lround(cx + ux * along - uy * across)),
                    static_cast<int>(std::lround(cy + uy * along + ux * across)));
    };
    if (c.speed > 0) {
      EXPECT_TRUE(dark(pixel(6, 2))) << "head";
      EXPECT_TRUE(dark(pixel(6, -2))) << "head";
      EXPECT_TRUE(dark(pixel(-6, 0))) << "tail";
      EXPECT_FALSE(dark(pixel(-6, 3))) << "tail";
      EXPECT_FALSE(dark(pixel(-6, -3))) << "tail";
    } else {
      for (const double along : {-6.0, 0.0, 6.0}) EXPECT_FALSE(dark(pixel(along, 2)));
    }
  }
}

TEST(Picture, ManyMachinesAreSummedUp) {
  const int machines = kLegendMachines + 5;
  std::vector<Point> positions(static_cast<std::size_t>(2 * machines));
  const Scenario sc = Scenario::from_positions(0, machines, positions, 0.0, 0.0);
  testing::TempDir dir;
  const std::string path = dir.file("p.svg");
  Plans plans;
  for (int k = 0; k < machines; ++k) plans.push_back({sc.start_node(k), sc.end_node(k)});
  const Solution solution(sc, plans);
  write_svg(sc, solution, path);
  const std::string svg = testing::read_text(path);
  const int last = kLegendMachines - 1;
  EXPECT_NE(svg.find("machine " + std::to_string(last) + ": duration " +
                     std::to_string(solution.durations()[static_cast<std::size_t>(last)]) +
                     ", starts at"),
            std::string::npos);
  EXPECT_EQ(svg.find("machine " + std::to_string(kLegendMachines) + ":"), std::string::npos);
  EXPECT_NE(svg.find("and 5 more machines"), std::string::npos);
  EXPECT_EQ(picture_layout(sc).height(),
            kTitleBand + 600 + 26 + (kLegendMachines / 2 + 1) * 18 + 6);
}

}  // namespace
}  // namespace uav
