// Routes shared out among search threads: a thread never changes the routes
// frozen for it (ruin, recreate and both local searches leave them as they
// are), and the routes that several plannings changed apart, put together,
// make a planning that holds every task once, keeps each route as its
// planning had it, and is no worse than any of them in the leximin order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario/scenario.hpp"
#include "strong/inter_route.hpp"
#include "strong/intra_route.hpp"
#include "strong/random.hpp"
#include "strong/routes.hpp"
#include "strong/ruin_recreate.hpp"
#include "support/random_table.hpp"
#include "utils/rng.hpp"

namespace uav::strong {
namespace {

struct Case {
  std::string name;
  Scenario sc;
};

std::vector<Case> cases() {
  Rng rng;
  std::vector<Case> out;
  out.push_back(
      {"asymmetric table, every move looked at", testing::random_table(40, 4, 3, 1, 100)});
  out.push_back({"asymmetric table, granular moves", testing::random_table(260, 5, 5, 1, 1000)});
  out.push_back({"generated with wind, granular moves", Scenario::generate(180, 6, rng)});
  return out;
}

Routes first_planning(const Context& cx, Random& random) {
  Routes r = empty_routes(cx);
  std::vector<int> tasks;
  for (int t = 0; t < cx.nb_tasks; ++t) tasks.push_back(t);
  std::vector<int> trial;
  EXPECT_TRUE(recreate(cx, r, random, tasks, 0, 0.0, trial));
  return r;
}

// One iteration of the search on r's open routes: a ruin, the recreate, the
// local search of the routes it changed, then between routes; r is put back
// when the iteration made it worse in the leximin order.
void iterate(const Context& cx, Routes& r, Random& random, RuinScratch& ruin_scratch,
             InterScratch& inter) {
  const Routes before = r;
  const std::int64_t clock = r.clock;
  ruin(cx, r, random, ruin_scratch);
  const Duration threshold = r.duration[static_cast<std::size_t>(r.longest())];
  ASSERT_TRUE(recreate_near(cx, r, random, ruin_scratch.removed, threshold, 0.01, ruin_scratch));
  for (int k = 0; k < cx.nb_machines; ++k)
    if (r.changed_at[static_cast<std::size_t>(k)] > clock)
      optimise_route(cx, r, k, inter.prefix, nullptr);
  improve_between_routes(cx, r, inter);
  check_routes(cx, r);
  if (leximin_better(before.duration, r.duration)) r = before;
}

TEST(SharedOutRoutes, FrozenRoutesAreNeverChanged) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Context cx(c.sc);
    Random random(5);
    Routes r = first_planning(cx, random);
    r.frozen.assign(static_cast<std::size_t>(cx.nb_machines), 0);
    for (int k = 0; k < cx.nb_machines; k += 2) r.frozen[static_cast<std::size_t>(k)] = 1;
    const Routes start = r;
    RuinScratch ruin_scratch;
    InterScratch inter;
    bool open_changed = false;
    for (int round = 0; round < 80; ++round) {
      iterate(cx, r, random, ruin_scratch, inter);
      for (int k = 0; k < cx.nb_machines; ++k) {
        const auto ku = static_cast<std::size_t>(k);
        if (r.is_frozen(k)) {
          ASSERT_EQ(r.route[ku], start.route[ku]) << "round " << round << ", machine " << k;
          ASSERT_EQ(r.duration[ku], start.duration[ku]);
        } else {
          open_changed = open_changed || r.route[ku] != start.route[ku];
        }
      }
    }
    EXPECT_TRUE(open_changed) << "no open route changed: the rounds test nothing";
    // The longest route and the total are those of the open routes.
    Duration open_total = 0;
    Duration open_longest = 0;
    for (int k = 1; k < cx.nb_machines; k += 2) {
      open_total += r.duration[static_cast<std::size_t>(k)];
      open_longest = std::max(open_longest, r.duration[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(r.total(), open_total);
    EXPECT_EQ(r.duration[static_cast<std::size_t>(r.longest())], open_longest);
    EXPECT_FALSE(r.is_frozen(r.longest()));
  }
}

TEST(SharedOutRoutes, SplicedPlanningsHoldEveryTaskOnceAndAreNoWorseThanEach) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Context cx(c.sc);
    const auto m = static_cast<std::size_t>(cx.nb_machines);
    Random random(9);
    Routes start = first_planning(cx, random);
    RuinScratch ruin_scratch;
    InterScratch inter;
    improve_between_routes(cx, start, inter);  // every pair stamped as searched
    // Three groups: machine k searched by planning k % 3.
    std::vector<Routes> parts(3, start);
    for (std::size_t g = 0; g < parts.size(); ++g) {
      parts[g].frozen.assign(m, 1);
      for (std::size_t k = g; k < m; k += parts.size()) parts[g].frozen[k] = 0;
      for (int round = 0; round < 40; ++round) iterate(cx, parts[g], random, ruin_scratch, inter);
      EXPECT_FALSE(leximin_better(start.duration, parts[g].duration));
    }
    std::vector<const Routes*> from(m);
    for (std::size_t k = 0; k < m; ++k) from[k] = &parts[k % parts.size()];
    Routes spliced = splice_routes(cx, from);
    check_routes(cx, spliced);  // every task once, loads, durations against the legs
    EXPECT_TRUE(spliced.frozen.empty());
    bool changed = false;
    for (std::size_t k = 0; k < m; ++k) {
      EXPECT_EQ(spliced.route[k], from[k]->route[k]) << "machine " << k;
      for (std::size_t i = 1; i + 1 < spliced.route[k].size(); ++i)
        EXPECT_EQ(spliced.machine_of[static_cast<std::size_t>(spliced.route[k][i])],
                  static_cast<int>(k));
      changed = changed || spliced.route[k] != start.route[k];
    }
    EXPECT_TRUE(changed) << "no route changed: the splice tests nothing";
    for (const Routes& part : parts) {
      EXPECT_FALSE(leximin_better(part.duration, spliced.duration));
      EXPECT_GT(spliced.clock, part.clock);
    }
    // Routes from two plannings were never searched together: their pair is
    // due; pairs from one planning keep its stamp.
    for (std::size_t k = 0; k < m; ++k)
      for (std::size_t l = k + 1; l < m; ++l) {
        const std::int64_t stamp = spliced.checked_at[k * m + l];
        if (from[k] != from[l])
          EXPECT_EQ(stamp, 0) << k << ", " << l;
        else
          EXPECT_EQ(stamp, from[k]->checked_at[k * m + l]) << k << ", " << l;
      }
    // The search goes on from the splice, now over every route.
    const std::vector<Duration> before = spliced.duration;
    improve_between_routes(cx, spliced, inter);
    check_routes(cx, spliced);
    EXPECT_FALSE(leximin_better(before, spliced.duration));
  }
}

}  // namespace
}  // namespace uav::strong
