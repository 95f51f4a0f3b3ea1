#include "draw/painter.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "draw_x11/x11_canvas.hpp"
#include "recording_canvas.hpp"
#include "scenario/scenario.hpp"
#include "utils/failure.hpp"

// Xlib last: its macros (None, Bool, Status...) would clash with GoogleTest.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using uav::Plans;
using uav::Point;
using uav::Scenario;
using uav::WindowPoint;
using Log = std::vector<std::string>;

// Three tasks and two machines, so tasks 0 and 1 are kind 0 (squares) and
// task 2 is not (circle). Nodes: tasks 0-2, starts 3-4, ends 5-6.
//   task 0  (-200.5, 100.9)  -> window ( 99, 400)
//   task 1  (150.0, -250.25) -> window (450,  49)
//   task 2  (-0.5, 300.0)    -> window (299, 600), one past the top row
//   start 0 (-100, -100)     -> window (200, 200)
//   start 1 (100, 100)       -> window (400, 400)
//   ends    (0, 0)           -> window (300, 300)
Scenario small_scenario() {
  return Scenario::from_positions(3, 2,
                                  {{-200.5, 100.9},
                                   {150.0, -250.25},
                                   {-0.5, 300.0},
                                   {-100.0, -100.0},
                                   {100.0, 100.0},
                                   {0.0, 0.0},
                                   {0.0, 0.0}},
                                  0.0, 0.0);
}

const Log kSmallMarkers = {
    "colour 000000", "rect 96 397 6 6",   // task 0, square
    "colour 000000", "rect 447 46 6 6",   // task 1, square
    "colour 000000", "circle 299 600 4",  // task 2, circle
};

