// Classes that keep references or pointers into their own members, or into
// the members of the one object that owns them: a copy or a move would go on
// reading the members of the object it came from (freed memory once that one
// is gone). None of them may be copied, moved or assigned.

#include <type_traits>

#include "search/delta_bounds.hpp"
#include "search/fast_planning_problem.hpp"

namespace uav {
namespace {

template <class T>
constexpr bool kPinned = !std::is_copy_constructible_v<T> && !std::is_move_constructible_v<T> &&
                         !std::is_copy_assignable_v<T> && !std::is_move_assignable_v<T>;

// bounds_ refers to tasks_, work_, caps_ and memo_ of the same object.
static_assert(kPinned<FastPlanningProblem>);
// Refers to its owner's scan state.
static_assert(kPinned<DeltaBounds>);

}  // namespace
}  // namespace uav
