#pragma once
// Drawing of the scenario and of a planning in a 600 x 600 window.
//
// The geometry lives in the Painter; the drawing operations go through a
// Canvas, so the same picture can be drawn in an X11 window (draw_x11),
// recorded by a test, or rendered to an image (SVG here, PNG in draw_cairo).

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "draw/canvas.hpp"
#include "plans/plan.hpp"
#include "scenario/scenario.hpp"

namespace uav {

// The window point of a scenario point: trunc(300 + x), trunc(300 + y).
WindowPoint trans(const Scenario& sc, Point p) noexcept;

// Returns once clock() has advanced by at least `seconds` since the call,
// reading it in a busy loop.
void busy_wait(double seconds, double (*clock)()) noexcept;

// A busy wait of 0.1 s of processor time.
void wait_cpu_tenth() noexcept;

class Painter {
 public:
  // What happens before every drawing but the first (none when empty).
  using Pause = std::function<void()>;

  // Draws on the given canvas, opened at the first drawing; wait = false
  // skips the 0.1 s wait (for tests and off-screen rendering).
  Painter(const Scenario& sc, std::unique_ptr<Canvas> canvas, bool wait = true);
  // The same with another pause in place of the wait (tests record it).
  Painter(const Scenario& sc, std::unique_ptr<Canvas> canvas, Pause pause);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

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
  Pause pause_;
  bool open_ = false;
  std::vector<WindowPoint> points_;  // reused by every polyline
};

}  // namespace uav
