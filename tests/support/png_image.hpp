#pragma once
// A PNG read back through Cairo, pixels as 0xRRGGBB.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace uav::testing {

class PngImage {
 public:
  explicit PngImage(const std::string& path)
      : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~PngImage() { cairo_surface_destroy(surface_); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;

  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  // Pixel in column x, row y from the top.
  unsigned at(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const auto* p =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    return p[x] & 0xFFFFFFU;
  }

 private:
  cairo_surface_t* surface_;
};

}  // namespace uav::testing
