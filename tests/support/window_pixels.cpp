/*
 * Copies a drawable's contents from the X server into a flat vector of colours, and gives an empty
 * one when there is no image or the screen's masks are not 8-8-8 RGB.
 */
#include "support/window_pixels.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace uav::testing {

std::vector<unsigned> drawable_pixels(_XDisplay* connection, unsigned long drawable, int width,
                                      int height) {
  // Requests are buffered on the client; this waits until the server has processed the earlier
  // drawing.
  XSync(connection, False);
  XImage* shot = XGetImage(connection, drawable, 0, 0, static_cast<unsigned>(width),
                           static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (shot == nullptr) return {};
  std::vector<unsigned> pixels;
  // A pixmap has no visual of its own: its pixels are those of the screen's.
  const Visual* visual = DefaultVisual(connection, DefaultScreen(connection));
  if (visual->c_class == TrueColor && visual->red_mask == 0xFF0000 &&
      visual->green_mask == 0x00FF00 && visual->blue_mask == 0x0000FF) {
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels.push_back(static_cast<unsigned>(XGetPixel(shot, x, y)) & 0xFFFFFFU);
  }
  // Reached whether or not the masks matched, so the image is freed either way.
  XDestroyImage(shot);
  return pixels;
}

}  // namespace uav::testing