Log concat(const Log& a, const Log& b) {
  Log all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

// A painter on a recording canvas; with pause, every pause is a line "pause"
// of the log.
struct RecordedPainter {
  explicit RecordedPainter(const Scenario& sc, bool pause = false)
      : painter(sc, std::make_unique<uav::RecordingCanvas>(log),
                pause ? uav::Painter::Pause([this] { log.push_back("pause"); })
                      : uav::Painter::Pause()) {}
  Log log;
  uav::Painter painter;
};

TEST(Trans, TruncatesTowardZeroAroundTheCentre) {
  const Scenario sc = small_scenario();
  struct Case {
    Point p;
    WindowPoint expected;
  };
  const Case cases[] = {
      {{0.0, 0.0}, {300, 300}},      {{0.999, -0.999}, {300, 299}},
      {{299.99, -299.99}, {599, 0}}, {{300.0, 300.0}, {600, 600}},
      {{-300.0, -300.0}, {0, 0}},    {{-300.5, -300.99}, {0, 0}},  // -0.5 -> 0, not -1
      {{-301.0, -302.5}, {-1, -2}},  {{-200.5, 100.9}, {99, 400}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uav::trans(sc, c.p), c.expected) << c.p.x << ", " << c.p.y;
  }
}

TEST(DrawPlanning, FirstCallOpensAndDrawsMarkersThenPlansInMachineOrder) {
  const Scenario sc = small_scenario();
  RecordedPainter d(sc);
  EXPECT_FALSE(d.painter.window_open());
  d.painter.draw_planning({{3, 0, 2, 5}, {4, 1, 6}});
  EXPECT_TRUE(d.painter.window_open());
  const Log plans = {
      "colour 000000", "lines 200,200 99,400 299,600 300,300",  // machine 0, black
      "colour ff0000", "lines 400,400 450,49 300,300",          // machine 1, red
  };
  EXPECT_EQ(d.log, concat(concat({"open ' 600x600' 600 600"}, kSmallMarkers), plans));
}

TEST(DrawPlanning, LaterCallsPauseThenClear) {
  const Scenario sc = small_scenario();
  RecordedPainter d(sc, /*pause=*/true);
  d.painter.draw_planning({{3, 5}, {4, 6}});
  ASSERT_FALSE(d.log.empty());
  EXPECT_EQ(d.log.front(), "open ' 600x600' 600 600") << "the first call draws at once";
  d.log.clear();

  d.painter.draw_planning({{3, 5}, {4, 2, 6}});
  const Log plans = {"colour 000000", "lines 200,200 300,300", "colour ff0000",
                     "lines 400,400 299,600 300,300"};
  EXPECT_EQ(d.log, concat(concat({"pause", "clear"}, kSmallMarkers), plans));
}

// A clock that advances by 0.03 s at every reading.
int g_readings = 0;
double stepping_clock() {
  return 0.03 * g_readings++;
}

TEST(BusyWait, ReturnsAtTheFirstReadingATenthAfterTheStart) {
  g_readings = 0;
  uav::busy_wait(0.1, stepping_clock);
  // Readings 0, 0.03, 0.06, 0.09, then 0.12: the first one 0.1 after the start.
  EXPECT_EQ(g_readings, 5);
  g_readings = 0;
  uav::busy_wait(0.0, stepping_clock);
  EXPECT_EQ(g_readings, 2);
}

TEST(DrawPlanning, EmptyPlansArrayDrawsOnlyTheMarkers) {
  const Scenario sc = small_scenario();
  RecordedPainter d(sc);
  d.painter.draw_planning({});
  d.painter.draw_planning({});
  EXPECT_EQ(d.log, concat(concat({"open ' 600x600' 600 600"}, kSmallMarkers),
                          concat({"clear"}, kSmallMarkers)));
}

TEST(DrawPlanning, PlanColoursCycleOverSevenWithoutMarkersWhenThereAreNoTasks) {
  // No tasks, nine machines: nodes 0-8 are starts, 9-17 ends.
  std::vector<Point> positions(18, Point{0.0, 0.0});
  for (int k = 0; k < 9; ++k) positions[static_cast<std::size_t>(k)] = {10.0 * k, -5.0 * k};
  const Scenario sc = Scenario::from_positions(0, 9, positions, 0.0, 0.0);
  RecordedPainter d(sc);
  Plans plans;
  for (int k = 0; k < 9; ++k) plans.push_back({k, 9 + k});
  plans[2] = {};   // an empty plan: its colour is set, nothing is drawn
  plans[3] = {3};  // a lone start node: a single point
  d.painter.draw_planning(plans);
  const Log expected = {
      "open ' 600x600' 600 600",
      "colour 000000",
      "lines 300,300 300,300",
      "colour ff0000",
      "lines 310,295 300,300",
      "colour 00ff00",
      "lines",
      "colour 0000ff",
      "lines 330,285",
      "colour ffff00",
      "lines 340,280 300,300",
      "colour 00ffff",
      "lines 350,275 300,300",
      "colour ff00ff",
      "lines 360,270 300,300",  // machine 6, magenta
      "colour 000000",
      "lines 370,265 300,300",  // machine 7, black again
      "colour ff0000",
      "lines 380,260 300,300",
  };
  EXPECT_EQ(d.log, expected);
}

TEST(DrawPlanning, NodeOutsideTheScenarioIsIndexOutOfBounds) {
  const Scenario sc = small_scenario();  // 7 nodes
  for (const int bad : {7, -1, 1000}) {
    RecordedPainter d(sc);
    try {
      d.painter.draw_planning({{3, 0, 5}, {4, bad, 6}});
      ADD_FAILURE() << "node " << bad << " was accepted";
    } catch (const uav::InvalidArgument& e) {
      EXPECT_EQ(e.text(), "Invalid_argument(\"index out of bounds\")");
    }
    // Machine 0 was drawn before the bad node of machine 1 was met.
    EXPECT_EQ(d.log.at(d.log.size() - 2), "lines 200,200 99,400 300,300") << bad;
  }
}

TEST(DrawTarget, OnlyTasksGetAMarker) {
  const Scenario sc = small_scenario();
  RecordedPainter d(sc);
  for (int node = 3; node < 7; ++node) d.painter.draw_target(node, {0.0, 0.0});
  EXPECT_TRUE(d.log.empty());
  d.painter.draw_target(2, {0.0, 0.0});
  d.painter.draw_target(1, {0.0, 0.0});
  EXPECT_EQ(d.log, (Log{"colour 000000", "circle 300 300 4", "colour 000000", "rect 297 297 6 6"}));
  EXPECT_THROW(d.painter.draw_target(-1, {0.0, 0.0}), uav::InvalidArgument);
}

// --- The real window, under the X server named by $DISPLAY (Xvfb in CI). ---

class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(X11Canvas, MissingDisplayIsAGraphicFailureNamingIt) {
  struct Case {
    const char* display;  // nullptr: DISPLAY unset
    const char* text;
  };
  const Case cases[] = {
      {":4242", "Graphics.Graphic_failure(\"Cannot open display :4242\")"},
      {nullptr, "Graphics.Graphic_failure(\"Cannot open display \")"},
  };
  const Scenario sc = small_scenario();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display != nullptr ? c.display : "(unset)");
    EnvGuard guard("DISPLAY");
    if (c.display != nullptr) {
      setenv("DISPLAY", c.display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    uav::Painter painter(sc, uav::make_x11_canvas());
    try {
      painter.draw_planning({{3, 5}, {4, 6}});
      ADD_FAILURE() << "the display was opened";
    } catch (const uav::GraphicFailure& e) {
      EXPECT_EQ(e.text(), c.text);
    }
    EXPECT_FALSE(painter.window_open());
  }
}

// The colour at window point (px, py) of a 600 x 600 picture: column px,
// row 599 - py.
unsigned at(const std::vector<unsigned>& image, int px, int py) {
  const long index = (599L - py) * 600L + px;
  return image.at(static_cast<std::size_t>(index));
}

int g_x_errors = 0;
int count_x_error(::Display* /*dpy*/, XErrorEvent* /*event*/) {
  ++g_x_errors;
  return 0;
}

// A second client of the same server, which reads the window back as any
// other program (or the user's eyes) would.
class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "DISPLAY is not set: the window tests need an X server "
                      "(scripts/test starts Xvfb for them)";
    }
    probe_ = XOpenDisplay(nullptr);
    ASSERT_NE(probe_, nullptr) << "cannot open display " << std::getenv("DISPLAY");
    Visual* visual = DefaultVisual(probe_, DefaultScreen(probe_));
    if (visual->c_class != TrueColor) GTEST_SKIP() << "the pixel checks expect a TrueColor visual";
    red_mask_ = visual->red_mask;
    green_mask_ = visual->green_mask;
    blue_mask_ = visual->blue_mask;
    previous_handler_ = XSetErrorHandler(count_x_error);
    g_x_errors = 0;
  }
  void TearDown() override {
    if (probe_ != nullptr) {
      XSetErrorHandler(previous_handler_);
      XCloseDisplay(probe_);
    }
  }

  // Makes sure the server has handled everything the canvas sent.
  static void sync(const uav::X11Canvas& canvas) { XSync(canvas.connection(), False); }

  static unsigned channel(unsigned long pixel, unsigned long mask) {
    const unsigned long max = mask >> std::countr_zero(mask);
    return static_cast<unsigned>(((pixel & mask) >> std::countr_zero(mask)) * 255 / max);
  }

  // The 600 x 600 picture of a drawable as 0xRRGGBB values, row by row.
  std::vector<unsigned> read(unsigned long drawable) {
    XSync(probe_, False);
    const int errors = g_x_errors;
    XImage* image = XGetImage(probe_, drawable, 0, 0, 600, 600, AllPlanes, ZPixmap);
    XSync(probe_, False);
    EXPECT_EQ(g_x_errors, errors) << "XGetImage failed";
    std::vector<unsigned> rgb;
    if (image == nullptr) return rgb;
    rgb.reserve(600UL * 600UL);
    for (int row = 0; row < 600; ++row) {
      for (int col = 0; col < 600; ++col) {
        const unsigned long p = XGetPixel(image, col, row);
        rgb.push_back(channel(p, red_mask_) << 16 | channel(p, green_mask_) << 8 |
                      channel(p, blue_mask_));
      }
    }
    XDestroyImage(image);
    return rgb;
  }

  ::Display* probe_ = nullptr;
  unsigned long red_mask_ = 0, green_mask_ = 0, blue_mask_ = 0;
  XErrorHandler previous_handler_ = nullptr;
};

