"""Runs the expanded sweep with GNU Parallel, resuming from its job log."""

import ctypes
import fcntl
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time

from . import description as desc
from . import merge

JOBS_FILE = "jobs.tsv"
JOB_LOG = "joblog"
RUNS_DIR = "runs"
LOCK_FILE = "sweep.lock"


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


def _preflight_checks(d):
    """The uavbatch command lines that try every input, solver, seed and limit of the sweep
    without searching: [(place in the description or None, run, arguments, what is tried)].

    Each input with each solver once (--iterations 0 --cpu-seconds 0: no search at all);
    each seed and each limit value once, on the first run that has it, with another limit
    at 0 so that the run ends at once. uavbatch takes an option only once, so a limit is
    tried beside the other limit set to 0, never twice.
    """
    checks, seen = [], set()

    def add(where, run, args, what):
        if tuple(args) not in seen:
            seen.add(tuple(args))
            checks.append((where, run, args, what))

    tried_setups, tried_seeds, tried_limits = set(), set(), set()
    for run in d.runs:
        base = run.input.args() + run.solver.options(run.seed)
        setup = tuple(run.input.args() + run.solver.options(None if run.seed is None else 0))
        if setup not in tried_setups:
            tried_setups.add(setup)
            add(None, run, base + ["--iterations", "0", "--cpu-seconds", "0"], " ".join(base))
        if run.seed is not None and run.seed not in tried_seeds:
            tried_seeds.add(run.seed)
            add(f"seeds[{d.seeds.index(run.seed)}]", run,
                base + ["--iterations", "0", "--cpu-seconds", "0"], f"--seed {run.seed}")
        for key, option, value in run.limits.options():
            if (option, value) in tried_limits:
                continue
            tried_limits.add((option, value))
            stop = (["--iterations", "0"] if option == "--cpu-seconds"
                    else ["--cpu-seconds", "0"])
            add(f"{run.limits.where}.{key}", run, base + [option, value] + stop,
                f"{option} {value}")
    return checks


def preflight(uavbatch, d):
    """Asks uavbatch itself whether it takes every input, option and limit of the sweep, so
    that what it would refuse stops the sweep before anything is made or any job starts."""
    for where, run, args, what in _preflight_checks(d):
        try:
            r = subprocess.run([uavbatch, *args], stdin=subprocess.DEVNULL, capture_output=True,
                               text=True, timeout=120)
        except subprocess.TimeoutExpired:
            raise RunError(f"{d.path}: run {run.name}: uavbatch did not start its search "
                           "within 120 s") from None
        # 3: the options were taken, and a search of no iterations found no planning.
        if r.returncode not in (0, 3):
            lines = [line for line in r.stderr.strip().splitlines() if line.strip()]
            reason = lines[0] if lines else f"exit status {r.returncode}"
            place = f" at {where}" if where else ""
            raise RunError(f"{d.path}{place}: run {run.name}: uavbatch refuses "
                           f"'{what}': {reason}")


def find_parallel():
    if shutil.which("parallel") is None:
        raise RunError("GNU parallel is not installed (run scripts/install-deps)")


