#pragma once
// A Canvas on a plain Xlib window.
//
// Everything is drawn into an off-screen pixmap that is also the window's
// background, and into the window itself. When a part of the window is
// exposed the X server repaints it from the background pixmap on its own, so
// the program needs no event loop and never waits for window events. Every
// operation is flushed to the server at once.
//
// Xlib's own header is kept out of this one (its macros clash with common
// names); the X resources are handed out as their plain integer ids.

#include <memory>
#include <string>

#include "draw/canvas.hpp"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's connection type

namespace uav {

class X11Canvas final : public Canvas {
 public:
  X11Canvas();
  ~X11Canvas() override;
  X11Canvas(const X11Canvas&) = delete;
  X11Canvas& operator=(const X11Canvas&) = delete;

  // geometry is "<display name> <width>x<height>"; an empty name is the
  // default display ($DISPLAY). Fails with
  // GraphicFailure("Cannot open display <name tried>").
  void open(const std::string& geometry, int width, int height) override;
  void clear() override;
  void set_colour(unsigned rgb) override;
  void draw_rect(int x, int y, int width, int height) override;
  void draw_circle(int x, int y, int radius) override;
  void draw_polyline(std::span<const WindowPoint> points) override;

  // For inspection from outside (tests, screenshots): the connection and the
  // ids of the window and of its background pixmap; null / 0 before open.
  _XDisplay* connection() const noexcept;
  unsigned long window() const noexcept;
  unsigned long pixmap() const noexcept;

 private:
  struct State;  // the Xlib resources
  void check_open() const;

  std::unique_ptr<State> x_;
  unsigned colour_ = 0;  // the drawing colour, 0xRRGGBB
};

// An X11Canvas, for a Painter that draws in a window.
std::unique_ptr<Canvas> make_x11_canvas();

}  // namespace uav
