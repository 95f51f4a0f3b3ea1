/*
 * Compares the batch search with uavplan's loop and with the fast problem, then checks how a run
 * ends: on an iteration, improvement or CPU limit, or on a stop signal. Both sides of a comparison
 * generate the scenario from a default Rng and hand that same Rng to the search, so the draws must
 * come in the same order on both. batch_run records what the sink receives beside the returned
 * result, and the tests hold the two against each other. The StopSignal tests fork a child per
 * scenario, because a signal that ends the process would otherwise end the test program.
 */
#include "batch/batch_run.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "batch/output_file.hpp"
#include "batch/stop_signal.hpp"
#include "search/fast_planning_problem.hpp"
#include "search/lns.hpp"
#include "search/planning_problem.hpp"
#include "support/report_lines.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"
#include "utils/cpu_time.hpp"

namespace uav {
namespace {

// The stream has just been written, and C requires a flush or a reposition before it is read. An
// empty file gives an empty string.
std::string contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  return text;
}

// The report lines of uavplan's loop on the scenario of (tasks, machines),
// run for the given number of iterations.
std::string reference_lines(int tasks, int machines, long iterations) {
  Rng rng;
  const Scenario sc = Scenario::generate(tasks, machines, rng);
  std::FILE* out = std::tmpfile();
  PlanningProblem problem(sc, rng, Reporter{out, {}, cpu_time()});
  Lns<PlanningProblem> search(problem);
  // For 200 iterations the predicate is still false at k = 200 and first true at k = 201.
  search.run([&](long k) { return k > iterations; });
  std::string text = contents(out);
  std::fclose(out);
  return text;
}

// lines and the two vectors record the same improvements: entry i of sink_durations and entry i of
// sink_iterations come from one call of the sink.
struct BatchOutcome {
  std::string lines;
  std::vector<CostVector> sink_durations;
  std::vector<long> sink_iterations;
  RunResult result;
};

// Machine k's route duration, summed leg by leg from the scenario.
int summed_legs(const Scenario& sc, int k, const Plan& route) {
  // A route a, b, c adds a to b and b to c. Starting at 1 makes a route of one point, or of none,
  // give 0.
  int sum = 0;
  for (std::size_t i = 1; i < route.size(); ++i) sum += sc.cost_matrices(k, route[i - 1], route[i]);
  return sum;
}

// Runs the classic search and prints its lines as uavbatch does.
template <class P = PlanningProblem>
BatchOutcome batch_run(int tasks, int machines, const Limits& limits,
                       const OnImprovement& also = {}) {
  Rng rng;
  const Scenario sc = Scenario::generate(tasks, machines, rng);
  std::FILE* out = std::tmpfile();
  BatchOutcome run;
  // The sink fills the other fields of run while the search is going; run.result is set only when
  // run_batch returns.
  run.result = run_batch<P>(sc, rng, limits, [&](const Improvement& i) {
    print_report_line(out, i.time, i.solution.durations());
    run.sink_durations.push_back(i.solution.durations());
    run.sink_iterations.push_back(i.iteration);
    for (int k = 0; k < machines; ++k)
      EXPECT_EQ(i.solution.durations()[static_cast<std::size_t>(k)],
                summed_legs(sc, k, i.solution.route(k)));
    // Called last, so the improvement is already recorded when also raises a signal. The default
    // is empty and must be tested before the call.
    if (also) also(i);
  });
  // The text has to be read before fclose, which deletes a tmpfile.
  run.lines = contents(out);
  std::fclose(out);
  return run;
}

TEST(BatchRun, SameImprovementsAsTheLoopOfUavplan) {
  struct Case {
    int tasks, machines;
    long iterations;
  };
  for (const Case c : {Case{12, 2, 200}, Case{30, 3, 100}, Case{40, 4, 40}, Case{25, 2, 150}}) {
    SCOPED_TRACE(std::to_string(c.tasks) + " tasks, " + std::to_string(c.machines) + " machines");
    const auto expected =
        testing::durations_of_lines(reference_lines(c.tasks, c.machines, c.iterations));
    Limits limits;
    limits.iterations = c.iterations;
    const BatchOutcome run = batch_run(c.tasks, c.machines, limits);
    // An ASSERT, since back() and front() below need at least one improvement.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(testing::durations_of_lines(run.lines), expected);
    EXPECT_EQ(run.sink_durations, expected);
    EXPECT_EQ(run.result.improvements, static_cast<long>(expected.size()));
    EXPECT_EQ(run.result.best.durations(), expected.back());
    EXPECT_EQ(run.result.iterations, c.iterations);
    EXPECT_EQ(run.result.reason, StopReason::iterations);
    // Iterations of the improvements: increasing, within the run.
    EXPECT_TRUE(std::is_sorted(run.sink_iterations.begin(), run.sink_iterations.end()));
    // is_sorted lets equal neighbours pass, as one iteration can improve several times. Once the
    // order holds, the first and last entries bound the rest.
    EXPECT_GE(run.sink_iterations.front(), 1);
    EXPECT_LE(run.sink_iterations.back(), c.iterations);
  }
}

// The fast problem offers its candidates to the loop one by one and skips
// those that cannot matter; the run must not change, the count of candidates
// included.
TEST(BatchRun, FastProblemGivesTheSameRun) {
  struct Case {
    int tasks, machines;
    long iterations;
  };
  for (const Case c : {Case{12, 2, 200}, Case{30, 3, 60}, Case{40, 4, 30}, Case{10, 1, 40}}) {
    SCOPED_TRACE(std::to_string(c.tasks) + " tasks, " + std::to_string(c.machines) + " machines");
    Limits limits;
    limits.iterations = c.iterations;
    const BatchOutcome reference = batch_run<PlanningProblem>(c.tasks, c.machines, limits);
    const BatchOutcome fast = batch_run<FastPlanningProblem>(c.tasks, c.machines, limits);
    EXPECT_EQ(testing::durations_of_lines(fast.lines),
              testing::durations_of_lines(reference.lines));
    EXPECT_EQ(fast.sink_iterations, reference.sink_iterations);
    EXPECT_EQ(fast.result.best, reference.result.best);
    EXPECT_EQ(fast.result.iterations, reference.result.iterations);
    EXPECT_EQ(fast.result.improvements, reference.result.improvements);
    EXPECT_EQ(fast.result.candidates_examined, reference.result.candidates_examined);
    // Keeps the equality above from passing on two counts of zero.
    EXPECT_GE(reference.result.candidates_examined, c.iterations);
  }
}

TEST(BatchRun, ImprovementLimitStopsInsideAScan) {
  // On this scenario the second iteration improves several times in one scan.
  Limits probe;
  probe.iterations = 2;
  const BatchOutcome full = batch_run(40, 4, probe);
  ASSERT_GE(full.sink_iterations.size(), 3U);
  // Entries 1 and 2 are the second and third improvements. Both must fall in iteration 2, or a
  // limit of two improvements would not stop the run in the middle of a scan.
  ASSERT_EQ(full.sink_iterations[1], 2);
  ASSERT_EQ(full.sink_iterations[2], 2);

  Limits limits;
  limits.improvements = 2;
  const BatchOutcome run = batch_run(40, 4, limits);
  EXPECT_EQ(testing::durations_of_lines(run.lines),
            std::vector<CostVector>(full.sink_durations.begin(), full.sink_durations.begin() + 2));
  EXPECT_EQ(run.result.improvements, 2);
  EXPECT_EQ(run.result.best.durations(), full.sink_durations[1]);
  // The iteration whose scan was cut short still counts.
  EXPECT_EQ(run.result.iterations, 2);
  EXPECT_EQ(run.result.reason, StopReason::improvements);
}

TEST(BatchRun, ZeroLimitsKeepTheStartingPlanning) {
  Limits limits;
  limits.iterations = 0;
  const BatchOutcome run = batch_run(20, 3, limits);
  EXPECT_TRUE(run.lines.empty());
  EXPECT_EQ(run.result.iterations, 0);
  EXPECT_EQ(run.result.improvements, 0);
  EXPECT_EQ(run.result.candidates_examined, 0);
  // The starting planning of the same draws.
  Rng rng;
  // Generating first and calling init() second repeats the order of draws in batch_run; swapping
  // them would give another planning.
  const Scenario sc = Scenario::generate(20, 3, rng);
  PlanningProblem problem(sc, rng, Reporter{});
  const Planning start = problem.init();
  EXPECT_EQ(run.result.best.routes(), start.plans);
  EXPECT_EQ(run.result.best.durations(), cost_vector(sc, start));
}

TEST(BatchRun, CpuLimitStopsTheRun) {
  Limits limits;
  limits.cpu_seconds = 0.2;
  const BatchOutcome run = batch_run(30, 3, limits);
  EXPECT_EQ(run.result.reason, StopReason::cpu_seconds);
  EXPECT_GE(run.result.cpu_seconds, 0.2);
  EXPECT_GT(run.result.iterations, 0);
}

TEST(BatchRun, OneMachineGivesOneCandidatePerIteration) {
  Limits limits;
  limits.iterations = 30;
  const BatchOutcome run = batch_run(10, 1, limits);
  EXPECT_EQ(run.result.candidates_examined, 30);
}

TEST(BatchRun, AStopSignalEndsTheRunAtTheNextIteration) {
  install_stop_handlers();
  defer_stop_signals();
  Limits limits;
  // Only a backstop: if the signal went unnoticed, the run would end with StopReason::iterations
  // and the test would fail.
  limits.iterations = 1000;
  limits.stop_requested = [] { return stop_signal() != 0; };
  long raised_in = 0;
  const BatchOutcome run = batch_run(30, 3, limits, [&](const Improvement& i) {
    // Raises once only, because a second signal while signals are deferred ends the process.
    if (raised_in == 0 && i.iteration >= 3) {
      raised_in = i.iteration;
      std::raise(SIGTERM);
    }
  });
  // The recorded signal and the handlers belong to the whole process, so they are reset before the
  // ASSERT, which may leave the test early.
  clear_stop_signal();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  ASSERT_GT(raised_in, 0);
  EXPECT_EQ(run.result.reason, StopReason::interrupted);
  EXPECT_EQ(run.result.iterations, raised_in);
  EXPECT_EQ(run.sink_iterations.back(), raised_in);
}

// How a child process that runs body ended: the signal that ended it, or
// 1000 + its exit status.
int ending_of(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    // _exit skips the exit handlers and the flushing of stdio, so the child does not repeat output
    // the parent had buffered.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The offset keeps the two kinds of ending apart: exit status 3 gives 1003, while death by
  // SIGTERM gives the bare signal number.
  return WIFSIGNALED(status) ? WTERMSIG(status) : 1000 + WEXITSTATUS(status);
}

TEST(StopSignal, BeforeTheSearchASignalEndsTheProgramAtOnce) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // If raise returned, the child would exit with 0 and the result would be 1000 instead of sig.
    EXPECT_EQ(ending_of([sig] {
                install_stop_handlers();
                std::raise(sig);
              }),
              sig);
  }
}

