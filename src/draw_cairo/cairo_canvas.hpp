#pragma once
// A canvas that paints into a Cairo image: the drawing area pixel for pixel as
// the window shows it (thin one-pixel outlines and lines, no antialiasing),
// between optional bands above and below it for a title and a legend. Saved
// as PNG.

#include <span>
#include <string>

#include "draw/annotations.hpp"
#include "draw/canvas.hpp"

// Cairo's own names for its types, declared here so that this header does
// not bring in cairo.h.
typedef struct _cairo cairo_t;                  // NOLINT(bugprone-reserved-identifier)
typedef struct _cairo_surface cairo_surface_t;  // NOLINT(bugprone-reserved-identifier)

namespace uav {

class CairoCanvas final : public Canvas, public Annotations {
 public:
  // band, below: rows added above and below the drawing area.
  explicit CairoCanvas(int band = 0, int below = 0) : band_(band), below_(below) {}
  ~CairoCanvas() override;
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  void open(const std::string& geometry, int width, int height) override;
  void clear() override;
  void set_colour(unsigned rgb) override;
  void draw_rect(int x, int y, int width, int height) override;
  void draw_circle(int x, int y, int radius) override;
  void draw_polyline(std::span<const WindowPoint> points) override;

  // The bands, antialiased; black text.
  void text(double x, double y, const std::string& text, double size, double max_width) override;
  void fill_rect(double x, double y, double width, double height, unsigned rgb) override;
  void stroke_rect(double x, double y, double width, double height, unsigned rgb) override;
  void stroke_circle(double x, double y, double radius, unsigned rgb) override;
  void line(double x0, double y0, double x1, double y1, double width, unsigned rgb) override;
  void fill_polygon(std::span<const std::pair<double, double>> points, unsigned rgb) override;

  // The image encoded as PNG.
  std::string png() const;

 private:
  class Pixels;
  void check_open() const;
  double column(int x) const noexcept { return x + 0.5; }
  double row(int y) const noexcept { return band_ + height_ - 1 - y + 0.5; }

  int band_ = 0;
  int below_ = 0;
  int width_ = 0;
  int height_ = 0;
  unsigned colour_ = 0x000000;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};

}  // namespace uav
