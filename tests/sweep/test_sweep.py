"""scripts/sweep as a user runs it: small sweeps of uavbatch on GNU Parallel.

Usage: test_sweep.py SWEEP_SCRIPT UAVBATCH [unittest arguments, e.g. a test name]
Runs bounded by iterations repeat exactly, so their tables compare column for
column; nothing here depends on how long a run takes.
"""

import csv
import json
import os
import resource
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SWEEP, UAVBATCH = sys.argv[1], sys.argv[2]
# uavbatch behind a gate: its runs wait until the test lets them go.
GATED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gated-uavbatch")
sys.path.insert(0, os.path.dirname(SWEEP))
from sweeplib import browser, description, merge  # noqa: E402


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def sweep(*args, **kw):
    return subprocess.run([SWEEP, *args], capture_output=True, text=True, **kw)


def read_table(path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.DictReader(f))


def deterministic(rows):
    return sorted(tuple((k, v) for k, v in row.items() if k not in merge.TIMED_COLUMNS)
                  for row in rows)


def joblog(out):
    with open(os.path.join(out, "joblog"), encoding="utf-8") as f:
        lines = f.read().splitlines()[1:]
    return [line.split("\t") for line in lines if line]


def session_processes(sid):
    """Process ids of the session `sid` (a sweep started in a session of its own)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == sid and fields[0] != "Z":
            found.append(int(entry))
    return found


def kill_session(sid):
    """SIGKILL to every process of the sweep: GNU Parallel and each run's own group."""
    for _ in range(100):
        pids = session_processes(sid)
        if not pids:
            return
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.01)


def wait_for(condition, bound=120.0):
    """Polls condition until it holds; False after `bound` seconds (a guard against hanging)."""
    deadline = time.monotonic() + bound
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


SMALL = {
    "name": "small",
    "inputs": [{"tasks": 12, "machines": [2, 3]}, {"tasks": 15, "label": "fifteen",
                                                    "machines": 3}],
    "solvers": [{"solver": "search"}],
    "limits": [{"iterations": 2000}, {"improvements": 5}],
}


class SweepTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="sweep-test-")
        self.tmp = self.dir.name
        # Registered first, so it runs after every clean-up a test adds.
        self.addCleanup(self.dir.cleanup)

    def description(self, doc, name="sweep.json"):
        path = os.path.join(self.tmp, name)
        write(path, json.dumps(doc))
        return path

    def run_sweep(self, path, out, *extra):
        return sweep("run", path, "--out", out, "--jobs", "2", "--uavbatch", UAVBATCH, *extra)

    def test_table_plots_and_page(self):
        ref = os.path.join(self.tmp, "ref.csv")
        write(ref, "input,machines,precision,longest\ngen12,3,,470\n")
        path = self.description(dict(SMALL, reference="ref.csv"))
        out = os.path.join(self.tmp, "out")
        r = self.run_sweep(path, out)
        self.assertEqual(r.returncode, 0, r.stderr)

        rows = read_table(os.path.join(out, "results.csv"))
        self.assertEqual(len(rows), 6)  # 3 inputs x 1 solver x 2 limits
        self.assertEqual(len({row["run"] for row in rows}), 6)
        self.assertEqual(list(rows[0].keys()), merge.COLUMNS)
        for row in rows:
            # Each row says what its run's summary says.
            with open(os.path.join(out, "runs", row["run"] + ".json"), encoding="utf-8") as f:
                records = [json.loads(line) for line in f]
            summary = records[-1]
            self.assertEqual(summary["type"], "summary")
            self.assertEqual(int(row["longest"]), summary["longest"])
            self.assertEqual([int(v) for v in row["leximin"].split()],
                             sorted(summary["durations"], reverse=True))
            self.assertEqual(int(row["tasks"]), summary["tasks"])
            self.assertAlmostEqual(float(row["time_to_best"]), records[-2]["time"], delta=1e-5)
            self.assertIn(row["stopped_by"], ("iterations", "improvements"))
            limit = "iterations" if row["limit_iterations"] else "improvements"
            self.assertEqual(row["stopped_by"], limit)
        # The reference table is used where it has the instance, the sweep's best elsewhere.
        for row in rows:
            if (row["input"], row["machines"]) == ("gen12", "3"):
                self.assertEqual((row["reference_source"], float(row["reference"])),
                                 ("table", 470.0))
                self.assertAlmostEqual(float(row["gap_to_reference_pct"]),
                                       100 * (int(row["longest"]) - 470) / 470, places=4)
            else:
                self.assertEqual(row["reference_source"], "sweep best")
                self.assertGreaterEqual(float(row["gap_to_reference_pct"]), 0.0)

        plots = sorted(os.listdir(os.path.join(out, "plots")))
        self.assertEqual(plots, ["convergence-fifteen-3.png", "convergence-gen12-2.png",
                                 "convergence-gen12-3.png", "gap.png"])
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.image as mpimg
        for name in plots:
            pixels = mpimg.imread(os.path.join(out, "plots", name))
            self.assertGreater(pixels.shape[0], 100)
            # A drawn plot, not a blank canvas: many distinct colours.
            colours = {tuple(p) for p in pixels.reshape(-1, pixels.shape[2])[::7].tolist()}
            self.assertGreater(len(colours), 20, name)

        page = browser.inspect_page(os.path.join(out, "report.html"))
        self.assertEqual(browser.problems(page, 6), [])
        runs = [t for t in page["tables"] if t["id"] == "runs"][0]
        self.assertEqual(runs["rows"], 6)
        classes = sorted(i["cls"] for i in page["images"])
        # The gap plot, then per input: its convergence and its best planning.
        self.assertEqual(classes.count("convergence"), 3)
        self.assertEqual(classes.count("planning"), 3)

        # The check as a user runs it, on the folder or on the page; a folder
        # without a page is refused.
        for target in (out, os.path.join(out, "report.html")):
            r = sweep("check", target, "--rows", "6")
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertIn("rows=6 ", r.stdout)
        r = sweep("check", os.path.join(out, "plots"))
        self.assertEqual(r.returncode, 2)
        self.assertIn("no report.html", r.stderr)

        # Merging again gives the same table.
        r = sweep("merge", path, "--out", out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(read_table(os.path.join(out, "results.csv")), rows)

    def test_page_check_sees_faults(self):
        # The browser check must catch what a reader would see as broken.
        good = ('<img id="a" src="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAf'
                'FcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==">')
        table = '<table id="runs"><tbody><tr><td>1</td></tr></tbody></table>'
        cases = {
            "fine": (table + good, []),
            "missing image": (table + good + '<img id="b" src="nothing-here.png">',
                              ["image b not shown"]),
            "console error": (table + good + "<script>console.error('boom')</script>",
                              ["console: boom"]),
            "exception": (table + good + "<script>undefinedThing.x = 1</script>",
                          ["exception"]),
            "no table": (good, ["no table of runs"]),
        }
        for name, (body, expected) in cases.items():
            with self.subTest(name):
                path = os.path.join(self.tmp, name.replace(" ", "-") + ".html")
                write(path, f"<!DOCTYPE html><html><head><link rel=\"icon\" href=\"data:,\">"
                      f"</head><body>{body}</body></html>")
                found = browser.problems(browser.inspect_page(path), 1)
                if not expected:
                    self.assertEqual(found, [])
                for text in expected:
                    self.assertTrue(any(text in p for p in found), (text, found))

    def test_interrupted_sweep_resumes_exactly_the_missing_runs(self):
        doc = {
            "name": "resume",
            "inputs": [{"tasks": 30, "machines": [3, 4]}, {"tasks": 40, "machines": [3, 4, 5]},
                       {"tasks": 35, "machines": 4}],
            "solvers": [{"solver": "search"}],
            "limits": [{"iterations": 6000}],
            "pictures": False,
        }
        path = self.description(doc)
        whole = os.path.join(self.tmp, "whole")
        r = self.run_sweep(path, whole)
        self.assertEqual(r.returncode, 0, r.stderr)
        expected = read_table(os.path.join(whole, "results.csv"))
        self.assertEqual(len(expected), 6)

        for how in ("crash", "ctrl-c"):
            with self.subTest(how):
                self.interrupt_and_resume(path, os.path.join(self.tmp, how), how, expected)

    def interrupt_and_resume(self, path, out, how, expected):
        """Interrupts a sweep once two runs are logged as finished, then resumes it.

        crash: every process of the sweep is killed at once (SIGKILL), as when
        the machine goes down; ctrl-c: the sweep gets SIGINT, as from a terminal.
        """
        proc = subprocess.Popen([SWEEP, "run", path, "--out", out, "--jobs", "2", "--uavbatch",
                                 UAVBATCH], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                text=True, start_new_session=True)
        log = os.path.join(out, "joblog")
        while proc.poll() is None:
            if os.path.exists(log) and len(joblog(out)) >= 2:
                if how == "crash":
                    kill_session(proc.pid)
                else:
                    proc.send_signal(signal.SIGINT)
                break
            time.sleep(0.01)
        err = proc.communicate()[1]
        if how == "crash":
            self.assertEqual(proc.returncode, -signal.SIGKILL, "the sweep ended before the cut")
        else:
            self.assertEqual(proc.returncode, 128 + signal.SIGINT, err)
            self.assertIn("interrupted", err)
            self.assertEqual(session_processes(proc.pid), [], "runs left behind")
        before = joblog(out)
        done_before = {int(cols[0]) for cols in before}
        self.assertTrue(2 <= len(done_before) < 6, before)
        # Runs logged as finished have their result; of the others, only one
        # that ended between its rename and its log line can have one (it is
        # run again): the rest left at most a .part file.
        results = {f[:-len(".json")] for f in os.listdir(os.path.join(out, "runs"))
                   if f.endswith(".json")}
        with open(os.path.join(out, "jobs.tsv"), encoding="utf-8") as f:
            names = [line.split("\t")[0] for line in f]
        logged = {names[seq - 1] for seq in done_before}
        self.assertLessEqual(logged, results)
        self.assertLessEqual(len(results - logged), 2)
        # Merging now counts the finished runs only and says the others are missing.
        r = sweep("merge", path, "--out", out)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(len(read_table(os.path.join(out, "results.csv"))), len(results))

        r = self.run_sweep(path, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(f"resuming: {len(done_before)} finished", r.stdout)
        after = joblog(out)
        self.assertEqual(after[:len(before)], before)
        resumed = [int(cols[0]) for cols in after[len(before):]]
        self.assertEqual(sorted(resumed), sorted(set(range(1, 7)) - done_before))
        self.assertEqual(sorted(int(cols[0]) for cols in after), list(range(1, 7)))
        self.assertTrue(all(cols[6] == "0" and cols[7] == "0" for cols in after), after)
        table = read_table(os.path.join(out, "results.csv"))
        self.assertEqual(deterministic(table), deterministic(expected))

        # Running a finished sweep again runs nothing.
        r = self.run_sweep(path, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(joblog(out), after)

    def test_failed_run_is_reported_and_rerun_on_resume(self):
        # A run that fails leaves no result; the sweep says so (status 1), and
        # the next run of the sweep tries it again.
        doc = dict(SMALL, limits=[{"iterations": 500}])
        path = self.description(doc)
        out = os.path.join(self.tmp, "out")
        os.makedirs(os.path.join(out, "runs"))
        # A folder where the picture should go makes that run's uavbatch fail.
        blocker = os.path.join(out, "runs", "gen12-m3__search__it500__r0.png")
        os.makedirs(blocker)
        r = self.run_sweep(path, out)
        self.assertEqual(r.returncode, 1)
        self.assertIn("gen12-m3__search__it500__r0", r.stderr)
        self.assertEqual(len(read_table(os.path.join(out, "results.csv"))), 2)
        os.rmdir(blocker)
        r = self.run_sweep(path, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(read_table(os.path.join(out, "results.csv"))), 3)
        ok = [cols[0] for cols in joblog(out) if cols[6] == "0"]
        self.assertEqual(sorted(ok), ["1", "2", "3"])

    def test_run_without_planning_is_a_result(self):
        # uavbatch ends with status 3 and writes no file when its limits stop it
        # before its first planning: the sweep records that as the run's result
        # (no longest route) and a resume does not run it again.
        doc = {"name": "none", "inputs": [{"tasks": 30, "machines": 3}],
               "solvers": [{"solver": "cp"}], "limits": [{"iterations": 1}]}
        path = self.description(doc)
        out = os.path.join(self.tmp, "out")
        for _ in range(2):
            r = self.run_sweep(path, out)
            self.assertEqual(r.returncode, 0, r.stderr)
            rows = read_table(os.path.join(out, "results.csv"))
            self.assertEqual([(row["longest"], row["stopped_by"]) for row in rows],
                             [("", "iterations")])
        self.assertIn("resuming: 1 finished, 0 to run", r.stdout + r.stderr)
        self.assertEqual([cols[6] for cols in joblog(out)], ["0"])

    def test_bad_descriptions_are_refused_before_any_job(self):
        write(os.path.join(self.tmp, "bad-ref.csv"), "input,machines,longest\n")
        cases = [
            # (what is wrong, change to SMALL, words the message must have)
            ("unknown top key", {"limit": [{"iterations": 1}]}, ["unknown key 'limit'"]),
            ("unknown solver key", {"solvers": [{"solver": "search", "strategie": "strong"}]},
             ["solvers[0]", "unknown key 'strategie'"]),
            ("unknown limit key", {"limits": [{"iteration": 10}]},
             ["limits[0]", "unknown key 'iteration'"]),
            ("missing input file", {"inputs": [{"file": "nowhere.tsp", "machines": 2}]},
             ["inputs[0].file", "no such file", "nowhere.tsp"]),
            ("negative limit", {"limits": [{"iterations": -5}]},
             ["limits[0].iterations", "-5"]),
            ("limit as text", {"limits": [{"cpu_seconds": "5"}]},
             ["limits[0].cpu_seconds", '"5"']),
            ("zero seconds", {"limits": [{"iterations": 10}, {"cpu_seconds": 0}]},
             ["limits[1].cpu_seconds"]),
            ("no limit", {"limits": [{}]}, ["limits[0]", "no limit"]),
            ("no machines", {"inputs": [{"tasks": 5, "machines": 0}]},
             ["inputs[0].machines", ">= 1"]),
            ("unknown solver", {"solvers": [{"solver": "magic"}]}, ["solvers[0].solver"]),
            ("same label twice", {"solvers": [{"solver": "search"}, {"solver": "search"}]},
             ["solvers[1]", "label 'search'"]),
            ("option uavbatch lacks", {"solvers": [{"args": ["--no-such-option"]}]},
             ["--no-such-option"]),
            ("seed for a solver that takes none", {"solvers": [{"seeded": True}]},
             ["--seed"]),
            ("too many tasks for memory", {"inputs": [{"tasks": 400000, "machines": 2}]},
             ["gen400000-m2", "Out_of_memory"]),
            ("bad reference table", {"reference": "bad-ref.csv"}, ["bad-ref.csv:1"]),
            ("missing key", {"solvers": None}, ["solvers"]),
            # What passes the description's own checks but uavbatch would refuse,
            # or what no file system can name: every run would fail.
            ("iterations uavbatch cannot count", {"limits": [{"iterations": 10**30}]},
             ["limits[0].iterations", "uavbatch refuses"]),
            ("improvements uavbatch cannot count",
             {"limits": [{"iterations": 5}, {"improvements": 2**63}]},
             ["limits[1].improvements", "uavbatch refuses"]),
            ("seed uavbatch cannot take",
             {"solvers": [{"strategy": "strong"}], "seeds": [1, 10**30]},
             ["seeds[1]", "uavbatch refuses"]),
            ("seconds too long for a file name", {"limits": [{"cpu_seconds": 1e300}]},
             ["limits[0]", "255 bytes"]),
            ("label too long for a file name",
             {"inputs": [{"tasks": 5, "machines": 2, "label": "x" * 250}]},
             ["inputs[0]", "255 bytes"]),
            ("too many runs", {"repetitions": 10**9},
             ["repetitions", str(description.MAX_RUNS)]),
        ]
        for what, change, words in cases:
            with self.subTest(what):
                doc = {k: v for k, v in dict(SMALL, **change).items() if v is not None}
                path = self.description(doc, "bad.json")
                out = os.path.join(self.tmp, "never")
                r = self.run_sweep(path, out)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(path, r.stderr)
                for word in words:
                    self.assertIn(word, r.stderr)
                self.assertFalse(os.path.exists(out), "a refused sweep created its folder")
        # Job slots GNU Parallel cannot use.
        path = self.description(SMALL, "jobs.json")
        for jobs in ("abc", "1.5", "", "-100000"):
            with self.subTest(jobs=jobs):
                out = os.path.join(self.tmp, "never")
                r = sweep("run", path, "--out", out, "--jobs", jobs, "--uavbatch", UAVBATCH)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("--jobs", r.stderr)
                self.assertFalse(os.path.exists(out), "a refused sweep created its folder")
        path = os.path.join(self.tmp, "broken.json")
        write(path, '{"inputs": [\n  {"tasks": 3,}\n]}')
        r = self.run_sweep(path, os.path.join(self.tmp, "never"))
        self.assertEqual(r.returncode, 2)
        self.assertIn(f"{path}:2:", r.stderr)

    def test_strategies_and_seeds(self):
        # The classic search once and the strong one per seed: the seeds reach
        # the strong runs only, the lower bound and its gap reach the table, and
        # a rerun repeats every run (bounded by iterations).
        doc = {
            "name": "strategies",
            "inputs": [{"tasks": 10, "machines": [2, 3]}],
            "solvers": [{"strategy": "classic"}, {"strategy": "strong"}],
            "limits": [{"iterations": 300}],
            "seeds": [1, 2],
            "pictures": False,
        }
        path = self.description(doc)
        tables = []
        for out in ("first", "again"):
            r = self.run_sweep(path, os.path.join(self.tmp, out))
            self.assertEqual(r.returncode, 0, r.stderr)
            tables.append(read_table(os.path.join(self.tmp, out, "results.csv")))
        rows = tables[0]
        self.assertEqual(sorted((r["machines"], r["strategy"], r["seed"]) for r in rows),
                         [("2", "classic", ""), ("2", "strong", "1"), ("2", "strong", "2"),
                          ("3", "classic", ""), ("3", "strong", "1"), ("3", "strong", "2")])
        for row in rows:
            with open(os.path.join(self.tmp, "first", "runs", row["run"] + ".json"),
                      encoding="utf-8") as f:
                summary = [json.loads(line) for line in f][-1]
            if row["strategy"] == "strong":
                self.assertIn("lower_bound", summary)
            for column, key in (("lower_bound", "lower_bound"),
                                ("gap_to_bound_pct", "gap_percent")):
                if key in summary:
                    self.assertAlmostEqual(float(row[column]), summary[key], places=4)
                else:
                    self.assertEqual(row[column], "")
            if "optimal" in summary:
                self.assertEqual(row["proved"], "yes" if summary["optimal"] else "no")
        self.assertEqual(deterministic(tables[1]), deterministic(rows))

    def test_several_hosts(self):
        # Two hosts reached through a stand-in for ssh that runs the jobs here,
        # each in a home of its own: the runs' files must come back and the
        # remote working folders go.
        path = self.description(dict(SMALL, limits=[{"iterations": 1500}]))
        local = os.path.join(self.tmp, "local")
        self.assertEqual(self.run_sweep(path, local).returncode, 0)
        hosts = os.path.join(self.tmp, "hosts.txt")
        write(hosts, "1/hosta\n1/hostb\n")
        root = os.path.join(self.tmp, "remote")
        os.makedirs(root)
        env = dict(os.environ, PARALLEL_SSH=os.path.join(os.path.dirname(__file__), "fake-ssh"),
                   FAKE_SSH_ROOT=root)
        out = os.path.join(self.tmp, "hosts")
        r = sweep("run", path, "--out", out, "--sshloginfile", hosts, "--uavbatch", UAVBATCH,
                  env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual({cols[1] for cols in joblog(out)} - {"hosta", "hostb"}, set())
        self.assertEqual(deterministic(read_table(os.path.join(out, "results.csv"))),
                         deterministic(read_table(os.path.join(local, "results.csv"))))
        for host in os.listdir(root):
            if host == "calls":
                continue
            left = [os.path.join(d, f) for d, _, files in os.walk(os.path.join(root, host))
                    for f in files]
            self.assertEqual(left, [], f"files left on {host}")

    def test_resume_refuses_another_sweep_in_the_same_folder(self):
        out = os.path.join(self.tmp, "out")
        first = self.description(dict(SMALL, limits=[{"iterations": 100}]), "a.json")
        self.assertEqual(self.run_sweep(first, out).returncode, 0)
        other = self.description(dict(SMALL, limits=[{"iterations": 200}]), "b.json")
        r = self.run_sweep(other, out)
        self.assertEqual(r.returncode, 2)
        self.assertIn("holds another sweep", r.stderr)

    def test_limits_reach_uavbatch_as_written(self):
        # Seconds are written in plain decimals, the only form uavbatch reads,
        # and stand for the same number: every run of the sweep finishes.
        values = [1e-07, 2.5e-05, 0.1, 3, 1234.5, 1e21]
        doc = {"name": "seconds", "inputs": [{"tasks": 6, "machines": 2}], "solvers": [{}],
               "limits": [{"cpu_seconds": v, "iterations": 50} for v in values],
               "pictures": False}
        path = self.description(doc)
        out = os.path.join(self.tmp, "out")
        r = self.run_sweep(path, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(out, "jobs.tsv"), encoding="utf-8") as f:
            given = [line.split("\t")[1].split() for line in f]
        seconds = [float(args[args.index("--cpu-seconds") + 1]) for args in given]
        self.assertEqual(seconds, [float(v) for v in values])
        rows = read_table(os.path.join(out, "results.csv"))
        self.assertEqual(sorted(float(row["limit_cpu_seconds"]) for row in rows),
                         sorted(float(v) for v in values))

    def test_absurd_sizes_are_refused(self):
        # Listing a sweep must not grow without bound: its number of runs is
        # checked before they are made. The list runs under a memory limit so
        # that a fault shows as a failure, not as a machine out of memory.
        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))

        one = {"name": "one", "inputs": [{"tasks": 5, "machines": 2}], "solvers": [{}],
               "limits": [{"iterations": 1}]}
        cases = [
            ("a billion repetitions", dict(one, repetitions=10**9), "repetitions"),
            ("seeds times repetitions",
             dict(one, solvers=[{"strategy": "strong"}], seeds=list(range(2000)),
                  repetitions=100), "seeds"),
            ("one too many", dict(one, repetitions=description.MAX_RUNS + 1), "repetitions"),
            ("as many as allowed", dict(one, repetitions=description.MAX_RUNS), None),
        ]
        for what, doc, place in cases:
            with self.subTest(what):
                path = self.description(doc, "big.json")
                r = subprocess.run([SWEEP, "list", path], capture_output=True, text=True,
                                   preexec_fn=limited, timeout=300)
                if place is None:
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(len(r.stdout.splitlines()), description.MAX_RUNS)
                    continue
                self.assertEqual(r.returncode, 2, r.stderr[-500:])
                self.assertIn(path, r.stderr)
                self.assertIn(place, r.stderr)
                self.assertIn(f"at most {description.MAX_RUNS} runs", r.stderr)
                self.assertEqual(r.stdout, "")

    def test_damaged_results_are_named_and_rerun(self):
        # A result file that was cut, that holds a line of garbage or no summary
        # is no result, although the job log has its run finished: the merge
        # names it and writes the table of the others, and the next run of the
        # sweep runs it again.
        damages = [
            # (what, change to the file's bytes, words of the reason)
            ("cut", lambda b: b[:-25], "not JSON"),
            ("garbage line", lambda b: b.replace(b"\n", b"\nrm -rf /\n", 1), "line 2: not JSON"),
            ("no summary", lambda b: b"".join(b.splitlines(True)[:-1]), "no summary"),
            ("not UTF-8", lambda b: b"\xff\xfe" + b, "line 1: not UTF-8"),
            ("summary of the wrong shape",
             lambda b: b"".join(b.splitlines(True)[:-1]) + b'{"type":"summary","longest":"x"}\n',
             "longest"),
            ("deleted", lambda b: None, "is missing"),
        ]
        doc = {"name": "damaged", "inputs": [{"tasks": 10, "machines": [2, 3, 4, 5, 6, 7, 8]}],
               "solvers": [{}], "limits": [{"iterations": 300}], "pictures": False}
        path = self.description(doc)
        out = os.path.join(self.tmp, "out")
        r = self.run_sweep(path, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        expected = read_table(os.path.join(out, "results.csv"))
        with open(os.path.join(out, "jobs.tsv"), encoding="utf-8") as f:
            names = [line.split("\t")[0] for line in f]
        before = joblog(out)
        damaged = {}
        for (what, change, reason), name in zip(damages, names):
            result = os.path.join(out, "runs", name + ".json")
            with open(result, "rb") as f:
                text = change(f.read())
            if text is None:
                os.remove(result)
            else:
                with open(result, "wb") as f:
                    f.write(text)
            damaged[name] = (what, reason, text)

        r = sweep("merge", path, "--out", out)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertNotIn("Traceback", r.stderr)
        for name, (what, reason, _) in damaged.items():
            line = [x for x in r.stderr.splitlines() if name in x]
            self.assertTrue(line and reason in line[0], (what, r.stderr))
        self.assertIn("sweep run", r.stderr)
        # The table now holds the intact run only: a stale one would still list all.
        table = read_table(os.path.join(out, "results.csv"))
        self.assertEqual([row["run"] for row in table], names[len(damages):])

        r = self.run_sweep(path, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(f"resuming: {len(names) - len(damages)} finished, {len(damages)} to run",
                      r.stdout)
        for name in damaged:
            self.assertIn(name, r.stderr)
        after = joblog(out)
        rerun = sorted(int(cols[0]) for cols in after if cols not in before)
        self.assertEqual(rerun, list(range(1, len(damages) + 1)))
        self.assertTrue(all(cols[6] == "0" and cols[7] == "0" for cols in after), after)
        self.assertEqual(deterministic(read_table(os.path.join(out, "results.csv"))),
                         deterministic(expected))
        # What was damaged is kept beside the new result, not lost.
        for name, (what, _, text) in damaged.items():
            kept = os.path.join(out, "runs", name + ".json.damaged")
            if text is None:
                self.assertFalse(os.path.exists(kept))
                continue
            with open(kept, "rb") as f:
                self.assertEqual(f.read(), text, what)

    def gated_sweep(self, path, out):
        """Starts the sweep in a session of its own on a uavbatch whose runs wait at a gate.

        Returns (process, gate file, folder of the runs' marks, file of its standard error).
        Its standard error goes to a file: a pipe would stay open as long as
        anything the sweep started lives on.
        """
        marks = os.path.join(self.tmp, "marks")
        os.makedirs(marks, exist_ok=True)
        gate = os.path.join(self.tmp, "gate")
        env = dict(os.environ, REAL_UAVBATCH=UAVBATCH, GATE=gate, GATE_MARKS=marks)
        err = tempfile.NamedTemporaryFile("w+", dir=self.tmp, suffix=".err", delete=False)
        self.addCleanup(err.close)
        proc = subprocess.Popen([SWEEP, "run", path, "--out", out, "--jobs", "2", "--uavbatch",
                                 GATED], env=env, stdout=subprocess.DEVNULL, stderr=err,
                                start_new_session=True)
        self.addCleanup(kill_session, proc.pid)
        self.addCleanup(write, gate, "")
        return proc, gate, marks, err.name

    def test_second_sweep_on_a_busy_folder_is_refused(self):
        path = self.description(dict(SMALL, limits=[{"iterations": 200}], pictures=False))
        out = os.path.join(self.tmp, "out")
        first, gate, marks, first_err = self.gated_sweep(path, out)
        self.assertTrue(wait_for(lambda: len(os.listdir(marks)) >= 2), "no run started")
        # The same sweep again, while the first one's runs are running.
        second, _, _, second_err = self.gated_sweep(path, out)
        wait_for(lambda: second.poll() is not None or len(os.listdir(marks)) > 2)
        self.assertEqual(len(os.listdir(marks)), 2, "the second sweep ran jobs beside the first")
        second.wait(timeout=60)
        with open(second_err, encoding="utf-8") as f:
            err = f.read()
        self.assertEqual(second.returncode, 2, err)
        self.assertIn(out, err)
        self.assertIn("another sweep", err)
        write(gate, "")
        first.wait(timeout=300)
        with open(first_err, encoding="utf-8") as f:
            err = f.read()
        self.assertEqual(first.returncode, 0, err)
        self.assertEqual(sorted(int(cols[0]) for cols in joblog(out)), [1, 2, 3])

    def test_killed_sweep_leaves_nothing_running(self):
        # SIGKILL gives the sweep no chance to stop its jobs: GNU Parallel and
        # the runs must end all the same, and the folder must be free again.
        path = self.description(dict(SMALL, limits=[{"iterations": 200}], pictures=False))
        out = os.path.join(self.tmp, "out")
        proc, gate, marks, _ = self.gated_sweep(path, out)
        self.assertTrue(wait_for(lambda: len(os.listdir(marks)) >= 2), "no run started")
        os.kill(proc.pid, signal.SIGKILL)
        proc.wait(timeout=60)
        self.assertTrue(wait_for(lambda: session_processes(proc.pid) == [], 60),
                        f"left running: {session_processes(proc.pid)}")
        write(gate, "")
        r = self.run_sweep(path, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(read_table(os.path.join(out, "results.csv"))), 3)
        finished = {int(cols[0]) for cols in joblog(out) if cols[6] == "0" and cols[7] == "0"}
        self.assertEqual(finished, {1, 2, 3})


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