def check_jobs(jobs, sshloginfile=None):
    """Asks GNU Parallel whether it can run with --jobs `jobs` (on these hosts), without
    running anything: a value it refuses would leave a folder of runs never run."""
    if jobs is None:
        return
    cmd = ["parallel", "--dry-run", "--jobs", jobs]
    if sshloginfile:
        cmd += ["--sshloginfile", os.path.abspath(sshloginfile)]
    try:
        r = subprocess.run(cmd + ["true", ":::", "1"], stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as e:
        raise RunError(f"--jobs {jobs!r}: cannot ask GNU parallel: {e}") from None
    if r.returncode != 0:
        lines = [line for line in r.stderr.splitlines() if line.strip()]
        errors = [line for line in lines if line.startswith("parallel: Error")]
        reason = (errors or lines or [f"exit status {r.returncode}"])[0]
        raise RunError(f"--jobs {jobs!r}: GNU parallel cannot run so: {reason}")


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
    A run that ends with status 3 found no planning within its limits and writes
    no file: that is its result, not a failure, so the job writes a summary that
    says so ("found": false, and what stopped the run, from its standard error)
    and is finished; a resume does not run it again.
    """
    outputs = "--json runs/{1}.json.part"
    if pictures:
        outputs += " --png runs/{1}.png"
    part, err = f"{RUNS_DIR}/{{1}}.json.part", f"{RUNS_DIR}/{{1}}.err"
    no_planning = ("printf '{\"type\":\"summary\",\"found\":false,\"stopped_by\":\"%s\"}\\n' "
                   f"\"$(sed -n 's/^stopped by: \\([a-z-]*\\)$/\\1/p' {err} | tail -n 1)\" >{part}")
    return (f"mkdir -p {RUNS_DIR} && {{ {shlex.quote(uavbatch)} {{=2 uq() =}} {outputs} "
            f">/dev/null 2>{err}; s=$?; if [ $s -eq 3 ]; then {no_planning}; s=$?; fi; "
            f"[ $s -eq 0 ] || exit $s; mv {part} {RUNS_DIR}/{{1}}.json; }}")


def lock_folder(out_dir):
    """Takes the folder for this sweep: returns the open lock file, or refuses when another
    sweep holds it.

    The lock (flock) belongs to the open file, which GNU Parallel and every run inherit:
    it is released when the last process of the sweep has ended, however the sweep ended,
    so a new sweep never runs beside runs still stopping.
    """
    os.makedirs(out_dir, exist_ok=True)
    path = os.path.join(out_dir, LOCK_FILE)
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o644)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        holder = os.read(fd, 64).decode("ascii", "replace").strip()
        os.close(fd)
        who = ""
        if holder.isdigit():
            try:
                os.kill(int(holder), 0)
                who = f" (process {holder})"
            except ProcessLookupError:
                who = f" (its process {holder} has gone, and its runs are still stopping)"
            except PermissionError:
                who = f" (process {holder})"
        raise RunError(f"{out_dir}: another sweep is running in this folder{who}: wait until "
                       "it has ended, or stop it, then run this one") from None
    os.ftruncate(fd, 0)
    os.write(fd, f"{os.getpid()}\n".encode("ascii"))
    return fd


def prepare(d, out_dir):
    """Writes the job table into out_dir, or checks that it matches the one already there.

    The folder is locked (lock_folder) first. Returns True when an earlier, interrupted
    sweep is resumed.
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


def recheck_finished(d, out_dir):
    """Runs that the job log has finished but whose result is missing or damaged: their
    lines leave the job log, so that GNU Parallel runs them again, and a damaged result
    is kept as runs/NAME.json.damaged. Returns [(name, reason)]. The folder is locked."""
    finished, _ = status(d, out_dir)
    again = []
    for name in finished:
        path = os.path.join(out_dir, RUNS_DIR, name + ".json")
        try:
            merge.read_run(path)
        except FileNotFoundError:
            again.append((name, f"{RUNS_DIR}/{name}.json is missing"))
        except merge.DamagedResult as e:
            again.append((name, f"{RUNS_DIR}/{name}.json is damaged: {e}"))
            os.replace(path, path + ".damaged")
    if again:
        names = {name for name, _ in again}
        seqs = {str(i + 1) for i, run in enumerate(d.runs) if run.name in names}
        log = os.path.join(out_dir, JOB_LOG)
        with open(log, encoding="utf-8") as f:
            lines = f.readlines()
        kept = lines[:1]
        for line in lines[1:]:
            cols = line.rstrip("\n").split("\t")
            if len(cols) > 7 and cols[0] in seqs and cols[6] == "0" and cols[7] == "0":
                continue
            kept.append(line)
        tmp = merge.temporary_name(log)
        with open(tmp, "w", encoding="utf-8") as f:
            f.writelines(kept)
        os.replace(tmp, log)
    return again


PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36


def _become_subreaper():
    """Makes the runs that GNU Parallel leaves behind our children (Linux), so that an
    interrupted sweep can wait for them: Parallel exits once it has signalled its jobs,
    while a run stopped by SIGTERM is still writing its files."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def _dies_with(parent):
    """For the child between fork and exec: SIGTERM when `parent` dies, even by SIGKILL,
    so that GNU Parallel then ends the runs as on Ctrl-C. If the parent has already gone,
    the child goes at once."""
    prctl = ctypes.CDLL(None, use_errno=True).prctl

    def set_up():
        prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
        if os.getppid() != parent:
            os._exit(128 + signal.SIGTERM)

    return set_up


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


def run_parallel(d, out_dir, uavbatch, lock, jobs=None, sshloginfile=None, quiet=False):
    """Runs every job not yet finished; returns (GNU Parallel's exit status, the signal that
    interrupted the sweep or None). `lock` is the folder's lock (lock_folder), handed down
    to GNU Parallel and the runs."""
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
    find_parallel()
    # GNU Parallel runs each job in a process group of its own, so a Ctrl-C at
    # the terminal would reach Parallel but not the runs, and Parallel would
    # leave them running unlogged. Instead Parallel gets a group of its own too,
    # and SIGINT or SIGTERM here is passed to it as SIGTERM: it then ends the
    # runs (uavbatch stops by that signal, so its result is not kept) and logs
    # none of them, and the next run of the sweep starts them again.
    # Killed outright (SIGKILL, no handler runs), the sweep could not stop
    # Parallel: the kernel sends Parallel SIGTERM then (PR_SET_PDEATHSIG).
    _become_subreaper()
    proc = subprocess.Popen(cmd, cwd=out_dir, process_group=0, pass_fds=(lock,),
                            preexec_fn=_dies_with(os.getpid()))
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


def describe_failures(out_dir, names, reasons=None, limit=10):
    """One line per run: its reason if given (a damaged result), else the last line of
    its standard error."""
    lines = []
    for name in names[:limit]:
        err = os.path.join(out_dir, RUNS_DIR, name + ".err")
        msg = ""
        if reasons and name in reasons:
            msg = reasons[name]
        elif os.path.exists(err):
            with open(err, encoding="utf-8", errors="replace") as f:
                text = f.read().strip().splitlines()
            msg = text[-1] if text else ""
        lines.append(f"  {name}: {msg}" if msg else f"  {name}")
    if len(names) > limit:
        lines.append(f"  ... and {len(names) - limit} more")
    return "\n".join(lines)


__all__ = ["RunError", "find_uavbatch", "check_options", "preflight", "find_parallel",
           "check_jobs", "lock_folder", "prepare", "recheck_finished", "run_parallel", "status",
           "read_joblog", "describe_failures", "desc"]
