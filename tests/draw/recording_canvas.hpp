#pragma once
// A canvas that writes every drawing operation as one line of text, so that
// tests can compare what was drawn with what the geometry says.

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "draw/canvas.hpp"

namespace uav {

class RecordingCanvas final : public Canvas {
 public:
  // The lines go to log, which must outlive the canvas.
  explicit RecordingCanvas(std::vector<std::string>& log) : log_(log) {}

  void open(const std::string& geometry, int width, int height) override {
    log_.push_back("open '" + geometry + "' " + std::to_string(width) + " " +
                   std::to_string(height));
  }
  void clear() override { log_.emplace_back("clear"); }
  void set_colour(unsigned rgb) override {
    char text[32];
    std::snprintf(text, sizeof text, "colour %06x", rgb);
    log_.emplace_back(text);
  }
  void draw_rect(int x, int y, int width, int height) override {
    log_.push_back("rect " + std::to_string(x) + " " + std::to_string(y) + " " +
                   std::to_string(width) + " " + std::to_string(height));
  }
  void draw_circle(int x, int y, int radius) override {
    log_.push_back("circle " + std::to_string(x) + " " + std::to_string(y) + " " +
                   std::to_string(radius));
  }
  void draw_polyline(std::span<const WindowPoint> points) override {
    std::string line = "lines";
    for (const WindowPoint& p : points) {
      line += " " + std::to_string(p.x) + "," + std::to_string(p.y);
    }
    log_.push_back(std::move(line));
  }

 private:
  std::vector<std::string>& log_;
};

}  // namespace uav
