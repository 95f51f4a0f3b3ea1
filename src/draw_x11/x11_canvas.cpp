#include "draw_x11/x11_canvas.hpp"

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "utils/failure.hpp"
#include "utils/fatal.hpp"

namespace uav {

namespace {

// A TrueColor channel: where its bits lie in a pixel and how many values it has.
struct Channel {
  int shift = 0;
  unsigned long max = 0;

  static Channel of_mask(unsigned long mask) noexcept {
    if (mask == 0) return {};
    const int shift = std::countr_zero(mask);
    return Channel{shift, mask >> shift};
  }
  // An 8-bit intensity scaled to this channel, rounded to nearest.
  unsigned long pixel(unsigned value8) const noexcept {
    return ((value8 * max + 127) / 255) << shift;
  }
};

short to_short(int v) noexcept {
  return static_cast<short>(std::clamp(v, -32768, 32767));
}

unsigned to_extent(int v) noexcept {
  return v < 0 ? 0U : static_cast<unsigned>(v);
}

// Points per PolyLine request, well under the smallest request size a server
// must accept; longer polylines are split with one shared point.
constexpr std::size_t kPointsPerRequest = 16000;

std::string& connected_display() {
  static std::string name;
  return name;
}

// Xlib ends the process if this returns: it does not.
extern "C" int on_lost_connection(::Display*) {
  fail_at_once(GraphicFailure("Connection to display " + connected_display() + " lost"));
}

}  // namespace

struct X11Canvas::State {
  ::Display* dpy = nullptr;
  Window window = 0;
  Pixmap pixmap = 0;
  GC gc = nullptr;
  int width = 0;
  int height = 0;
  bool true_colour = false;
  Channel red, green, blue;
  Colormap colormap = 0;
  unsigned long white = 0;
  unsigned long black = 0;
  // Pixels allocated on visuals that are not TrueColor, by 0xRRGGBB.
  std::vector<std::pair<unsigned, unsigned long>> allocated;
  std::vector<XPoint> points;  // reused by every polyline

  int row(int py) const noexcept { return height - 1 - py; }

  unsigned long pixel_of(unsigned rgb) {
    const unsigned r = (rgb >> 16) & 0xFFU;
    const unsigned g = (rgb >> 8) & 0xFFU;
    const unsigned b = rgb & 0xFFU;
    if (true_colour) return red.pixel(r) | green.pixel(g) | blue.pixel(b);
    for (const auto& [known, pixel] : allocated) {
      if (known == rgb) return pixel;
    }
    XColor c{};
    c.red = static_cast<unsigned short>(r * 257U);
    c.green = static_cast<unsigned short>(g * 257U);
    c.blue = static_cast<unsigned short>(b * 257U);
    c.flags = DoRed | DoGreen | DoBlue;
    // A full colour map leaves black and white, the closest this can do.
    const unsigned long pixel =
        XAllocColor(dpy, colormap, &c) != 0 ? c.pixel : (rgb == 0xFFFFFFU ? white : black);
    allocated.emplace_back(rgb, pixel);
    return pixel;
  }