constexpr unsigned kWhite = 0xFFFFFF;
constexpr unsigned kBlack = 0x000000;
constexpr unsigned kRed = 0xFF0000;

// Tasks 0, 1 (squares) and 2 (circle); machine 0 goes straight home along
// row 300, machine 1 runs east along row 100 to task 1, then diagonally home.
//   task 0 -> (99, 400), task 1 -> (500, 100), task 2 -> (200, 450)
//   start 0 -> (200, 300), start 1 -> (400, 100), ends -> (300, 300)
Scenario window_scenario() {
  return Scenario::from_positions(3, 2,
                                  {{-200.5, 100.9},
                                   {200.0, -200.0},
                                   {-100.0, 150.0},
                                   {-100.0, 0.0},
                                   {100.0, -200.0},
                                   {0.0, 0.0},
                                   {0.0, 0.0}},
                                  0.0, 0.0);
}
const Plans kFirstPlans = {{3, 5}, {4, 1, 6}};
const Plans kSecondPlans = {{3, 0, 5}, {4, 6}};

// Checks the picture of the first planning; where names the drawable.
void expect_first_picture(const std::vector<unsigned>& img, const char* where) {
  SCOPED_TRACE(where);
  ASSERT_EQ(img.size(), 600U * 600U);
  for (const auto& [px, py] : {std::pair{0, 0}, {599, 599}, {10, 590}, {590, 10}, {300, 500}}) {
    EXPECT_EQ(at(img, px, py), kWhite) << "background at " << px << "," << py;
  }
  // The square of task 0: sides through x = 96, 102 and y = 397, 403.
  for (int i = 96; i <= 102; ++i) {
    EXPECT_EQ(at(img, i, 397), kBlack) << "bottom side at x " << i;
    EXPECT_EQ(at(img, i, 403), kBlack) << "top side at x " << i;
    EXPECT_EQ(at(img, 96, i + 301), kBlack) << "left side at y " << i + 301;
    EXPECT_EQ(at(img, 102, i + 301), kBlack) << "right side at y " << i + 301;
  }
  for (const auto& [px, py] :
       {std::pair{99, 400}, {97, 398}, {101, 402}, {95, 400}, {103, 400}, {99, 396}, {99, 404}}) {
    EXPECT_EQ(at(img, px, py), kWhite) << "off the square at " << px << "," << py;
  }
  // The circle of task 2: radius 4 around (200, 450), hollow.
  for (const auto& [px, py] : {std::pair{204, 450}, {196, 450}, {200, 454}, {200, 446}}) {
    EXPECT_EQ(at(img, px, py), kBlack) << "circle at " << px << "," << py;
  }
  for (const auto& [px, py] :
       {std::pair{200, 450}, {202, 450}, {200, 448}, {205, 450}, {200, 455}}) {
    EXPECT_EQ(at(img, px, py), kWhite) << "off the circle at " << px << "," << py;
  }
  // Machine 0 (black) along row 300, machine 1 (red) along row 100 then
  // diagonally from (500, 100) to (300, 300).
  for (int x = 210; x <= 290; x += 10) EXPECT_EQ(at(img, x, 300), kBlack) << x;
  for (int x = 410; x <= 490; x += 10) {
    EXPECT_EQ(at(img, x, 100), kRed) << "red segment at x " << x;
    EXPECT_EQ(at(img, x, 101), kWhite) << "above the red segment at x " << x;
    EXPECT_EQ(at(img, x, 99), kWhite) << "below the red segment at x " << x;
  }
  for (int i = 10; i <= 190; i += 20) EXPECT_EQ(at(img, 500 - i, 100 + i), kRed) << i;
}

