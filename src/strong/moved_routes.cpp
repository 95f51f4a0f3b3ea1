#include "strong/moved_routes.hpp"

namespace uav::strong {

// Exact durations of moved routes of a machine with sorties, built in the
// scratch route.
Duration without_string(const Context& cx, int k, const std::vector<int>& x, int i, int j,
                        std::vector<int>& trial) {
  trial.assign(x.begin(), x.begin() + i);
  trial.insert(trial.end(), x.begin() + j + 1, x.end());
  return route_duration(cx.sc, k, trial, cx.sorties(k));
}

Duration with_string(const Context& cx, int k, const std::vector<int>& y, int p,
                     const std::vector<int>& x, int i, int j, bool reversed,
                     std::vector<int>& trial) {
  trial.assign(y.begin(), y.begin() + p + 1);
  for (int q = 0; q <= j - i; ++q)
    trial.push_back(x[static_cast<std::size_t>(reversed ? j - q : i + q)]);
  trial.insert(trial.end(), y.begin() + p + 1, y.end());
  return route_duration(cx.sc, k, trial, cx.sorties(k));
}

Duration with_task(const Context& cx, int k, const std::vector<int>& x, std::size_t i, int t,
                   std::vector<int>& trial) {
  trial.assign(x.begin(), x.end());
  trial[i] = t;
  return route_duration(cx.sc, k, trial, cx.sorties(k));
}

// x's head x[0..i], y's tail y[j+1..size-2], x's end.
Duration head_and_tail(const Context& cx, int k, const std::vector<int>& x, int i,
                       const std::vector<int>& y, int j, std::vector<int>& trial) {
  trial.assign(x.begin(), x.begin() + i + 1);
  trial.insert(trial.end(), y.begin() + j + 1, y.end() - 1);
  trial.push_back(x.back());
  return route_duration(cx.sc, k, trial, cx.sorties(k));
}

// Prefix sums of route x's legs under machine k's table (tasks only: the
// legs from x[1] onwards); kinds: prefix counts of kind-0 and kind-1 tasks.
void cross_prefix(const Context& cx, int k, const std::vector<int>& x, std::vector<Duration>& out) {
  out.resize(x.size());
  out[0] = 0;
  if (x.size() > 1) out[1] = 0;
  for (std::size_t p = 2; p + 1 < x.size(); ++p) out[p] = out[p - 1] + cx.leg(k, x[p - 1], x[p]);
  if (x.size() > 2) out[x.size() - 1] = out[x.size() - 2];
}

void kind_prefix(const Context& cx, const std::vector<int>& x, std::vector<int>& c0,
                 std::vector<int>& c1) {
  c0.assign(x.size() + 1, 0);
  c1.assign(x.size() + 1, 0);
  for (std::size_t p = 0; p < x.size(); ++p) {
    const bool task = p > 0 && p + 1 < x.size();
    const int kind = task ? cx.kind[static_cast<std::size_t>(x[p])] : 2;
    c0[p + 1] = c0[p] + (kind == 0);
    c1[p + 1] = c1[p] + (kind == 1);
  }
}

}  // namespace uav::strong
