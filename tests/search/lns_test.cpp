#include "search/lns.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace uav {
namespace {

// A made-up problem with plain int costs: a solution is its own cost, every
// iteration returns the next scripted list of candidates.
struct ScriptedProblem {
  using Solution = int;
  using Perturbation = int;
  using Cost = int;

  int start = 6;
  std::vector<std::vector<int>> script;
  std::vector<int> printed;
  std::vector<int> shaken_k;
  std::vector<int> shaken_from;

  int init() { return start; }
  int shaking(const int& s, int k) {
    shaken_k.push_back(k);
    shaken_from.push_back(s);
    return k;
  }
  std::vector<int> local_search(int& k) {
    const auto i = static_cast<std::size_t>(k - 1);
    return i < script.size() ? script[i] : std::vector<int>{};
  }
  int cost(const int& s) const { return s; }
  bool cmp(const int& a, const int& b) const { return a < b; }
  void print(const int& s) { printed.push_back(s); }
};

static_assert(Problem<ScriptedProblem>);

struct NotAProblem {
  using Solution = int;
  using Perturbation = int;
  using Cost = int;
  int init();
};
static_assert(!Problem<NotAProblem>);

void run_iterations(ScriptedProblem& p, long n) {
  Lns<ScriptedProblem> lns(p);
  lns.run([n](long k) { return k > n; });
}

TEST(Lns, ScanCases) {
  const struct {
    const char* name;
    int start;
    std::vector<std::vector<int>> script;
    std::vector<int> printed;
    std::vector<int> current_after;  // the solution each later iteration starts from
  } cases[] = {
      {"decreasing prints each", 6, {{5, 4, 3}}, {5, 4, 3}, {6, 3}},
      {"increasing prints the first", 6, {{3, 4, 5}}, {3}, {6, 3}},
      {"no improvement still moves", 2, {{5, 4, 7}}, {}, {2, 4}},
      {"equal to best is not printed", 6, {{6}}, {}, {6, 6}},
      {"empty list keeps everything", 6, {{}, {5}}, {5}, {6, 6, 5}},
      {"later iterations compare with best", 6, {{4}, {5, 3}}, {4, 3}, {6, 4, 3}},
      {"worse first candidate still becomes current", 3, {{9, 8}}, {}, {3, 8}},
  };
  for (const auto& c : cases) {
    ScriptedProblem p;
    p.start = c.start;
    p.script = c.script;
    run_iterations(p, static_cast<long>(c.current_after.size()));
    EXPECT_EQ(p.printed, c.printed) << c.name;
    EXPECT_EQ(p.shaken_from, c.current_after) << c.name;
  }
}

TEST(Lns, IterationNumbersCountEmptyIterations) {
  ScriptedProblem p;
  p.script = {{}, {}, {5}};
  run_iterations(p, 4);
  EXPECT_EQ(p.shaken_k, (std::vector<int>{1, 2, 3, 4}));
}

// Ties: of two equal batch-best candidates the earlier one becomes current.
struct PairProblem {
  using Solution = std::pair<int, int>;  // (cost, identity)
  using Perturbation = int;
  using Cost = int;
  std::vector<int> starts;
  Solution init() { return {10, 0}; }
  int shaking(const Solution& s, int k) {
    starts.push_back(s.second);
    return k;
  }
  std::vector<Solution> local_search(int& k) {
    if (k == 1) return {{12, 1}, {11, 2}, {11, 3}, {13, 4}};
    return {};
  }
  int cost(const Solution& s) const { return s.first; }
  bool cmp(int a, int b) const { return a < b; }
  void print(const Solution&) { ADD_FAILURE() << "nothing beats the start"; }
};

TEST(Lns, EarlierOfEqualCandidatesWins) {
  PairProblem p;
  Lns<PairProblem> lns(p);
  lns.run([](long k) { return k > 2; });
  EXPECT_EQ(p.starts, (std::vector<int>{0, 2}));
}

}  // namespace
}  // namespace uav
