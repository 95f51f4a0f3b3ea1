"""Runs the expanded sweep with GNU Parallel, resuming from its job log."""

import ctypes
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time

from . import description as desc

JOBS_FILE = "jobs.tsv"
JOB_LOG = "joblog"
RUNS_DIR = "runs"


class RunError(Exception):
    """A sweep that cannot start: exit status 2, nothing run."""


def find_uavbatch(explicit, d, repo):
    """--uavbatch, then the description's "uavbatch", then the release build, then PATH."""
    for candidate in (explicit, d.uavbatch):
        if candidate:
            if not (os.path.isfile(candidate) and os.access(candidate, os.X_OK)):
                raise RunError(f"uavbatch: no program at {candidate}")
            return os.path.abspath(candidate)
    built = os.path.join(repo, "build", "release", "bin", "uavbatch")
    if os.access(built, os.X_OK):
        return built
    found = shutil.which("uavbatch")
    if found:
        return os.path.abspath(found)
    raise RunError("uavbatch: not found (build it, or give --uavbatch PATH)")


def check_options(uavbatch, d):
    """Refuses a sweep whose runs use options this uavbatch does not have."""
    try:
        help_text = subprocess.run([uavbatch, "--help"], capture_output=True, text=True,
                                   timeout=30).stdout
    except (OSError, subprocess.TimeoutExpired) as e:
        raise RunError(f"{uavbatch}: cannot run it: {e}") from None
    known = set(re.findall(r"--[a-z][a-z0-9-]*", help_text))
    missing = [o for o in d.options_used() if o not in known]
    if missing:
        raise RunError(f"{d.path}: the runs need {', '.join(missing)}, which {uavbatch} "
                       "does not offer (see its --help)")


def preflight(uavbatch, d):
    """Runs uavbatch once per distinct input and solver options with no search at all
    (--iterations 0 --cpu-seconds 0, no files), so that an input it cannot read or a
    combination of options it refuses stops the sweep before any job starts."""
    seen = set()
    for run in d.runs:
        args = run.input.args() + run.solver.options(run.seed)
        key = tuple(args[:-2] if run.seed is not None else args)
        if key in seen:
            continue
        seen.add(key)
        try:
            r = subprocess.run([uavbatch, *args, "--iterations", "0", "--cpu-seconds", "0"],
                               stdin=subprocess.DEVNULL, capture_output=True, text=True,
                               timeout=120)
        except subprocess.TimeoutExpired:
            raise RunError(f"{d.path}: run {run.name}: uavbatch did not start its search "
                           "within 120 s") from None
        if r.returncode != 0:
            lines = [line for line in r.stderr.strip().splitlines() if line.strip()]
            reason = lines[0] if lines else f"exit status {r.returncode}"
            raise RunError(f"{d.path}: run {run.name}: uavbatch refuses "
                           f"'{' '.join(args)}': {reason}")


def job_table(d):
    lines = []
    for run in d.runs:
        args = " ".join(shlex.quote(a) for a in run.uavbatch_args())
        if "\t" in args or "\n" in args:
            raise RunError(f"{d.path}: run {run.name}: a tab or a line break in its arguments")
        lines.append(f"{run.name}\t{args}\n")
    return "".join(lines)


def job_command(uavbatch, pictures):
    """The command GNU Parallel runs per row: {1} is the run name, {2} its arguments.

    uavbatch writes its JSON Lines to runs/NAME.json.part; only a run that ends
    with status 0 is renamed to runs/NAME.json, so a run killed half-way leaves
    nothing that the merge takes as complete (rename is atomic in one folder).
    """
    outputs = "--json runs/{1}.json.part"
    if pictures:
        outputs += " --png runs/{1}.png"
    return (f"mkdir -p {RUNS_DIR} && {shlex.quote(uavbatch)} {{=2 uq() =}} {outputs} "
            f">/dev/null 2>{RUNS_DIR}/{{1}}.err && mv {RUNS_DIR}/{{1}}.json.part {RUNS_DIR}/{{1}}.json")


