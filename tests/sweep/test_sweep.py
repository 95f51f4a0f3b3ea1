"""scripts/sweep as a user runs it: small sweeps of uavbatch on GNU Parallel.

Usage: test_sweep.py SWEEP_SCRIPT UAVBATCH [unittest arguments, e.g. a test name]
Runs bounded by iterations repeat exactly, so their tables compare column for
column; nothing here depends on how long a run takes.
"""

import csv
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SWEEP, UAVBATCH = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.dirname(SWEEP))
from sweeplib import browser, merge  # noqa: E402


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

    def tearDown(self):
        self.dir.cleanup()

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


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
