#pragma once
// The best split of a machine's fixed task order into sorties: the least
// total duration (the sorties plus one turnaround between each two) with every
// sortie within the endurance, found exactly by a shortest path over the
// order's positions (a sortie is an arc from one cut to a later one). A sortie
// is cut short as soon as the legs between its tasks alone pass the
// endurance, so a split costs O(n w) for n tasks and sorties of up to w tasks.
// This is the one evaluation of a route with sorties.

#include <optional>
#include <span>
#include <vector>

#include "scenario/scenario.hpp"
#include "sorties/sortie_data.hpp"

namespace uav {

// One sortie: the tasks order[begin, end) (none for a ferry flight), from the
// start or the base, to the base or the end.
struct Sortie {
  int begin = 0;
  int end = 0;
  long long duration = 0;
  friend bool operator==(const Sortie&, const Sortie&) = default;
};

struct SortieSplit {
  // The route's duration: every sortie and a turnaround between each two.
  long long duration = 0;
  std::vector<Sortie> sorties;
};

// Keeps its work arrays between calls: a search that evaluates many routes
// allocates nothing once they have grown to its longest route.
class SortieSplitter {
 public:
  // The least duration of machine k flying order (task numbers), or none
  // when no split keeps every sortie within the endurance. Among splits of
  // equal duration the one of fewest sorties is taken.
  std::optional<long long> duration(const Scenario& sc, int k, const MachineSorties& ms,
                                    std::span<const int> order);
  // The same with its sorties, in flying order.
  std::optional<SortieSplit> split(const Scenario& sc, int k, const MachineSorties& ms,
                                   std::span<const int> order);

  // A lower bound on the duration of every route of machine k that begins
  // with the tasks prefix and flies on from its last task for at least
  // onward seconds before it next lands (the least leg out of that task: to
  // the base, the end or a task it may still visit); 0 for no task. None
  // when no such route keeps its sorties within the endurance. The last
  // sortie of the prefix is left open: see open_duration in sortie_split.cpp
  // for why the bound holds.
  std::optional<long long> open_duration(const Scenario& sc, int k, const MachineSorties& ms,
                                         std::span<const int> prefix, long long onward);

 private:
  // How the best way to a cut (or to the end) flies its last sortie.
  enum class From : unsigned char { none, start, base };
  struct Best {
    long long time = -1;  // -1: unreachable
    int sorties = 0;
    int begin = 0;  // the last sortie flies order[begin, cut)
    From from = From::none;
  };

  struct Route {
    const Scenario& sc;
    int k;
    const MachineSorties& ms;
    std::span<const int> order;
  };

  // Fills land_[0..upto] (the best ways to land at the base after each cut).
  void land(const Route& r, int upto);
  // Fills land_ and returns the best way to the end.
  Best solve(const Route& r);
  // The best last sortie ending after order[b - 1] with the landing leg
  // last (to the base or the end), over every cut before b.
  Best best_ending(const Route& r, int b, long long last) const;
  static void consider(Best& best, long long time, int sorties, int begin, From from);
  SortieSplit rebuild(const Route& r, const Best& to_end) const;
  long long sortie_duration(const Route& r, int begin, int end, From from, bool to_base) const;

  std::vector<Best> land_;
};

}  // namespace uav