TEST_F(RealWindow, ShowsMarkersAndPlansWhereTheGeometrySays) {
  const Scenario sc = window_scenario();
  auto owned = std::make_unique<uav::X11Canvas>();
  uav::X11Canvas& canvas = *owned;
  uav::Painter painter(sc, std::move(owned));
  painter.draw_planning(kFirstPlans);
  sync(canvas);
  ASSERT_NE(canvas.window(), 0UL);
  expect_first_picture(read(canvas.window()), "window");
  expect_first_picture(read(canvas.pixmap()), "background pixmap");
}

TEST_F(RealWindow, SecondDrawingReplacesTheFirst) {
  const Scenario sc = window_scenario();
  auto owned = std::make_unique<uav::X11Canvas>();
  uav::X11Canvas& canvas = *owned;
  uav::Painter painter(sc, std::move(owned));
  painter.draw_planning(kFirstPlans);
  painter.draw_planning(kSecondPlans);
  sync(canvas);
  for (const unsigned long drawable : {canvas.window(), canvas.pixmap()}) {
    const std::vector<unsigned> img = read(drawable);
    ASSERT_EQ(img.size(), 600U * 600U);
    // Machine 1 now flies from (400, 100) straight to (300, 300).
    for (int x = 410; x <= 490; x += 10) EXPECT_EQ(at(img, x, 100), kWhite) << "old segment " << x;
    for (int i = 10; i <= 150; i += 20) EXPECT_EQ(at(img, 500 - i, 100 + i), kWhite) << i;
    for (int i = 5; i <= 95; i += 10) EXPECT_EQ(at(img, 400 - i, 100 + 2 * i), kRed) << i;
    // Machine 0 now passes through task 0: from (200, 300) to (99, 400) is
    // a 45-degree segment.
    EXPECT_EQ(at(img, 150, 350), kBlack);
    EXPECT_EQ(at(img, 250, 300), kWhite) << "old black segment";
    // The markers are drawn again.
    EXPECT_EQ(at(img, 96, 397), kBlack);
    EXPECT_EQ(at(img, 204, 450), kBlack);
    EXPECT_EQ(at(img, 497, 97), kBlack) << "square of task 1";
  }
}

