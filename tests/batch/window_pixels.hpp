#pragma once
// The pixels of an X11 canvas, read back from its off-screen copy. Kept apart
// from the tests: Xlib's macros clash with GoogleTest's names.

#include <vector>

#include "draw_x11/x11_canvas.hpp"

namespace uav::testing {

// Row by row from the top, as 0xRRGGBB; empty unless the display is 24-bit
// TrueColor.
std::vector<unsigned> window_pixels(const X11Canvas& canvas, int width, int height);

}  // namespace uav::testing