TEST(StopSignal, DuringTheSearchTheFirstIsRecordedTheSecondEndsAtOnce) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EQ(ending_of([sig] {
                install_stop_handlers();
                defer_stop_signals();
                std::raise(sig);
                // A failed expectation in the child would not reach the parent, so a wrong record
                // is reported as exit status 3, that is 1003.
                if (stop_signal() != sig) _exit(3);
              }),
              1000);
    EXPECT_EQ(ending_of([sig] {
                install_stop_handlers();
                defer_stop_signals();
                std::raise(sig);
                // For SIGTERM and SIGHUP the second signal differs from the first, which shows
                // that the child dies of the second one.
                std::raise(SIGINT);
              }),
              SIGINT);
  }
}

TEST(StopSignal, EndingAtOnceRemovesTheFilesBeingWritten) {
  // One file, or a folder of flight plans of 100 machines (two files each,
  // all being written at once).
  for (const int files : {1, 200}) {
    SCOPED_TRACE(std::to_string(files) + " files");
    testing::TempDir dir;
    std::set<std::string> names;
    for (int i = 0; i < files; ++i) {
      names.insert("r" + std::to_string(i));
      testing::write_text(dir.file("r" + std::to_string(i)), "previous\n");
    }
    EXPECT_EQ(ending_of([&dir, files] {
                install_stop_handlers();
                defer_stop_signals();
                // The files stay open and unpublished when the signal comes. Death by signal runs
                // no destructors, so the temporaries cannot be removed that way.
                std::vector<std::unique_ptr<ReplacingFile>> being_written;
                for (int i = 0; i < files; ++i) {
                  being_written.push_back(
                      std::make_unique<ReplacingFile>(dir.file("r" + std::to_string(i))));
                  being_written.back()->write("new\n", 4);
                }
                std::raise(SIGTERM);
                std::raise(SIGTERM);
              }),
              SIGTERM);
    // Equal sets mean that no temporary is left and that no target has gone.
    EXPECT_EQ(dir.entries(), names);
    EXPECT_EQ(testing::read_text(dir.file("r0")), "previous\n");
  }
}

}  // namespace
}  // namespace uav
