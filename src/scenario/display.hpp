#pragma once
// Drawing of the scenario and of a planning in a 600 x 600 window.
//
// The geometry lives in Display; the drawing operations go through a Canvas,
// so the same picture can be drawn in an X11 window, recorded by a test, or
// rendered to an image. Window points have their origin at the lower-left
// corner, y growing upwards; a canvas maps (px, py) to pixel row H - 1 - py.

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "scenario/scenario.hpp"

namespace uav {

struct WindowPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const WindowPoint&, const WindowPoint&) = default;
};

// The seven plan colours, 0xRRGGBB: black, red, green, blue, yellow, cyan, magenta.
inline constexpr unsigned kPlanColours[7] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                             0xFFFF00, 0x00FFFF, 0xFF00FF};

class Canvas {
 public:
  virtual ~Canvas() = default;
  // Opens the drawing surface; geometry is " 600x600" (display name, space,
  // size), width and height repeat the size. A surface that cannot be opened
  // throws GraphicFailure.
  virtual void open(const std::string& geometry, int width, int height) = 0;
  virtual void clear() = 0;  // to the white background
  virtual void set_colour(unsigned rgb) = 0;
  // Outline of the rectangle with lower-left corner (x, y).
  virtual void draw_rect(int x, int y, int width, int height) = 0;
  virtual void draw_circle(int x, int y, int radius) = 0;
  // Open polyline through the points.
  virtual void draw_polyline(std::span<const WindowPoint> points) = 0;
};

// The window point of a scenario point: trunc(300 + x), trunc(300 + y).
WindowPoint trans(const Scenario& sc, Point p) noexcept;

// A busy wait of 0.1 s of processor time.
void wait_cpu_tenth() noexcept;

class Display {
 public:
  // Draws in an X11 window on the default display, opened at the first call.
  explicit Display(const Scenario& sc);
  // Draws on the given canvas; wait = false skips the 0.1 s wait (for tests
  // and off-screen rendering).
  Display(const Scenario& sc, std::unique_ptr<Canvas> canvas, bool wait = true);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Opens the window on the first call; on later calls waits 0.1 s of
  // processor time and clears. Then draws every task marker and every plan,
  // plan k in colour kPlanColours[k % 7]. A node outside 0 .. N-1 fails with
  // "index out of bounds" (the plans before it are already drawn).
  void draw_planning(const Plans& plans);

  // The marker of node i at p, if i is a task: a 6 x 6 square for kind 0,
  // else a circle of radius 4. Nodes i >= nb_tasks get no marker; a negative
  // i fails with "index out of bounds".
  void draw_target(int i, Point p);

  bool window_open() const noexcept { return open_; }
  Canvas& canvas() noexcept { return *canvas_; }

 private:
  const Scenario& sc_;
  std::unique_ptr<Canvas> canvas_;
  bool wait_ = true;
  bool open_ = false;
  std::vector<WindowPoint> points_;  // reused by every polyline
};

// A canvas drawing in an X11 window (see x11_canvas.hpp); it connects to the
// X server only when opened.
std::unique_ptr<Canvas> make_x11_canvas();

}  // namespace uav
