#include "batch/picture.hpp"

#include <algorithm>
#include <memory>

#include "batch/output_file.hpp"
#include "draw/painter.hpp"
#include "draw/svg_canvas.hpp"
#include "draw_cairo/cairo_canvas.hpp"

namespace uav {

std::string title_line(const Scenario& sc, const CostVector& durations) {
  std::string title =
      std::to_string(sc.nb_tasks()) + " tasks, " + std::to_string(sc.nb_machines()) + " machines";
  if (durations.empty()) return title;
  title += " \u2014 longest " +
           std::to_string(*std::max_element(durations.begin(), durations.end())) + ", durations";
  for (int d : durations) title += " " + std::to_string(d);
  return title;
}

void write_svg(const Scenario& sc, const Plans& plans, const std::string& title,
               const std::string& path) {
  auto owned = std::make_unique<SvgCanvas>(kTitleBand);
  SvgCanvas& canvas = *owned;
  Painter painter(sc, std::move(owned), /*wait=*/false);
  painter.draw_planning(plans);
  canvas.set_title(title);
  const std::string doc = canvas.document();
  write_file_atomically(path, [&doc](int fd) { write_all(fd, doc.data(), doc.size()); });
}

void write_png(const Scenario& sc, const Plans& plans, const std::string& title,
               const std::string& path) {
  auto owned = std::make_unique<CairoCanvas>(kTitleBand);
  CairoCanvas& canvas = *owned;
  Painter painter(sc, std::move(owned), /*wait=*/false);
  painter.draw_planning(plans);
  canvas.draw_title(title);
  const std::string png = canvas.png();
  write_file_atomically(path, [&png](int fd) { write_all(fd, png.data(), png.size()); });
}

}  // namespace uav
