#pragma once
// The pixels of an X11 drawable (a window or a pixmap), read back through
// Xlib. Kept out of the test sources: Xlib's macros clash with GoogleTest's
// names.

#include <vector>

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's connection type

namespace uav::testing {

// Row by row from the top, as 0xRRGGBB; empty when the image cannot be read
// or the screen is not 24-bit TrueColor.
std::vector<unsigned> drawable_pixels(_XDisplay* connection, unsigned long drawable, int width,
                                      int height);

}  // namespace uav::testing
