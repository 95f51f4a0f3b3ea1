#pragma once
// A canvas that writes an SVG picture: the drawing area pixel for pixel as the
// window shows it (one-pixel lines through pixel centres, crisp edges), below
// an optional band for a title.

#include <span>
#include <string>

#include "draw/canvas.hpp"

namespace uav {

class SvgCanvas final : public Canvas {
 public:
  // band: rows added above the drawing area, for the title.
  explicit SvgCanvas(int band = 0) : band_(band) {}

  void open(const std::string& geometry, int width, int height) override;
  void clear() override;
  void set_colour(unsigned rgb) override;
  void draw_rect(int x, int y, int width, int height) override;
  void draw_circle(int x, int y, int radius) override;
  void draw_polyline(std::span<const WindowPoint> points) override;

  void set_title(std::string title) { title_ = std::move(title); }
  // The whole picture, as a standalone SVG document.
  std::string document() const;

 private:
  void check_open() const;
  double column(int x) const noexcept { return x + 0.5; }
  double row(int y) const noexcept { return band_ + height_ - 1 - y + 0.5; }
  std::string stroke() const;

  int band_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool open_ = false;
  unsigned colour_ = 0x000000;
  std::string body_;
  std::string title_;
};

}  // namespace uav