TEST_F(RealWindow, ServerRepaintsUncoveredAndRemappedPartsWithoutTheProgram) {
  const Scenario sc = window_scenario();
  auto owned = std::make_unique<uav::X11Canvas>();
  uav::X11Canvas& canvas = *owned;
  uav::Painter painter(sc, std::move(owned));
  painter.draw_planning(kFirstPlans);
  sync(canvas);
  const Window window = canvas.window();

  // Cover the window with a black one, then take it away.
  const int screen = DefaultScreen(probe_);
  const Window cover = XCreateSimpleWindow(probe_, RootWindow(probe_, screen), 0, 0, 600, 600, 0,
                                           BlackPixel(probe_, screen), BlackPixel(probe_, screen));
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  XChangeWindowAttributes(probe_, cover, CWOverrideRedirect, &attributes);
  XMapRaised(probe_, cover);
  XSync(probe_, False);
  const std::vector<unsigned> covered = read(RootWindow(probe_, screen));
  // read() takes the top-left 600 x 600 of the root: the cover, all black.
  ASSERT_EQ(covered.size(), 600U * 600U);
  EXPECT_EQ(at(covered, 450, 100), kBlack) << "the cover did not hide the window";
  XDestroyWindow(probe_, cover);
  expect_first_picture(read(window), "window after being uncovered");

  // Unmap and map it again.
  XUnmapWindow(probe_, window);
  XSync(probe_, False);
  XMapWindow(probe_, window);
  expect_first_picture(read(window), "window after being mapped again");
  EXPECT_EQ(g_x_errors, 0);
}

}  // namespace
