/*
 * Starts each scan by raising a stamp, which outdates old entries without clearing the table.
 */
#include "search/insertion_memo.hpp"

namespace uav {

void InsertionMemo::start(int r, int nb_machines) {
  nb_machines_ = nb_machines;
  mask_.assign(static_cast<std::size_t>(nb_machines), 0u);
  mask_bits_ = r > 0 ? r - 1 : 0;
  enabled_ = mask_bits_ <= 10;
  if (!enabled_) return;
  const std::size_t needed = (static_cast<std::size_t>(r) * static_cast<std::size_t>(nb_machines))
                             << mask_bits_;
  if (memo_.size() < needed) memo_.resize(needed);
  if (++stamp_ == 0) {
    // After wraparound, stamps left by old scans could match again, so all are zeroed.
    for (Entry& e : memo_) e.stamp = 0;
    stamp_ = 1;
  }
}

}  // namespace uav
