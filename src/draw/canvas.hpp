#pragma once
// The drawing surface of the painter: a window, an image, a recording.
//
// Window points have their origin at the lower-left corner, y growing
// upwards; a canvas of height H maps (px, py) to pixel row H - 1 - py.

#include <span>
#include <string>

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

}  // namespace uav
