/*
 * Paints the drawing area and the bands into one Cairo image and encodes it as PNG. open() creates
 * the image and sets the defaults the other calls rely on: no antialiasing, line width 1 and a
 * current colour; every other drawing call, and png(), throws before it. Rectangles go through
 * Cairo, while circles and polylines are written straight into the pixel memory. The band calls
 * take page coordinates and wrap their settings in save and restore, so the drawing-area state
 * survives them.
 */
#include "draw_cairo/cairo_canvas.hpp"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "utils/failure.hpp"

namespace uav {

namespace {

// The shift picks the byte, 16 for red, 8 for green and 0 for blue, and 0 to 255 becomes Cairo's
// 0.0 to 1.0.
double channel(unsigned rgb, int shift) noexcept {
  return ((rgb >> shift) & 0xFFU) / 255.0;
}

// Cairo may hand over the PNG in several pieces, so each is appended; closure is the string that
// png() passes in.
cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Direct access to the pixels of the drawing area, in window points, for
// the one-pixel lines that Cairo's strokes would make thicker on diagonals.
class CairoCanvas::Pixels {
 public:
  // The flush finishes Cairo's pending drawing before the memory is touched. Make no Cairo drawing
  // calls on the surface while this object lives.
  explicit Pixels(CairoCanvas& canvas) : c_(canvas) {
    cairo_surface_flush(c_.surface_);
    data_ = cairo_image_surface_get_data(c_.surface_);
    stride_ = cairo_image_surface_get_stride(c_.surface_);
  }
  // Tells Cairo that the pixels changed behind its back, so that it drops anything it has cached
  // of them.
  ~Pixels() { cairo_surface_mark_dirty(c_.surface_); }
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;

  void set(int px, int py) noexcept {
    if (px < 0 || py < 0 || px >= c_.width_ || py >= c_.height_) return;  // clipped as the window
    // The test above uses the height without the bands, so this row can't fall into either band.
    const int row = c_.band_ + c_.height_ - 1 - py;
    // The stride counts bytes, so the row offset is applied before the cast to 32-bit pixels.
    auto* line =
        reinterpret_cast<std::uint32_t*>(data_ + static_cast<std::ptrdiff_t>(row) * stride_);
    // CAIRO_FORMAT_RGB24 keeps red, green and blue in the low 24 bits of a native 32-bit word, the
    // same layout as 0xRRGGBB, so no conversion is needed.
    line[px] = c_.colour_;
  }

