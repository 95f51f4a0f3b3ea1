#pragma once
// The branching of the constraint model (model.hpp): routes are built one
// machine after the other, each from its start node, the open end of the
// route taking its cheapest successor first.
//
// Before that, successors that an order of the route's last tasks beats are
// removed in one step: if the route a -> s1 -> ... -> sr -> v (r <= 4 tasks)
// could visit s1..sr in another order for strictly less, every planning
// through it has a strictly better twin with the same tasks per machine.
// With a route memo (route_memo.hpp), the same holds for whole partial
// routes: a route whose set of tasks and last task some other order already
// reached strictly earlier is cut, and so are successors that would make one.
// Neither cut is made on the route of a machine with an endurance (its
// duration is the best split of its order, not the sum of its legs).
// With a remainder memo, before machine k >= 1 starts its route, a mark of
// two branches: the first goes on, the second (taken once the first is
// exhausted) records the remainder as exhausted and fails; a remainder known
// exhausted after routes no shorter fails at once.

#include <gecode/int.hh>

#include "cpmodel/model_data.hpp"
#include "cpmodel/route_memo.hpp"

namespace uav {

// Posts the brancher on the successor variables. data, memo and remainders
// (the memos may be null) outlive the search.
void branch_routes(Gecode::Home home, const Gecode::IntVarArray& succ, const ModelData& data,
                   RouteMemo* memo, RemainderMemo* remainders);

}  // namespace uav
