#pragma once
// An exhaustive check of a propagator against a plain checker, in the manner
// of Gecode's own test harness: on small domains,
//   1. every full assignment is accepted by the propagator (the space does
//      not fail once every variable is fixed) exactly when the checker
//      accepts it, with the variables fixed after posting and, separately,
//      before posting;
//   2. on random sub-domains, propagation keeps every assignment that the
//      checker accepts (no solution lost), and fails only when there is none.

#include <gtest/gtest.h>

#include <functional>
#include <gecode/int.hh>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace uav::testing {

using Assignment = std::vector<int>;
using Domains = std::vector<std::vector<int>>;  // values of each variable, ascending

class Vars : public Gecode::Space {
 public:
  Gecode::IntVarArray x;
  explicit Vars(const Domains& d) : x(*this, static_cast<int>(d.size())) {
    for (std::size_t i = 0; i < d.size(); ++i)
      x[static_cast<int>(i)] = Gecode::IntVar(
          *this, Gecode::IntSet(Gecode::IntArgs(std::vector<int>(d[i].begin(), d[i].end()))));
  }
  Vars(Vars& s) : Gecode::Space(s) { x.update(*this, s.x); }
  Gecode::Space* copy() override { return new Vars(*this); }
  bool holds(const Assignment& a) const {
    for (int i = 0; i < x.size(); ++i)
      if (!x[i].in(a[static_cast<std::size_t>(i)])) return false;
    return true;
  }
};

// Posts the constraint on the space's variables.
using Post = std::function<void(Vars&)>;
using Check = std::function<bool(const Assignment&)>;

inline std::string text(const Assignment& a) {
  std::ostringstream s;
  for (int v : a) s << v << ' ';
  return s.str();
}

// Calls f on every assignment of the domains, first variable slowest.
inline void for_each_assignment(const Domains& d, const std::function<void(const Assignment&)>& f) {
  Assignment a(d.size());
  std::function<void(std::size_t)> rec = [&](std::size_t i) {
    if (i == d.size()) return f(a);
    for (int v : d[i]) {
      a[i] = v;
      rec(i + 1);
    }
  };
  rec(0);
}

// Whether the propagator accepts a: with the variables fixed after posting
// (one at a time, propagating in between) or before it.
inline bool accepts(const Domains& d, const Post& post, const Assignment& a, bool fix_first) {
  Vars s(d);
  if (fix_first)
    for (int i = 0; i < s.x.size(); ++i)
      Gecode::rel(s, s.x[i], Gecode::IRT_EQ, a[static_cast<std::size_t>(i)]);
  post(s);
  if (!fix_first)
    for (int i = 0; i < s.x.size() && s.status() != Gecode::SS_FAILED; ++i)
      Gecode::rel(s, s.x[i], Gecode::IRT_EQ, a[static_cast<std::size_t>(i)]);
  return s.status() != Gecode::SS_FAILED;
}

// Checks 1 and 2 above; `trials` random sub-domains, each value kept with
// probability 1/2 (at least one per variable).
inline void expect_matches_checker(const Domains& d, const Post& post, const Check& check,
                                   int trials, unsigned seed, bool also_fix_first = true) {
  long accepted = 0;
  for_each_assignment(d, [&](const Assignment& a) {
    const bool ok = check(a);
    accepted += ok ? 1 : 0;
    EXPECT_EQ(accepts(d, post, a, false), ok) << "fixed after posting: " << text(a);
    if (also_fix_first) {
      EXPECT_EQ(accepts(d, post, a, true), ok) << "fixed before: " << text(a);
    }
  });
  // A test whose checker accepts all or nothing shows little.
  EXPECT_GT(accepted, 0);
  std::mt19937 rng(seed);
  for (int trial = 0; trial < trials; ++trial) {
    Domains sub(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
      for (int v : d[i])
        if (rng() % 2 == 0) sub[i].push_back(v);
      if (sub[i].empty()) sub[i].push_back(d[i][rng() % d[i].size()]);
    }
    Vars s(sub);
    post(s);
    const bool failed = s.status() == Gecode::SS_FAILED;
    for_each_assignment(sub, [&](const Assignment& a) {
      if (!check(a)) return;
      EXPECT_FALSE(failed) << "a solution remains: " << text(a);
      if (!failed) {
        EXPECT_TRUE(s.holds(a)) << "solution removed: " << text(a);
      }
    });
  }
}

}  // namespace uav::testing