  void flush() const { XFlush(dpy); }
};

X11Canvas::X11Canvas() = default;

X11Canvas::~X11Canvas() {
  if (!x_ || x_->dpy == nullptr) return;
  XFreeGC(x_->dpy, x_->gc);
  XDestroyWindow(x_->dpy, x_->window);
  XFreePixmap(x_->dpy, x_->pixmap);
  XCloseDisplay(x_->dpy);
}

_XDisplay* X11Canvas::connection() const noexcept {
  return x_ ? x_->dpy : nullptr;
}
unsigned long X11Canvas::window() const noexcept {
  return x_ ? x_->window : 0;
}
unsigned long X11Canvas::pixmap() const noexcept {
  return x_ ? x_->pixmap : 0;
}

void X11Canvas::open(const std::string& geometry, int width, int height) {
  if (x_) throw GraphicFailure("window already open");
  if (width <= 0 || height <= 0) throw InvalidArgument("index out of bounds");
  const std::size_t space = geometry.find(' ');
  const std::string name = space == std::string::npos ? std::string() : geometry.substr(0, space);
  const char* requested = name.empty() ? nullptr : name.c_str();

  ::Display* dpy = XOpenDisplay(requested);
  if (dpy == nullptr)
    throw GraphicFailure("Cannot open display " + std::string(XDisplayName(requested)));

  // Losing the server later ends the program as any other failure of the
  // drawing layer would.
  connected_display() = DisplayString(dpy);
  XSetIOErrorHandler(on_lost_connection);

  auto st = std::make_unique<State>();
  st->dpy = dpy;
  st->width = width;
  st->height = height;
  const int screen = DefaultScreen(dpy);
  Visual* visual = DefaultVisual(dpy, screen);
  st->colormap = DefaultColormap(dpy, screen);
  st->white = WhitePixel(dpy, screen);
  st->black = BlackPixel(dpy, screen);
  st->true_colour = visual->c_class == TrueColor;
  if (st->true_colour) {
    st->red = Channel::of_mask(visual->red_mask);
    st->green = Channel::of_mask(visual->green_mask);
    st->blue = Channel::of_mask(visual->blue_mask);
  }
  const unsigned long white = st->pixel_of(0xFFFFFFU);
  const unsigned long black = st->pixel_of(0x000000U);
  st->white = white;  // the background that clear() restores

  st->window = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, to_extent(width),
                                   to_extent(height), 0, black, white);
  st->pixmap = XCreatePixmap(dpy, st->window, to_extent(width), to_extent(height),
                             to_extent(DefaultDepth(dpy, screen)));
  st->gc = XCreateGC(dpy, st->pixmap, 0, nullptr);
  XSetGraphicsExposures(dpy, st->gc, False);
  // Width 0 is the server's exact one-pixel line: rectangle sides and arcs
  // fall on the pixels the geometry names.
  XSetLineAttributes(dpy, st->gc, 0, LineSolid, CapButt, JoinMiter);
  XSetForeground(dpy, st->gc, white);
  XFillRectangle(dpy, st->pixmap, st->gc, 0, 0, to_extent(width), to_extent(height));
  XSetForeground(dpy, st->gc, black);
  XSetWindowBackgroundPixmap(dpy, st->window, st->pixmap);
  XMapWindow(dpy, st->window);
  XClearWindow(dpy, st->window);
  st->flush();
  x_ = std::move(st);
}

void X11Canvas::check_open() const {
  if (!x_) throw GraphicFailure("window not open");
}

void X11Canvas::clear() {
  check_open();
  State& s = *x_;
  XSetForeground(s.dpy, s.gc, s.white);
  XFillRectangle(s.dpy, s.pixmap, s.gc, 0, 0, to_extent(s.width), to_extent(s.height));
  XSetForeground(s.dpy, s.gc, s.pixel_of(colour_));
  // Repaints the window from its background, now white.
  XClearWindow(s.dpy, s.window);
  s.flush();
}

void X11Canvas::set_colour(unsigned rgb) {
  check_open();
  colour_ = rgb & 0xFFFFFFU;
  XSetForeground(x_->dpy, x_->gc, x_->pixel_of(colour_));
  x_->flush();
}

void X11Canvas::draw_rect(int x, int y, int width, int height) {
  check_open();
  State& s = *x_;
  // (x, y) is the lower-left corner; X wants the upper-left one.
  const int top = s.row(y + height);
  for (const Drawable d : {s.pixmap, s.window}) {
    XDrawRectangle(s.dpy, d, s.gc, x, top, to_extent(width), to_extent(height));
  }
  s.flush();
}

void X11Canvas::draw_circle(int x, int y, int radius) {
  check_open();
  State& s = *x_;
  const unsigned diameter = 2 * to_extent(radius);
  for (const Drawable d : {s.pixmap, s.window}) {
    XDrawArc(s.dpy, d, s.gc, x - radius, s.row(y) - radius, diameter, diameter, 0, 360 * 64);
  }
  s.flush();
}

void X11Canvas::draw_polyline(std::span<const WindowPoint> points) {
  check_open();
  if (points.size() < 2) return;
  State& s = *x_;
  s.points.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    s.points[i] = XPoint{to_short(points[i].x), to_short(s.row(points[i].y))};
  }
  for (std::size_t first = 0; first + 1 < s.points.size(); first += kPointsPerRequest - 1) {
    const std::size_t count = std::min(kPointsPerRequest, s.points.size() - first);
    for (const Drawable d : {s.pixmap, s.window}) {
      XDrawLines(s.dpy, d, s.gc, &s.points[first], static_cast<int>(count), CoordModeOrigin);
    }
  }
  s.flush();
}

std::unique_ptr<Canvas> make_x11_canvas() {
  return std::make_unique<X11Canvas>();
}

}  // namespace uav
