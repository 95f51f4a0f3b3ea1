#pragma once
// What the bands around a picture's drawing area (title, legend) are drawn
// with: page coordinates in pixels, from the top-left corner of the whole
// picture, y growing downwards.

#include <span>
#include <string>
#include <utility>

namespace uav {

class Annotations {
 public:
  virtual ~Annotations() = default;
  // Black text whose baseline starts at (x, y); shrunk to max_width when longer.
  virtual void text(double x, double y, const std::string& text, double size, double max_width) = 0;
  virtual void fill_rect(double x, double y, double width, double height, unsigned rgb) = 0;
  virtual void stroke_rect(double x, double y, double width, double height, unsigned rgb) = 0;
  virtual void stroke_circle(double x, double y, double radius, unsigned rgb) = 0;
  virtual void line(double x0, double y0, double x1, double y1, double width, unsigned rgb) = 0;
  virtual void fill_polygon(std::span<const std::pair<double, double>> points, unsigned rgb) = 0;
};

}  // namespace uav
