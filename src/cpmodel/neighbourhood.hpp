#pragma once
// Which tasks a restart of the large neighbourhood search frees around the
// best planning (see lns_solve in solve.hpp for the policy in words). No
// solver here: the model fixes the other tasks (Model::slave).

#include <functional>
#include <vector>

namespace uav {

// What a restart knows of the best planning so far.
struct NeighbourhoodInput {
  int nb_tasks = 0;
  std::vector<int> durations;            // route durations, machine order
  std::vector<std::vector<int>> routes;  // each machine's tasks in visiting order
  unsigned long idle = 0;                // restarts in a row without improvement
  int level = 0;                         // how far neighbourhoods have grown (0..4)
  // How close task b lies to task a; smaller is closer.
  std::function<int(int a, int b)> distance;
};

// A uniform draw in [0, bound) for bound > 0.
using Draw = std::function<unsigned(unsigned bound)>;

struct Neighbourhood {
  bool whole = false;      // every task free: the restart searches the whole problem
  std::vector<int> freed;  // otherwise: the tasks to free, distinct, fewer than all
};

// Machines by rank: longest route first, the lowest machine first on ties.
std::vector<int> machines_by_rank(const std::vector<int>& durations);

// The rank of the focused route: it moves down one route every
// kFocusRestarts restarts without improvement, over ranks 0..m-2 (0 alone
// for m <= 2), and wraps round.
inline constexpr unsigned long kFocusRestarts = 8;
int focus_rank(unsigned long idle, int nb_machines);

// The neighbourhood of one restart. The draws, in order: the base size in
// 3..8; the kind (routes, nearest, random); then what that kind needs.
Neighbourhood choose_neighbourhood(const NeighbourhoodInput& in, const Draw& draw);

}  // namespace uav
