#include "draw/svg_canvas.hpp"

#include <cstdio>

#include "utils/failure.hpp"

namespace uav {

namespace {

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Roughly the width of an average character, in font sizes.
constexpr double kCharWidth = 0.55;
constexpr int kTitleFontSize = 13;
constexpr int kTitleMargin = 4;

}  // namespace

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

void SvgCanvas::clear() {
  check_open();
  body_.clear();
}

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

std::string SvgCanvas::document() const {
  const int total_height = band_ + height_;
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  doc += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width_) +
         "\" height=\"" + std::to_string(total_height) + "\" viewBox=\"0 0 " +
         std::to_string(width_) + " " + std::to_string(total_height) + "\">\n";
  doc += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(width_) + "\" height=\"" +
         std::to_string(total_height) + "\" fill=\"#ffffff\"/>\n";
  if (!title_.empty() && band_ > 0) {
    const double room = width_ - 2 * kTitleMargin;
    std::string fit;
    // Squeezed to the width when it would not fit.
    if (static_cast<double>(title_.size()) * kCharWidth * kTitleFontSize > room)
      fit = " textLength=\"" + number(room) + "\" lengthAdjust=\"spacingAndGlyphs\"";
    doc += "<text x=\"" + std::to_string(kTitleMargin) + "\" y=\"" +
           std::to_string(band_ - (band_ - kTitleFontSize) / 2 - 2) +
           "\" font-family=\"sans-serif\" font-size=\"" + std::to_string(kTitleFontSize) +
           "\" fill=\"#000000\"" + fit + ">" + escaped(title_) + "</text>\n";
  }
  // The drawing area is clipped as the window clips it.
  doc += "<defs><clipPath id=\"area\"><rect x=\"0\" y=\"" + std::to_string(band_) + "\" width=\"" +
         std::to_string(width_) + "\" height=\"" + std::to_string(height_) +
         "\"/></clipPath></defs>\n";
  doc +=
      "<g clip-path=\"url(#area)\" fill=\"none\" stroke-width=\"1\" stroke-linecap=\"square\" "
      "stroke-linejoin=\"miter\" shape-rendering=\"crispEdges\">\n";
  doc += body_;
  doc += "</g>\n</svg>\n";
  return doc;
}

}  // namespace uav
