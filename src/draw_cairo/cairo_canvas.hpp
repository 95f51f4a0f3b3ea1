#pragma once
// A canvas that paints into a Cairo image: the drawing area pixel for pixel as
// the window shows it (thin one-pixel outlines and lines, no antialiasing),
// below an optional band for a title. Saved as PNG.

#include <span>
#include <string>

#include "draw/canvas.hpp"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace uav {

class CairoCanvas final : public Canvas {
 public:
  // band: rows added above the drawing area, for the title.
  explicit CairoCanvas(int band = 0) : band_(band) {}
  ~CairoCanvas() override;
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  void open(const std::string& geometry, int width, int height) override;
  void clear() override;
  void set_colour(unsigned rgb) override;
  void draw_rect(int x, int y, int width, int height) override;
  void draw_circle(int x, int y, int radius) override;
  void draw_polyline(std::span<const WindowPoint> points) override;

  // Writes one line of text in the band, black, shrunk to fit the width.
  void draw_title(const std::string& title);

  // The image encoded as PNG.
  std::string png() const;

 private:
  class Pixels;
  void check_open() const;
  double column(int x) const noexcept { return x + 0.5; }
  double row(int y) const noexcept { return band_ + height_ - 1 - y + 0.5; }

  int band_ = 0;
  int width_ = 0;
  int height_ = 0;
  unsigned colour_ = 0x000000;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};

}  // namespace uav
