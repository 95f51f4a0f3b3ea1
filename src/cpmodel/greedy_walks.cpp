#include "cpmodel/greedy_walks.hpp"

#include <algorithm>

namespace uav {

namespace {

constexpr long long kNone = WalkLegs::kNoLeg;

// The route to the nearest task not yet visited, closed at each length.
void nearest_task_routes(const WalkLegs& legs, std::size_t most, std::vector<char>& visited,
                         std::vector<long long>& length) {
  const std::size_t q = legs.tasks();
  length.clear();
  visited.assign(q, 0);
  std::size_t at = q;  // the origin
  long long so_far = 0;
  for (std::size_t c = 1; c <= std::min(q, most); ++c) {
    long long closing = kNone;
    long long nearest = kNone;
    std::size_t next = q;
    for (std::size_t v = 0; v < q; ++v) {
      if (visited[v] != 0) continue;
      const long long leg = legs.at(at, v);
      if (leg >= kNone) continue;
      closing = std::min(closing, leg + legs.at(v, q));
      if (leg < nearest) {
        nearest = leg;
        next = v;
      }
    }
    if (next == q) return;  // no task left is reached from here
    length.push_back(std::min(so_far + closing, kNone));
    so_far += nearest;
    visited[next] = 1;
    at = next;
  }
}

// The route grown by the cheapest insertion; inserted[c - 1] its length
// with c tasks. A leg that cannot be flown is never one inserted.
void cheapest_insertion_routes(const WalkLegs& legs, std::size_t most, RouteScratch& s) {
  const std::size_t q = legs.tasks();
  s.inserted.clear();
  s.visited.assign(q, 0);
  s.route.assign({q, q});  // origin and end: row q and column q
  long long length = legs.at(q, q);
  for (std::size_t c = 1; c <= std::min(q, most); ++c) {
    long long best = 2 * kNone;
    std::size_t task = q;
    std::size_t place = 0;
    for (std::size_t v = 0; v < q; ++v) {
      if (s.visited[v] != 0) continue;
      for (std::size_t i = 0; i + 1 < s.route.size(); ++i) {
        const long long to = legs.at(s.route[i], v);
        const long long from = legs.at(v, s.route[i + 1]);
        if (to >= kNone || from >= kNone) continue;
        const long long longer = to + from - legs.at(s.route[i], s.route[i + 1]);
        if (longer < best) {
          best = longer;
          task = v;
          place = i + 1;
        }
      }
    }
    if (task == q) return;  // no task left fits anywhere
    s.route.insert(s.route.begin() + static_cast<long>(place), task);
    s.visited[task] = 1;
    length += best;
    s.inserted.push_back(std::min(length, kNone));
  }
}

}  // namespace

void quick_routes(const WalkLegs& legs, std::size_t most, RouteScratch& s,
                  std::vector<long long>& length) {
  nearest_task_routes(legs, most, s.visited, length);
  cheapest_insertion_routes(legs, most, s);
  if (length.size() < s.inserted.size()) length.resize(s.inserted.size(), kNone);
  for (std::size_t i = 0; i < s.inserted.size(); ++i)
    length[i] = std::min(length[i], s.inserted[i]);
}

}  // namespace uav
