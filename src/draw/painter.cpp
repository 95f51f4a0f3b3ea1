#include "draw/painter.hpp"

#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <string>

#include "utils/cpu_time.hpp"
#include "utils/failure.hpp"

namespace uav {

namespace {

// trunc(v) as an int; values beyond the range of int (or NaN) are clamped so
// that absurd hand-made positions cannot make the conversion undefined.
int truncate_to_int(double v) noexcept {
  constexpr double lo = std::numeric_limits<int>::min();
  constexpr double hi = std::numeric_limits<int>::max();
  if (!(v > lo)) return std::isnan(v) ? 0 : std::numeric_limits<int>::min();
  if (!(v < hi)) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

constexpr unsigned kMarkerColour = 0x000000;
constexpr int kSquareHalf = 3;
constexpr int kCircleRadius = 4;
constexpr double kWaitSeconds = 0.1;

}  // namespace

WindowPoint trans(const Scenario& sc, Point p) noexcept {
  const double half_x = static_cast<double>(sc.size_x()) / 2.0;
  const double half_y = static_cast<double>(sc.size_y()) / 2.0;
  return WindowPoint{truncate_to_int(half_x + p.x), truncate_to_int(half_y + p.y)};
}

void busy_wait(double seconds, double (*clock)()) noexcept {
  const double t0 = clock();
  while (clock() - t0 < seconds) {
  }
}

void wait_cpu_tenth() noexcept {
  busy_wait(kWaitSeconds, cpu_time);
}

Painter::Painter(const Scenario& sc, std::unique_ptr<Canvas> canvas, bool wait)
    : Painter(sc, std::move(canvas), wait ? Pause(wait_cpu_tenth) : Pause()) {}

Painter::Painter(const Scenario& sc, std::unique_ptr<Canvas> canvas, Pause pause)
    : sc_(sc), canvas_(std::move(canvas)), pause_(std::move(pause)) {}

Painter::~Painter() = default;

void Painter::draw_planning(const Plans& plans) {
  if (!open_) {
    // Appended piece by piece: GCC 12 warns (-Wrestrict) on "literal" + string.
    std::string geometry = " ";
    geometry += std::to_string(sc_.size_x());
    geometry += 'x';
    geometry += std::to_string(sc_.size_y());
    canvas_->open(geometry, sc_.size_x(), sc_.size_y());
    // Set only once the window exists, so that a failed opening is tried again
    // (and fails again) rather than drawing on nothing.
    open_ = true;
  } else {
    if (pause_) pause_();
    canvas_->clear();
  }

  const std::vector<Point>& positions = sc_.positions();
  for (int t = 0; t < sc_.nb_tasks(); ++t) draw_target(t, positions[static_cast<std::size_t>(t)]);

  const auto nb_nodes = static_cast<std::size_t>(sc_.nb_nodes());
  for (std::size_t k = 0; k < plans.size(); ++k) {
    canvas_->set_colour(kPlanColours[k % std::size(kPlanColours)]);
    const Plan& route = plans[k];
    points_.clear();
    for (const int node : route) {
      if (node < 0 || static_cast<std::size_t>(node) >= nb_nodes) index_out_of_bounds();
      points_.push_back(trans(sc_, positions[static_cast<std::size_t>(node)]));
    }
    canvas_->draw_polyline(points_);
  }
}

void Painter::draw_target(int i, Point p) {
  if (i < 0) index_out_of_bounds();
  if (i >= sc_.nb_tasks()) return;
  const WindowPoint w = trans(sc_, p);
  canvas_->set_colour(kMarkerColour);
  if (sc_.task_kind()[static_cast<std::size_t>(i)] == 0) {
    canvas_->draw_rect(w.x - kSquareHalf, w.y - kSquareHalf, 2 * kSquareHalf, 2 * kSquareHalf);
  } else {
    canvas_->draw_circle(w.x, w.y, kCircleRadius);
  }
}

}  // namespace uav