def prepare(d, out_dir):
    """Writes the job table into out_dir, or checks that it matches the one already there.

    Returns True when an earlier, interrupted sweep is resumed.
    """
    table = job_table(d)
    path = os.path.join(out_dir, JOBS_FILE)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            old = f.read()
        if old != table:
            raise RunError(f"{out_dir} holds another sweep (its {JOBS_FILE} differs from the runs "
                           f"of {d.path}): choose another --out folder")
        return os.path.exists(os.path.join(out_dir, JOB_LOG))
    os.makedirs(os.path.join(out_dir, RUNS_DIR), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(table)
    os.replace(tmp, path)
    shutil.copyfile(d.path, os.path.join(out_dir, "sweep.json"))
    return False


PR_SET_CHILD_SUBREAPER = 36


def _become_subreaper():
    """Makes the runs that GNU Parallel leaves behind our children (Linux), so that an
    interrupted sweep can wait for them: Parallel exits once it has signalled its jobs,
    while a run stopped by SIGTERM is still writing its files."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def _children():
    """Our living children (the runs reparented to us once Parallel has gone)."""
    found = []
    me = os.getpid()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == me and fields[0] != "Z":
            found.append(int(entry))
    return found


def _reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def wait_for_left_runs(guard_seconds=60.0):
    """Waits until the runs left by an interrupted Parallel have ended (they stop
    cleanly on the SIGTERM Parallel sent them); after guard_seconds, kills them."""
    deadline = time.monotonic() + guard_seconds
    while True:
        _reap()
        left = _children()
        if not left:
            return
        if time.monotonic() > deadline:
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        time.sleep(0.05)


def run_parallel(d, out_dir, uavbatch, jobs=None, sshloginfile=None, quiet=False):
    """Runs every job not yet finished; returns (GNU Parallel's exit status, the signal that
    interrupted the sweep or None)."""
    cmd = ["parallel", "--colsep", "\t", "--joblog", JOB_LOG, "--resume-failed"]
    if sshloginfile:
        # Remote hosts work in a fresh folder each and send the run's files back.
        cmd += ["--sshloginfile", os.path.abspath(sshloginfile), "--workdir", "...",
                "--return", RUNS_DIR + "/{1}.json", "--return", RUNS_DIR + "/{1}.err",
                "--cleanup"]
        if d.pictures:
            cmd += ["--return", RUNS_DIR + "/{1}.png"]
    if jobs is not None:
        cmd += ["--jobs", str(jobs)]
    if not quiet and sys.stderr.isatty():
        cmd.append("--eta")
    cmd += [job_command(uavbatch, d.pictures), "::::", JOBS_FILE]
    if shutil.which("parallel") is None:
        raise RunError("GNU parallel is not installed (run scripts/install-deps)")
    # GNU Parallel runs each job in a process group of its own, so a Ctrl-C at
    # the terminal would reach Parallel but not the runs, and Parallel would
    # leave them running unlogged. Instead Parallel gets a group of its own too,
    # and SIGINT or SIGTERM here is passed to it as SIGTERM: it then ends the
    # runs (uavbatch stops by that signal, so its result is not kept) and logs
    # none of them, and the next run of the sweep starts them again.
    _become_subreaper()
    proc = subprocess.Popen(cmd, cwd=out_dir, process_group=0)
    stopped = []
    parallel_done = []

    def forward(signum, _frame):
        stopped.append(signum)
        if parallel_done:
            # A second interruption while the left runs stop: end them at once.
            for pid in _children():
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            return
        try:
            proc.send_signal(signal.SIGTERM)
        except ProcessLookupError:
            pass

    previous = {s: signal.signal(s, forward) for s in (signal.SIGINT, signal.SIGTERM)}
    try:
        status = proc.wait()
        parallel_done.append(True)
        # A run still stopping must not outlive the sweep: a resumed sweep would
        # start it again beside it, on the same files.
        wait_for_left_runs()
    finally:
        for s, handler in previous.items():
            signal.signal(s, handler)
    return status, (stopped[0] if stopped else None)


def read_joblog(out_dir):
    """The job log as a list of dicts (seq, exitval, signal, command), in file order."""
    path = os.path.join(out_dir, JOB_LOG)
    rows = []
    if not os.path.exists(path):
        return rows
    with open(path, encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if len(cols) < len(header):
                continue
            row = dict(zip(header, cols))
            rows.append({"seq": int(row["Seq"]), "host": row["Host"],
                         "exitval": int(row["Exitval"]), "signal": int(row["Signal"]),
                         "command": row["Command"]})
    return rows


def status(d, out_dir):
    """(finished, failed) run names according to the job log, last entry per job wins."""
    last = {}
    for row in read_joblog(out_dir):
        last[row["seq"]] = row
    finished, failed = [], []
    for seq, row in sorted(last.items()):
        if 1 <= seq <= len(d.runs):
            name = d.runs[seq - 1].name
            (finished if row["exitval"] == 0 and row["signal"] == 0 else failed).append(name)
    return finished, failed


def describe_failures(out_dir, names, limit=5):
    lines = []
    for name in names[:limit]:
        err = os.path.join(out_dir, RUNS_DIR, name + ".err")
        msg = ""
        if os.path.exists(err):
            with open(err, encoding="utf-8", errors="replace") as f:
                text = f.read().strip().splitlines()
            msg = text[-1] if text else ""
        lines.append(f"  {name}: {msg}" if msg else f"  {name}")
    if len(names) > limit:
        lines.append(f"  ... and {len(names) - limit} more")
    return "\n".join(lines)


__all__ = ["RunError", "find_uavbatch", "check_options", "prepare", "run_parallel", "status",
           "read_joblog", "describe_failures", "desc"]
