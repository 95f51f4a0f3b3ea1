/*
 * Builds the picture as two growing strings of SVG elements: one for shapes in the drawing area,
 * given in window points, and one for the bands, given in page coordinates. open() fixes the size
 * and must come before the drawing-area calls, which throw otherwise; the band calls make no such
 * check. document() then joins a white page, the band elements and the clipped drawing area, in
 * that order, so the drawing area lies on top.
 */
#include "draw/svg_canvas.hpp"

#include <cstdio>

#include "utils/failure.hpp"
#include "utils/xml_text.hpp"

namespace uav {

namespace {

// Keeps six significant digits and drops trailing zeros, so a pixel centre such as 599.5 is
// written whole and 12.0 becomes 12.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Roughly the width of an average character, in font sizes.
constexpr double kCharWidth = 0.55;

// The mask keeps the result at six hex digits, which the buffer relies on: 0x0000FF gives #0000ff.
std::string colour(unsigned rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFFU);
  return text;
}

}  // namespace

// The size is stored only after both checks, so a refused call leaves the canvas unopened.
void SvgCanvas::open(const std::string& /*geometry*/, int width, int height) {
  if (open_) throw GraphicFailure("picture already open");
  if (width <= 0 || height <= 0) throw InvalidArgument("index out of bounds");
  width_ = width;
  height_ = height;
  open_ = true;
}

void SvgCanvas::check_open() const {
  if (!open_) throw GraphicFailure("picture not open");
}

// Drops the drawing-area shapes only; the bands and the current colour outlive it.
void SvgCanvas::clear() {
  check_open();
  body_.clear();
}

// Writes no element: each shape copies the colour when it is added, so a later change leaves
// earlier shapes as they were.
void SvgCanvas::set_colour(unsigned rgb) {
  check_open();
  colour_ = rgb & 0xFFFFFFU;
}

std::string SvgCanvas::stroke() const {
  char text[32];
  std::snprintf(text, sizeof text, " stroke=\"#%06x\"", colour_);
  return text;
}

void SvgCanvas::draw_rect(int x, int y, int width, int height) {
  check_open();
  // SVG wants the upper-left corner, hence row(y + height). With no band and height 600, a 6 x 6
  // square at (297, 297) gets x = 297.5 and y = 296.5.
  body_ += "<rect x=\"" + number(column(x)) + "\" y=\"" + number(row(y + height)) + "\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"" + stroke() +
           "/>\n";
}

void SvgCanvas::draw_circle(int x, int y, int radius) {
  check_open();
  body_ += "<circle cx=\"" + number(column(x)) + "\" cy=\"" + number(row(y)) + "\" r=\"" +
           std::to_string(radius) + "\"" + stroke() + "/>\n";
}

void SvgCanvas::draw_polyline(std::span<const WindowPoint> points) {
  check_open();
  if (points.size() < 2) return;  // a single point draws nothing, as in the window
  body_ += "<polyline points=\"";
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) body_ += ' ';
    body_ += number(column(points[i].x)) + "," + number(row(points[i].y));
  }
  body_ += "\"" + stroke() + "/>\n";
}

// The width is estimated, since no font is at hand: 20 characters at size 12 count as 20 * 0.55 *
// 12 = 132, so a max_width of 100 adds a textLength of 100. The estimate uses the text before
// escaping, as entities would inflate it.
void SvgCanvas::text(double x, double y, const std::string& text, double size, double max_width) {
  if (text.empty()) return;
  std::string fit;
  // Squeezed to the width when it would not fit.
  if (static_cast<double>(text.size()) * kCharWidth * size > max_width)
    fit = " textLength=\"" + number(max_width) + "\" lengthAdjust=\"spacingAndGlyphs\"";
  notes_ += "<text x=\"" + number(x) + "\" y=\"" + number(y) +
            "\" font-family=\"sans-serif\" font-size=\"" + number(size) + "\" fill=\"#000000\"" +
            fit + ">" + xml_escaped(text) + "</text>\n";
}

void SvgCanvas::fill_rect(double x, double y, double width, double height, unsigned rgb) {
  notes_ += "<rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(width) +
            "\" height=\"" + number(height) + "\" fill=\"" + colour(rgb) + "\"/>\n";
}

void SvgCanvas::stroke_rect(double x, double y, double width, double height, unsigned rgb) {
  notes_ += "<rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(width) +
            "\" height=\"" + number(height) + "\" fill=\"none\" stroke=\"" + colour(rgb) + "\"/>\n";
}

void SvgCanvas::stroke_circle(double x, double y, double radius, unsigned rgb) {
  notes_ += "<circle cx=\"" + number(x) + "\" cy=\"" + number(y) + "\" r=\"" + number(radius) +
            "\" fill=\"none\" stroke=\"" + colour(rgb) + "\"/>\n";
}

void SvgCanvas::line(double x0, double y0, double x1, double y1, double width, unsigned rgb) {
  notes_ += "<line x1=\"" + number(x0) + "\" y1=\"" + number(y0) + "\" x2=\"" + number(x1) +
            "\" y2=\"" + number(y1) + "\" stroke-width=\"" + number(width) + "\" stroke=\"" +
            colour(rgb) + "\"/>\n";
}

void SvgCanvas::fill_polygon(std::span<const std::pair<double, double>> points, unsigned rgb) {
  notes_ += "<polygon points=\"";
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) notes_ += ' ';
    notes_ += number(points[i].first) + "," + number(points[i].second);
  }
  notes_ += "\" fill=\"" + colour(rgb) + "\"/>\n";
}

// Changes nothing, so it can be called between drawings. With band 40, height 600 and below 60 the
// page is 700 high and the clip covers rows 40 to 639.
std::string SvgCanvas::document() const {
  const int total_height = band_ + height_ + below_;
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  doc += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width_) +
         "\" height=\"" + std::to_string(total_height) + "\" viewBox=\"0 0 " +
         std::to_string(width_) + " " + std::to_string(total_height) + "\">\n";
  doc += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(width_) + "\" height=\"" +
         std::to_string(total_height) + "\" fill=\"#ffffff\"/>\n";
  doc += notes_;
  // The drawing area is clipped as the window clips it.
  doc += "<defs><clipPath id=\"area\"><rect x=\"0\" y=\"" + std::to_string(band_) + "\" width=\"" +
         std::to_string(width_) + "\" height=\"" + std::to_string(height_) +
         "\"/></clipPath></defs>\n";
  // The group supplies what the shapes leave out; without fill="none" SVG would fill them black.
  // The square caps extend a line by half a pixel, so its end pixels are covered.
  doc +=
      "<g clip-path=\"url(#area)\" fill=\"none\" stroke-width=\"1\" stroke-linecap=\"square\" "
      "stroke-linejoin=\"miter\" shape-rendering=\"crispEdges\">\n";
  // row() has already added the band to these coordinates, so the group needs no translation.
  doc += body_;
  doc += "</g>\n</svg>\n";
  return doc;
}

}  // namespace uav
