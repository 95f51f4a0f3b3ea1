#include "search/lns.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/rng.hpp"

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

// The scripted problem again, offering its candidates to the loop's sink
// instead of returning them. With prune set it leaves out every candidate that
// is not strictly better than the batch cost, as a scanning problem may.
struct ScriptedScanProblem {
  using Solution = int;
  using Perturbation = int;
  using Cost = int;

  int start = 6;
  bool prune = false;
  std::vector<std::vector<int>> script;
  std::vector<int> printed;
  std::vector<int> shaken_from;
  std::vector<std::string> events;  // what the sink showed and did, per offer
  int writes = 0;

  int init() { return start; }
  int shaking(const int& s, int k) {
    shaken_from.push_back(s);
    return k;
  }
  void local_search(int& k, CandidateSink<int, int>& sink) {
    const auto i = static_cast<std::size_t>(k - 1);
    if (i >= script.size()) return;
    for (int c : script[i]) {
      const int* batch = sink.batch_cost();
      if (prune && batch != nullptr && !(c < *batch)) continue;
      std::string e = batch ? std::to_string(*batch) : "-";
      sink.offer(c, [&](int& out) {
        out = c;
        ++writes;
        e += "w";
      });
      events.push_back(e);
    }
  }
  int cost(const int& s) const { return s; }
  bool cmp(const int& a, const int& b) const { return a < b; }
  void print(const int& s) { printed.push_back(s); }
};

static_assert(Problem<ScriptedScanProblem>);
static_assert(ScanProblem<ScriptedScanProblem> && !ListProblem<ScriptedScanProblem>);
static_assert(ListProblem<ScriptedProblem> && !ScanProblem<ScriptedProblem>);

// The same script through the list and through the scan, with and without
// leaving candidates out: the same reports, the same current solutions.
void expect_same_as_list(int start, const std::vector<std::vector<int>>& script, long n,
                         const std::string& name) {
  ScriptedProblem list;
  list.start = start;
  list.script = script;
  run_iterations(list, n);
  for (bool prune : {false, true}) {
    ScriptedScanProblem scan;
    scan.start = start;
    scan.script = script;
    scan.prune = prune;
    Lns<ScriptedScanProblem> lns(scan);
    std::vector<int> currents;
    lns.run([&](long k) {
      currents.push_back(lns.current());
      return k > n;
    });
    EXPECT_EQ(scan.printed, list.printed) << name << " prune " << prune;
    EXPECT_EQ(scan.shaken_from, list.shaken_from) << name << " prune " << prune;
    // current() after the last iteration is the start of the next one.
    std::vector<int> want = list.shaken_from;
    ASSERT_FALSE(currents.empty());
    want.push_back(currents.back());
    EXPECT_EQ(currents, want) << name << " prune " << prune;
  }
}

TEST(LnsScan, SameAsListOnTheScannedCases) {
  const struct {
    int start;
    std::vector<std::vector<int>> script;
  } cases[] = {
      {6, {{5, 4, 3}}},      {6, {{3, 4, 5}}},       {2, {{5, 4, 7}}}, {6, {{6}}},
      {6, {{}, {5}}},        {6, {{4}, {5, 3}}},     {3, {{9, 8}}},    {3, {{9, 9, 8, 8, 2, 2}}},
      {5, {{7, 1}, {9, 1}}}, {0, {{1, 2}, {0, -1}}},
  };
  int i = 0;
  for (const auto& c : cases)
    expect_same_as_list(c.start, c.script, 3, "case " + std::to_string(i++));
}

TEST(LnsScan, SameAsListOnRandomScripts) {
  Rng rng;
  for (int round = 0; round < 200; ++round) {
    std::vector<std::vector<int>> script(8);
    for (auto& list : script) {
      list.resize(static_cast<std::size_t>(rng.int_below(6)));
      for (int& c : list) c = rng.int_below(12);
    }
    expect_same_as_list(rng.int_below(12), script, 8, "round " + std::to_string(round));
  }
}

TEST(LnsScan, BatchCostAndWhenCandidatesAreBuilt) {
  ScriptedScanProblem p;
  p.start = 2;
  p.script = {{5, 4, 7, 4, 1}};
  Lns<ScriptedScanProblem> lns(p);
  lns.run([](long k) { return k > 1; });
  // No batch before the first offer, which is built as the new current; then
  // only candidates that are kept are built (4, and 1, which is also printed).
  EXPECT_EQ(p.events, (std::vector<std::string>{"-w", "5w", "4", "4", "4w"}));
  EXPECT_EQ(p.writes, 3);
  EXPECT_EQ(p.printed, (std::vector<int>{1}));
  EXPECT_EQ(lns.current(), 1);
  EXPECT_EQ(lns.best_cost(), 1);
}

// Ties through the scan: the earlier of two equal candidates stays current.
struct PairScanProblem : PairProblem {
  void local_search(int& k, CandidateSink<Solution, int>& sink) {
    for (const Solution& s : PairProblem::local_search(k))
      sink.offer(s.first, [&](Solution& out) { out = s; });
  }
};
static_assert(ScanProblem<PairScanProblem>);

TEST(LnsScan, EarlierOfEqualCandidatesWins) {
  PairScanProblem p;
  Lns<PairScanProblem> lns(p);
  lns.run([](long k) { return k > 2; });
  EXPECT_EQ(p.starts, (std::vector<int>{0, 2}));
}

}  // namespace
}  // namespace uav
