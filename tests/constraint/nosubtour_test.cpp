#include "constraint/nosubtour.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <gecode/search.hh>
#include <memory>
#include <numeric>
#include <vector>

#include "enumeration.hpp"
#include "utils/failure.hpp"

namespace uav {
namespace {

using namespace Gecode;

// Successor variables of size nodes, every domain 0 .. size - 1. Without a
// brancher, status() says SS_SOLVED whenever propagation does not fail.
class Nodes : public Space {
 public:
  IntVarArray x;
  explicit Nodes(int size) : x(*this, size, 0, std::max(size - 1, 0)) {}
  Nodes(Nodes& s) : Space(s) { x.update(*this, s.x); }
  Space* copy() override { return new Nodes(*this); }

  const NoSubtour* propagator() {
    for (Gecode::Propagators p(*this, PropagatorGroup::all); p(); ++p)
      if (auto* q = dynamic_cast<const NoSubtour*>(&p.propagator())) return q;
    return nullptr;
  }
  std::vector<int> start() { return table(true); }
  std::vector<int> end() { return table(false); }
  void link(int from, int to) { rel(*this, x[from], IRT_EQ, to); }
  std::vector<int> domain(int i) {
    std::vector<int> d;
    for (IntVarValues v(x[i]); v(); ++v) d.push_back(v.val());
    return d;
  }

