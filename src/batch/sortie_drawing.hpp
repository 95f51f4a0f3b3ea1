#pragma once
// How pictures tell the sorties of a machine with an endurance apart: the
// flights that land at its base or leave it between two sorties are dashed,
// the rest of each sortie is drawn as a route is; where it lands between
// sorties is a hexagon in its colour.

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "draw/annotations.hpp"
#include "run/solution.hpp"

namespace uav {

// Page coordinates, pixels from the top-left corner.
using PagePair = std::pair<double, double>;

// Dashes of on pixels every on + off pixels along the line from a to b
// (the last one cut at b), of the given width and colour.
inline constexpr double kDashOn = 8.0;
inline constexpr double kDashOff = 6.0;
void dashed_line(Annotations& out, PagePair a, PagePair b, double width, unsigned rgb);
// How many dashes a line of this length in pixels has (0 for none).
inline int dash_count(double length) noexcept {
  return length > 0.0 ? static_cast<int>(std::ceil(length / (kDashOn + kDashOff))) : 0;
}

// A hexagon of the given radius around (x, y), filled with fill and outlined
// in black.
void base_hexagon(Annotations& out, double x, double y, double radius, unsigned fill);

// Machine k's sorties, null for a machine that flies one flight.
inline const std::vector<FlownSortie>* sorties_of(const Solution& solution, std::size_t k) {
  const auto& all = solution.sorties();
  return k < all.size() && all[k] ? &*all[k] : nullptr;
}

// The points of one sortie in the order flown: where it leaves, its tasks,
// where it lands; the first leg dashed when it leaves the base, the last when
// it lands there.
struct SortieStroke {
  std::vector<PagePair> points;
  bool dashed_first = false;
  bool dashed_last = false;
};

// Draws a sortie: solid legs of the width, dashed ones as said.
void draw_sortie(Annotations& out, const SortieStroke& stroke, double width, unsigned rgb);

}  // namespace uav
