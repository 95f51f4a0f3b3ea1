#pragma once
// A canvas that writes an SVG picture: the drawing area pixel for pixel as the
// window shows it (one-pixel lines through pixel centres, crisp edges),
// between optional bands above and below it for a title and a legend.

#include <span>
#include <string>

#include "draw/annotations.hpp"
#include "draw/canvas.hpp"

namespace uav {

class SvgCanvas final : public Canvas, public Annotations {
 public:
  // band, below: rows added above and below the drawing area.
  explicit SvgCanvas(int band = 0, int below = 0) : band_(band), below_(below) {}

  void open(const std::string& geometry, int width, int height) override;
  void clear() override;
  void set_colour(unsigned rgb) override;
  void draw_rect(int x, int y, int width, int height) override;
  void draw_circle(int x, int y, int radius) override;
  void draw_polyline(std::span<const WindowPoint> points) override;

  void text(double x, double y, const std::string& text, double size, double max_width) override;
  void fill_rect(double x, double y, double width, double height, unsigned rgb) override;
  void stroke_rect(double x, double y, double width, double height, unsigned rgb) override;
  void stroke_circle(double x, double y, double radius, unsigned rgb) override;
  void line(double x0, double y0, double x1, double y1, double width, unsigned rgb) override;
  void fill_polygon(std::span<const std::pair<double, double>> points, unsigned rgb) override;

  // The whole picture, as a standalone SVG document.
  std::string document() const;

 private:
  void check_open() const;
  double column(int x) const noexcept { return x + 0.5; }
  double row(int y) const noexcept { return band_ + height_ - 1 - y + 0.5; }
  std::string stroke() const;

  int band_ = 0;
  int below_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool open_ = false;
  unsigned colour_ = 0x000000;
  std::string body_;
  std::string notes_;  // the bands, drawn over the white page
};

}  // namespace uav
