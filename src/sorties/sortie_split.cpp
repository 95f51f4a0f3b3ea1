#include "sorties/sortie_split.hpp"

#include <algorithm>
#include <cassert>

namespace uav {

void SortieSplitter::consider(Best& best, long long time, int sorties, int begin, From from) {
  if (best.time < 0 || time < best.time || (time == best.time && sorties < best.sorties))
    best = Best{time, sorties, begin, from};
}

SortieSplitter::Best SortieSplitter::best_ending(const Route& r, int b, long long last) const {
  const Scenario& sc = r.sc;
  const int k = r.k;
  const long long endurance = r.ms.endurance;
  Best best;
  long long chain = 0;  // the legs between order[a] and order[b - 1]
  for (int a = b - 1; a >= 0; --a) {
    const auto ua = static_cast<std::size_t>(a);
    if (a < b - 1) chain += sc.leg(k, r.order[ua], r.order[ua + 1]);
    // Every sortie holding order[a, b) is at least as long.
    if (chain > endurance) break;
    const long long body = chain + last;
    if (a == 0) {
      const long long flight = sc.leg(k, sc.start_node(k), r.order[0]) + body;
      if (flight <= endurance) consider(best, flight, 1, 0, From::start);
    }
    const Best& before = land_[ua];
    if (before.time < 0) continue;
    const long long flight = leg_from_base(sc, k, r.ms, r.order[ua]) + body;
    if (flight <= endurance)
      consider(best, before.time + r.ms.turnaround + flight, before.sorties + 1, a, From::base);
  }
  return best;
}

void SortieSplitter::land(const Route& r, int upto) {
  const MachineSorties& ms = r.ms;
  land_.assign(static_cast<std::size_t>(upto) + 1, Best{});
  // Landing at the base before any task: the ferry flight from the start.
  if (ms.start_to_base <= ms.endurance) land_[0] = Best{ms.start_to_base, 1, 0, From::start};
  for (int b = 1; b <= upto; ++b)
    land_[static_cast<std::size_t>(b)] =
        best_ending(r, b, leg_to_base(r.sc, r.k, ms, r.order[static_cast<std::size_t>(b - 1)]));
}

SortieSplitter::Best SortieSplitter::solve(const Route& r) {
  const Scenario& sc = r.sc;
  const int k = r.k;
  const MachineSorties& ms = r.ms;
  const int n = static_cast<int>(r.order.size());
  land(r, n);

  Best to_end;
  const int end = sc.end_node(k);
  if (n == 0) {
    const long long direct = sc.leg(k, sc.start_node(k), end);
    if (direct <= ms.endurance) consider(to_end, direct, 1, 0, From::start);
  } else {
    to_end = best_ending(r, n, sc.leg(k, r.order[static_cast<std::size_t>(n - 1)], end));
  }
  // The ferry flight from the base to the end, after the last task.
  const Best& landed = land_[static_cast<std::size_t>(n)];
  if (landed.time >= 0 && ms.base_to_end <= ms.endurance)
    consider(to_end, landed.time + ms.turnaround + ms.base_to_end, landed.sorties + 1, n,
             From::base);
  return to_end;
}

long long SortieSplitter::sortie_duration(const Route& r, int begin, int end, From from,
                                          bool to_base) const {
  const Scenario& sc = r.sc;
  const int k = r.k;
  if (begin == end) {
    // A ferry flight, or the direct flight of a route without tasks.
    if (from == From::start)
      return to_base ? r.ms.start_to_base : sc.leg(k, sc.start_node(k), sc.end_node(k));
    return r.ms.base_to_end;
  }
  const int first = r.order[static_cast<std::size_t>(begin)];
  const int last = r.order[static_cast<std::size_t>(end - 1)];
  long long d =
      from == From::start ? sc.leg(k, sc.start_node(k), first) : leg_from_base(sc, k, r.ms, first);
  for (auto q = static_cast<std::size_t>(begin); q + 1 < static_cast<std::size_t>(end); ++q)
    d += sc.leg(k, r.order[q], r.order[q + 1]);
  return d + (to_base ? leg_to_base(sc, k, r.ms, last) : sc.leg(k, last, sc.end_node(k)));
}

SortieSplit SortieSplitter::rebuild(const Route& r, const Best& to_end) const {
  SortieSplit out;
  out.duration = to_end.time;
  int end = static_cast<int>(r.order.size());
  Best step = to_end;
  bool to_base = false;
  while (true) {
    out.sorties.push_back(
        Sortie{step.begin, end, sortie_duration(r, step.begin, end, step.from, to_base)});
    if (step.from == From::start) break;
    end = step.begin;
    step = land_[static_cast<std::size_t>(end)];
    to_base = true;
  }
  std::reverse(out.sorties.begin(), out.sorties.end());
#ifndef NDEBUG
  long long total = 0;
  for (const Sortie& s : out.sorties) {
    assert(s.duration <= r.ms.endurance);
    total += s.duration;
  }
  total += static_cast<long long>(out.sorties.size() - 1) * r.ms.turnaround;
  assert(total == out.duration);
#endif
  return out;
}

std::optional<long long> SortieSplitter::duration(const Scenario& sc, int k,
                                                  const MachineSorties& ms,
                                                  std::span<const int> order) {
  const Best best = solve(Route{sc, k, ms, order});
  if (best.time < 0) return std::nullopt;
  return best.time;
}

// The open split of a prefix p = order[0, q), q >= 1. Take any route that
// begins with p, and its best split. Some sortie S of it holds the prefix's
// last task order[q - 1]; S begins at some cut a < q (order[a] its first
// task) and flies order[a, q) in that order, then at least onward seconds
// more (legs are never negative, and the next thing it does is a leg out of
// order[q - 1]: to the base, the end or a task), then whatever else it flies.
// So S lasts at least its opening leg (from the start when a = 0 and S is
// the first sortie, else from the base), plus the legs of order[a, q), plus
// onward: that is what best_ending(q, onward) charges for it, and S must
// keep that within the endurance. The sorties before S fly exactly
// order[0, a) and land at the base (the first of them may be a ferry flight
// from the start): together with their turnarounds they last at least
// land_[a], the best way to do so. After S come a turnaround and more
// sorties, or nothing: at least 0. best_ending(q, onward) takes the least of
// these sums over every a, so it is at most the route's duration; and when
// no a keeps S within the endurance, no such route can be flown.
std::optional<long long> SortieSplitter::open_duration(const Scenario& sc, int k,
                                                       const MachineSorties& ms,
                                                       std::span<const int> prefix,
                                                       long long onward) {
  const Route r{sc, k, ms, prefix};
  const int q = static_cast<int>(prefix.size());
  if (q == 0) return 0;  // nothing flown yet
  land(r, q - 1);
  const Best best = best_ending(r, q, onward);
  if (best.time < 0) return std::nullopt;
  return best.time;
}

std::optional<SortieSplit> SortieSplitter::split(const Scenario& sc, int k,
                                                 const MachineSorties& ms,
                                                 std::span<const int> order) {
  const Route r{sc, k, ms, order};
  const Best best = solve(r);
  if (best.time < 0) return std::nullopt;
  return rebuild(r, best);
}

}  // namespace uav