 private:
  CairoCanvas& c_;
  unsigned char* data_ = nullptr;
  int stride_ = 0;
};

// Both pointers are still null if open() never got as far as creating them.
CairoCanvas::~CairoCanvas() {
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

void CairoCanvas::open(const std::string& /*geometry*/, int width, int height) {
  if (surface_ != nullptr) throw GraphicFailure("picture already open");
  if (width <= 0 || height <= 0) throw InvalidArgument("index out of bounds");
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, band_ + height + below_);
  cr_ = cairo_create(surface_);
  // cairo_create() returns a context even on failure and takes over a surface's error, so this one
  // check covers both calls.
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS)
    throw GraphicFailure(std::string("Cannot draw: ") + cairo_status_to_string(cairo_status(cr_)));
  width_ = width;
  height_ = height;
  // Whitens the whole page, bands included, unlike clear().
  cairo_set_source_rgb(cr_, 1.0, 1.0, 1.0);
  cairo_paint(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr_, 1.0);
  // Rectangle outlines through pixel centres cover exactly the window's pixels.
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  set_colour(0x000000);
}

void CairoCanvas::check_open() const {
  if (cr_ == nullptr) throw GraphicFailure("picture not open");
}

// Whitens the drawing area only, leaving the bands; the restore brings back the current colour.
void CairoCanvas::clear() {
  check_open();
  cairo_save(cr_);
  cairo_rectangle(cr_, 0, band_, width_, height_);
  cairo_set_source_rgb(cr_, 1.0, 1.0, 1.0);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

// The colour is kept twice, as a number for Pixels and as Cairo's source for draw_rect(), and the
// two must agree.
void CairoCanvas::set_colour(unsigned rgb) {
  check_open();
  colour_ = rgb & 0xFFFFFFU;
  cairo_set_source_rgb(cr_, channel(colour_, 16), channel(colour_, 8), channel(colour_, 0));
}

void CairoCanvas::draw_rect(int x, int y, int width, int height) {
  check_open();
  cairo_save(cr_);
  // The bands share this image, so the clip keeps an outline near the edge out of them.
  // cairo_clip() also consumes the path, leaving the next rectangle to be stroked alone.
  cairo_rectangle(cr_, 0, band_, width_, height_);
  cairo_clip(cr_);
  cairo_rectangle(cr_, column(x), row(y + height), width, height);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void CairoCanvas::draw_circle(int x, int y, int radius) {
  check_open();
  // Midpoint circle: one pixel per step along the faster-moving axis.
  Pixels pixels(*this);
  int dx = radius;
  int dy = 0;
  // The sign of err tells whether the next step stays on the same dx or moves inwards. Radius 4
  // visits (4,0), (4,1), (3,2) and (3,3), each mirrored into eight octants; points that coincide
  // just set the same pixel again. Radius 0 sets the centre alone.
  int err = 1 - radius;
  while (dx >= dy) {
    for (const auto& [ox, oy] : {std::pair{dx, dy},
                                 {dy, dx},
                                 {-dy, dx},
                                 {-dx, dy},
                                 {-dx, -dy},
                                 {-dy, -dx},
                                 {dy, -dx},
                                 {dx, -dy}})
      pixels.set(x + ox, y + oy);
    ++dy;
    if (err < 0) {
      err += 2 * dy + 1;
    } else {
      --dx;
      err += 2 * (dy - dx) + 1;
    }
  }
}

void CairoCanvas::draw_polyline(std::span<const WindowPoint> points) {
  check_open();
  if (points.size() < 2) return;  // a single point draws nothing, as in the window
  Pixels pixels(*this);
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Bresenham: the thin line of the window, one pixel per step along the
    // major axis, both ends included.
    int x0 = points[i - 1].x;
    int y0 = points[i - 1].y;
    const int x1 = points[i].x;
    const int y1 = points[i].y;
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    // dy is negative, so err balances the two axes. From (0,0) to (3,1) it starts at 3 - 1 = 2,
    // and the pixels are (0,0), (1,0), (2,1), (3,1). Two equal points set one pixel.
    int err = dx + dy;
    for (;;) {
      pixels.set(x0, y0);
      if (x0 == x1 && y0 == y1) break;
      // Taken once per step, because both tests must see the error from before either update; a
      // diagonal step passes both.
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }
}

void CairoCanvas::text(double x, double y, const std::string& text, double size, double max_width) {
  check_open();
  if (text.empty()) return;
  cairo_save(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_source_rgb(cr_, 0.0, 0.0, 0.0);
  cairo_select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr_, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr_, text.c_str(), &extents);
  // Unlike the SVG canvas this measures the real advance and shrinks the whole font: size 12 with
  // an advance of 150 and a max_width of 100 becomes size 8.
  if (extents.x_advance > max_width) cairo_set_font_size(cr_, size * max_width / extents.x_advance);
  cairo_move_to(cr_, x, y);
  cairo_show_text(cr_, text.c_str());
  cairo_restore(cr_);
}

// Antialiasing stays off here, as open() left it, so the edges fall on whole pixels.
void CairoCanvas::fill_rect(double x, double y, double width, double height, unsigned rgb) {
  check_open();
  cairo_save(cr_);
  cairo_set_source_rgb(cr_, channel(rgb, 16), channel(rgb, 8), channel(rgb, 0));
  cairo_rectangle(cr_, x, y, width, height);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void CairoCanvas::stroke_rect(double x, double y, double width, double height, unsigned rgb) {
  check_open();
  cairo_save(cr_);
  cairo_set_source_rgb(cr_, channel(rgb, 16), channel(rgb, 8), channel(rgb, 0));
  cairo_rectangle(cr_, x, y, width, height);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void CairoCanvas::stroke_circle(double x, double y, double radius, unsigned rgb) {
  check_open();
  cairo_save(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_source_rgb(cr_, channel(rgb, 16), channel(rgb, 8), channel(rgb, 0));
  // Text leaves a current point behind, which save and restore do not cover, and cairo_arc() would
  // draw a line from it to the start of the circle.
  cairo_new_path(cr_);
  cairo_arc(cr_, x, y, radius, 0.0, 2.0 * std::numbers::pi);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void CairoCanvas::line(double x0, double y0, double x1, double y1, double width, unsigned rgb) {
  check_open();
  cairo_save(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_source_rgb(cr_, channel(rgb, 16), channel(rgb, 8), channel(rgb, 0));
  // Undone by the restore, so draw_rect() keeps its width of 1.
  cairo_set_line_width(cr_, width);
  cairo_move_to(cr_, x0, y0);
  cairo_line_to(cr_, x1, y1);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void CairoCanvas::fill_polygon(std::span<const std::pair<double, double>> points, unsigned rgb) {
  check_open();
  // The first point is read unconditionally below, so an empty polygon must stop here.
  if (points.empty()) return;
  cairo_save(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_source_rgb(cr_, channel(rgb, 16), channel(rgb, 8), channel(rgb, 0));
  cairo_move_to(cr_, points[0].first, points[0].second);
  for (std::size_t i = 1; i < points.size(); ++i)
    cairo_line_to(cr_, points[i].first, points[i].second);
  cairo_close_path(cr_);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

// On failure the partly filled string is discarded and the caller gets only the exception.
std::string CairoCanvas::png() const {
  check_open();
  cairo_surface_flush(surface_);
  std::string bytes;
  const cairo_status_t status =
      cairo_surface_write_to_png_stream(surface_, append_to_string, &bytes);
  if (status != CAIRO_STATUS_SUCCESS)
    throw GeneralFailure(std::string("cannot encode the PNG image: ") +
                         cairo_status_to_string(status));
  return bytes;
}

}  // namespace uav
