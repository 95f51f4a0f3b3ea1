/*
 * Checks, before any search, whether endurances alone rule out a machine's empty route or a task.
 * For a given machine, needed_endurance finds the way whose longest sortie is shortest;
 * find_sortie_refusal compares that with the machine's endurance, looking at machines first and
 * then at tasks. The first failure is returned as data, which describe turns into a message.
 */
#include "sorties/sortie_feasibility.hpp"

#include <algorithm>

namespace uav {

long long needed_endurance(const Scenario& sc, int k, const MachineSorties& ms,
                           std::optional<int> task) {
  const int start = sc.start_node(k), end = sc.end_node(k);
  const long long ferries = std::max(ms.start_to_base, ms.base_to_end);
  if (!task) return std::min<long long>(sc.leg(k, start, end), ferries);
  // Each way costs its longest sortie, not its total, since landing at the base starts a new
  // sortie. With out_start 10, out_base 20, back_end 50, back_base 20, start_to_base 5 and
  // base_to_end 30, the four ways need 60, 30, 70 and 40, so the result is 30.
  const int t = *task;
  const long long out_start = sc.leg(k, start, t), out_base = leg_from_base(sc, k, ms, t);
  const long long back_end = sc.leg(k, t, end), back_base = leg_to_base(sc, k, ms, t);
  // From the start or the base (after the ferry there), to the end or the
  // base (before the ferry from there).
  return std::min({out_start + back_end, std::max<long long>(out_start + back_base, ms.base_to_end),
                   std::max<long long>(ms.start_to_base, out_base + back_end),
                   std::max(ferries, out_base + back_base)});
}

// A machine limit of zero or less rules out every task, whatever its kind; the two capacities
// matter only for their own kinds.
bool may_take_task(const Scenario& sc, int k, int t) noexcept {
  const auto uk = static_cast<std::size_t>(k);
  const int kind = sc.task_kind()[static_cast<std::size_t>(t)];
  if (sc.machine_limit()[uk] <= 0) return false;
  if (kind == kRestrictedKind) return sc.kind0_capacity()[uk] > 0;
  if (kind == kSecondKind) return sc.second_capacity()[uk] > 0;
  return true;
}

namespace {

// The task's refusal, none when a machine allowed to take it can fly it.
std::optional<SortieRefusal> refuse_task(const Scenario& sc, const FleetSorties& fleet, int t) {
  std::optional<SortieRefusal> best;
  for (int k = 0; k < sc.nb_machines(); ++k) {
    if (!may_take_task(sc, k, t)) continue;
    const MachineSorties* ms = fleet.of(k);
    // Without sortie data the machine has no endurance to exceed, so the task cannot be refused.
    if (ms == nullptr) return std::nullopt;
    const long long needed = needed_endurance(sc, k, *ms, t);
    if (needed <= ms->endurance) return std::nullopt;
    // The smallest shortfall wins: 120 against 100 beats 90 against 60. The strict comparison
    // keeps the lowest machine number on a tie.
    if (!best || needed - ms->endurance < best->needed - best->endurance)
      best = SortieRefusal{t, k, needed, ms->endurance};
  }
  return best;
}

}  // namespace

std::optional<SortieRefusal> find_sortie_refusal(const Scenario& sc, const FleetSorties& fleet) {
  if (fleet.empty()) return std::nullopt;
  for (int k = 0; k < sc.nb_machines(); ++k) {
    const MachineSorties* ms = fleet.of(k);
    if (ms == nullptr) continue;
    const long long needed = needed_endurance(sc, k, *ms, std::nullopt);
    if (needed > ms->endurance)
      return SortieRefusal{std::nullopt, k, needed, ms->endurance, !ms->base_is_start()};
  }
  for (int t = 0; t < sc.nb_tasks(); ++t)
    if (auto refusal = refuse_task(sc, fleet, t)) return refusal;
  return std::nullopt;
}

// task_name is called only when the refusal holds a task.
std::string describe(const SortieRefusal& refusal, const std::function<std::string(int)>& task_name,
                     const std::function<std::string(int)>& machine_name) {
  const std::string need = " would need an endurance of " + std::to_string(refusal.needed) +
                           " s, and its endurance is " + std::to_string(refusal.endurance) + " s";
  if (!refusal.task)
    return "machine " + machine_name(refusal.machine) + " cannot fly from its start to its end" +
           (refusal.own_base ? " (directly or by its base)" : "") + ": it" + need;
  return "task " + task_name(*refusal.task) +
         " cannot be flown within the endurance of any machine allowed to take it (from its "
         "start or base, to its base or end, service time included): the best, machine " +
         machine_name(refusal.machine) + "," + need;
}

}  // namespace uav