 private:
  std::vector<int> table(bool start) {
    const NoSubtour* p = propagator();
    if (p == nullptr) ADD_FAILURE() << "no vrp propagator";
    if (p == nullptr) return {};
    auto t = start ? p->start_table() : p->end_table();
    return {t.begin(), t.end()};
  }
};

std::unique_ptr<Nodes> posted(int n, int m) {
  auto s = std::make_unique<Nodes>(n + 2 * m);
  cstr(*s, n, m, s->x);
  return s;
}

using V = std::vector<int>;

TEST(NoSubtour, WorkedExampleJoinsPathsAndCutsTheClosingLink) {
  auto s = posted(3, 1);
  ASSERT_NE(s->status(), SS_FAILED);
  EXPECT_EQ(s->start(), (V{0, 1, 2}));
  EXPECT_EQ(s->end(), (V{0, 1, 2}));

  s->link(0, 1);
  ASSERT_NE(s->status(), SS_FAILED);
  EXPECT_EQ(s->domain(1), (V{1, 2, 3, 4}));
  EXPECT_EQ(s->start(), (V{0, 0, 2}));
  EXPECT_EQ(s->end(), (V{1, 1, 2}));

  s->link(1, 2);
  ASSERT_NE(s->status(), SS_FAILED);
  EXPECT_EQ(s->domain(2), (V{1, 2, 3, 4}));
  EXPECT_EQ(s->start(), (V{0, 0, 0}));
  EXPECT_EQ(s->end(), (V{2, 1, 2}));
}

TEST(NoSubtour, TwoTaskCycleIsCut) {
  auto s = posted(2, 1);
  s->link(0, 1);
  ASSERT_NE(s->status(), SS_FAILED);
  EXPECT_EQ(s->domain(1), (V{1, 2, 3}));
  s->link(1, 0);
  EXPECT_EQ(s->status(), SS_FAILED);
}

TEST(NoSubtour, SelfLoopFails) {
  auto s = posted(3, 1);
  s->link(1, 1);
  EXPECT_EQ(s->status(), SS_FAILED);
}

TEST(NoSubtour, JoiningTwoLongerPaths) {
  auto s = posted(4, 1);
  s->link(0, 1);
  s->link(2, 3);
  ASSERT_NE(s->status(), SS_FAILED);
  EXPECT_EQ(s->domain(3), (V{0, 1, 3, 4, 5}));  // 2 is cut
  s->link(1, 2);
  ASSERT_NE(s->status(), SS_FAILED);
  EXPECT_EQ(s->domain(3), (V{1, 3, 4, 5}));
  EXPECT_EQ(s->start()[3], 0);
  EXPECT_EQ(s->end()[0], 3);
}

// Links that involve a terminal change nothing: a task to a terminal, and
// the watched successors of the end nodes (identifiers >= n).
TEST(NoSubtour, TerminalLinksChangeNothing) {
  struct Case {
    int from, to;
  };
  for (Case c : {Case{0, 3}, Case{2, 4}, Case{4, 0}, Case{4, 2}}) {
    auto s = posted(3, 1);
    s->link(c.from, c.to);
    ASSERT_NE(s->status(), SS_FAILED) << c.from << "->" << c.to;
    for (int i = 0; i < 5; ++i)
      if (i != c.from) {
        EXPECT_EQ(s->domain(i).size(), 5u) << c.from << "->" << c.to << " " << i;
      }
    EXPECT_EQ(s->start(), (V{0, 1, 2}));
    EXPECT_EQ(s->end(), (V{0, 1, 2}));
  }
}

// The propagator is subsumed once every watched variable is bound, so its
// presence tells which variables it watches.
TEST(NoSubtour, WatchesTasksAndEndNodesOnly) {
  auto s = posted(0, 2);  // vars[2..3] watched, vars[0..1] not
  ASSERT_NE(s->status(), SS_FAILED);
  ASSERT_NE(s->propagator(), nullptr);
  EXPECT_TRUE(s->start().empty());
  s->link(0, 3);
  s->link(1, 2);
  ASSERT_NE(s->status(), SS_FAILED);
  EXPECT_NE(s->propagator(), nullptr);
  s->link(2, 0);
  s->link(3, 1);
  ASSERT_NE(s->status(), SS_FAILED);
  EXPECT_EQ(s->propagator(), nullptr);

  auto t = posted(3, 0);  // vars[0..2] watched
  t->link(0, 1);
  ASSERT_NE(t->status(), SS_FAILED);
  EXPECT_EQ(t->domain(1), (V{1, 2}));
  EXPECT_EQ(t->domain(2), (V{0, 1, 2}));
  t->link(1, 2);
  ASSERT_NE(t->status(), SS_FAILED);
  EXPECT_EQ(t->domain(2), (V{1, 2}));
}

TEST(NoSubtour, WakeUpThatEmptiesADomainFails) {
  auto s = posted(3, 1);
  rel(*s, s->x[2], IRT_EQ, 0);
  s->link(0, 1);
  ASSERT_NE(s->status(), SS_FAILED);      // the path 2 -> 0 -> 1
  EXPECT_EQ(s->domain(1), (V{1, 3, 4}));  // 1 -> 0 and 1 -> 2 cut
  s->link(1, 2);
  EXPECT_EQ(s->status(), SS_FAILED);

  // The same cut with another value left: it is taken.
  auto t = posted(3, 1);
  dom(*t, t->x[2], IntSet({0, 4}));
  t->link(0, 1);
  t->link(1, 2);
  ASSERT_NE(t->status(), SS_FAILED);
  EXPECT_EQ(t->domain(2), (V{4}));
}

TEST(NoSubtour, LinksBoundBeforeThePostAreTakenIntoAccount) {
  auto s = std::make_unique<Nodes>(5);
  s->link(0, 1);
  s->link(1, 2);
  cstr(*s, 3, 1, s->x);
  ASSERT_NE(s->status(), SS_FAILED);
  // Handled last link first: 1 -> 2 cuts 2 -> 1, then 0 -> 1 cuts 2 -> 0.
  EXPECT_EQ(s->domain(2), (V{2, 3, 4}));
  EXPECT_EQ(s->start()[2], 0);
  EXPECT_EQ(s->end()[0], 2);
}

TEST(NoSubtour, TablesFollowBacktracking) {
  auto s = posted(4, 1);
  s->link(0, 1);
  ASSERT_NE(s->status(), SS_FAILED);
  std::unique_ptr<Nodes> before(static_cast<Nodes*>(s->clone()));
  s->link(1, 2);
  s->link(2, 3);
  ASSERT_NE(s->status(), SS_FAILED);
  EXPECT_EQ(s->start()[3], 0);
  EXPECT_EQ(s->end()[0], 3);

  EXPECT_EQ(before->start(), (V{0, 0, 2, 3}));
  EXPECT_EQ(before->end(), (V{1, 1, 2, 3}));
  // The restored branch goes on correctly: 0 -> 1 -> 3 forbids 3 -> 0.
  before->link(1, 3);
  ASSERT_NE(before->status(), SS_FAILED);
  EXPECT_EQ(before->domain(3), (V{1, 2, 3, 4, 5}));
  EXPECT_EQ(before->start()[3], 0);
  EXPECT_EQ(before->end()[0], 3);
}

TEST(NoSubtour, RejectsTooFewVariables) {
  Nodes s(4);
  EXPECT_THROW(cstr(s, 3, 1, s.x), InvalidArgument);
  EXPECT_THROW(cstr(s, -1, 0, s.x), InvalidArgument);
  EXPECT_NO_THROW(cstr(s, 0, 0, s.x));
}

// Successor assignments of n + 2m nodes that form a permutation and have no
// cycle made of tasks only.
long brute_force_count(int n, int m) {
  std::vector<int> p(static_cast<std::size_t>(n + 2 * m));
  std::iota(p.begin(), p.end(), 0);
  long count = 0;
  do {
    bool ok = true;
    std::vector<char> seen(p.size(), 0);
    for (int t = 0; t < n && ok; ++t) {
      if (seen[static_cast<std::size_t>(t)]) continue;
      // Walk the cycle through t: it is bad when every node of it is a task.
      bool all_tasks = true;
      int v = t;
      do {
        seen[static_cast<std::size_t>(v)] = 1;
        all_tasks = all_tasks && v < n;
        v = p[static_cast<std::size_t>(v)];
      } while (v != t);
      ok = !all_tasks;
    }
    count += ok ? 1 : 0;
  } while (std::next_permutation(p.begin(), p.end()));
  return count;
}

long solver_count(int n, int m, bool random_order) {
  auto s = std::make_unique<Nodes>(n + 2 * m);
  distinct(*s, s->x);
  cstr(*s, n, m, s->x);
  if (random_order) {
    Rnd r(7);
    branch(*s, s->x, INT_VAR_RND(r), INT_VAL_RND(r));
  } else {
    branch(*s, s->x, INT_VAR_NONE(), INT_VAL_MIN());
  }
  DFS<Nodes> e(s.get());
  long count = 0;
  while (std::unique_ptr<Nodes> sol{e.next()}) ++count;
  return count;
}

TEST(NoSubtour, CountsEqualBruteForceOnSmallGraphs) {
  for (int m = 0; m <= 2; ++m)
    for (int n = 0; n + 2 * m <= 7; ++n) {
      if (n + 2 * m == 0) continue;
      const long expected = brute_force_count(n, m);
      EXPECT_EQ(solver_count(n, m, false), expected) << "n=" << n << " m=" << m;
      EXPECT_EQ(solver_count(n, m, true), expected) << "n=" << n << " m=" << m << " random";
    }
}

// Every assignment of small domains, fixed after posting or before: the
// constraint beside distinct accepts exactly the successor assignments that
// are permutations without a cycle of tasks only, and on random sub-domains
// removes no such assignment.
TEST(NoSubtour, KeepsExactlyWhatTheCheckerAllows) {
  struct Case {
    int n, m;
  };
  for (const Case c : {Case{3, 1}, Case{2, 2}, Case{1, 2}}) {
    SCOPED_TRACE("n=" + std::to_string(c.n) + " m=" + std::to_string(c.m));
    const int size = c.n + 2 * c.m;
    std::vector<int> all(static_cast<std::size_t>(size));
    std::iota(all.begin(), all.end(), 0);
    const testing::Domains d(static_cast<std::size_t>(size), all);
    const auto post = [c](testing::Vars& s) {
      distinct(s, s.x);
      cstr(s, c.n, c.m, s.x);
    };
    const auto check = [c, size](const testing::Assignment& a) {
      std::vector<char> used(static_cast<std::size_t>(size), 0);
      for (int v : a)
        if (used[static_cast<std::size_t>(v)]++) return false;
      for (int t = 0; t < c.n; ++t) {
        int v = a[static_cast<std::size_t>(t)];
        for (int steps = 0; steps < c.n && v < c.n && v != t; ++steps)
          v = a[static_cast<std::size_t>(v)];
        if (v == t) return false;
      }
      return true;
    };
    testing::expect_matches_checker(d, post, check, 40, 3);
  }
}

}  // namespace
}  // namespace uav
