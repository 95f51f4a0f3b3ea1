"""The sweep description: a JSON file read, checked and expanded into runs.

Every fault is reported as a DescriptionError whose message names the file and
the place in it (a JSON path such as inputs[2].machines), so that a sweep is
refused before any job starts.
"""

import json
import math
import os
import re
from dataclasses import dataclass, field
from decimal import Decimal

TOP_KEYS = {"name", "inputs", "solvers", "limits", "seeds", "repetitions", "reference",
            "pictures", "uavbatch"}
GENERATED_KEYS = {"label", "tasks", "machines"}
FILE_KEYS = {"label", "file", "machines", "precision"}
SOLVER_KEYS = {"label", "solver", "strategy", "threads", "seeded", "args"}
LIMIT_KEYS = {"iterations", "improvements", "cpu_seconds"}
SOLVERS = ("search", "cp", "cp-lns")
STRATEGIES = ("classic", "strong")
# Characters kept in run names; everything else becomes '-'.
_NAME_UNSAFE = re.compile(r"[^A-Za-z0-9._=+-]")
# A sweep of more runs than this is a mistake in the description (a misplaced
# zero in "repetitions", say): it is refused before its runs are made.
MAX_RUNS = 100000
# The files of a run are named by the run and a suffix, the longest of which
# is this one; a file name has at most NAME_MAX bytes on Linux file systems.
LONGEST_SUFFIX = ".json.damaged"
NAME_MAX = 255


class DescriptionError(Exception):
    """A sweep description that cannot be run; the message says where and why."""


@dataclass(frozen=True)
class Input:
    label: str
    kind: str  # "generated" or "file"
    machines: int
    tasks: int | None = None  # generated scenarios
    file: str | None = None  # mission or TSPLIB file, absolute
    precision: float | None = None
    where: str = field(default="", compare=False)  # its place in the description

    def instance(self):
        """The instance this input is: what reference values and plots are keyed by."""
        p = "" if self.precision is None else _number_text(self.precision)
        return (self.label, self.machines, p)

    def args(self):
        if self.kind == "generated":
            return [str(self.tasks), str(self.machines)]
        args = ["--mission", self.file, "--machines", str(self.machines)]
        if self.precision is not None:
            args += ["--precision", _number_text(self.precision)]
        return args

    def name(self):
        text = f"{self.label}-m{self.machines}"
        if self.precision is not None:
            text += f"-p{_number_text(self.precision)}"
        return text


@dataclass(frozen=True)
class Solver:
    label: str
    solver: str
    strategy: str | None
    threads: int | None
    seeded: bool
    args: tuple = ()
    where: str = field(default="", compare=False)

    def options(self, seed):
        out = ["--solver", self.solver] if self.solver != "search" else []
        if self.strategy is not None:
            out += ["--strategy", self.strategy]
        if self.threads is not None:
            out += ["--threads", str(self.threads)]
        if self.seeded:
            out += ["--seed", str(seed)]
        return out + list(self.args)


@dataclass(frozen=True)
class Limits:
    iterations: int | None = None
    improvements: int | None = None
    cpu_seconds: float | None = None
    where: str = field(default="", compare=False)

    def options(self):
        """(key in the description, uavbatch option, its value as text) of each limit."""
        out = []
        if self.iterations is not None:
            out.append(("iterations", "--iterations", str(self.iterations)))
        if self.improvements is not None:
            out.append(("improvements", "--improvements", str(self.improvements)))
        if self.cpu_seconds is not None:
            out.append(("cpu_seconds", "--cpu-seconds", _number_text(self.cpu_seconds)))
        return out

    def args(self):
        return [text for _, option, value in self.options() for text in (option, value)]

    def name(self):
        parts = []
        if self.iterations is not None:
            parts.append(f"it{self.iterations}")
        if self.improvements is not None:
            parts.append(f"imp{self.improvements}")
        if self.cpu_seconds is not None:
            parts.append(f"cpu{_number_text(self.cpu_seconds)}")
        return "+".join(parts)


@dataclass(frozen=True)
class Run:
    """One uavbatch run: its name is also the stem of its files in runs/."""
    name: str
    input: Input
    solver: Solver
    limits: Limits
    seed: int | None
    repetition: int

    def uavbatch_args(self):
        return (self.input.args() + self.solver.options(self.seed) + self.limits.args())


@dataclass
class Description:
    path: str
    name: str
    inputs: list
    solvers: list
    limits: list
    seeds: list
    repetitions: int
    reference: str | None  # absolute path of the reference table
    pictures: bool
    uavbatch: str | None
    runs: list = field(default_factory=list)

    def options_used(self):
        """The uavbatch options the runs need, to check them against the program's --help."""
        used = set()
        for run in self.runs:
            used.update(a for a in run.uavbatch_args() if a.startswith("--"))
        if self.pictures:
            used.add("--png")
        used.add("--json")
        return sorted(used)


def _number_text(value):
    """The number in plain decimals (uavbatch reads no exponent): 1e-07 is 0.0000001.

    The shortest text that reads back as the same double, so that names stay short.
    """
    if isinstance(value, int) or float(value).is_integer():
        return str(int(value))
    return format(Decimal(repr(float(value))), "f")


class _Reader:
    def __init__(self, path):
        self.path = path

    def fail(self, where, reason):
        place = f" at {where}" if where else ""
        raise DescriptionError(f"{self.path}{place}: {reason}")

    def keys(self, obj, where, allowed, required=()):
        if not isinstance(obj, dict):
            self.fail(where, f"expected an object, got {_json_type(obj)}")
        for key in obj:
            if key not in allowed:
                self.fail(where, f"unknown key '{key}' (allowed: {', '.join(sorted(allowed))})")
        for key in required:
            if key not in obj:
                self.fail(where, f"missing key '{key}'")

    def whole(self, value, where, minimum):
        if isinstance(value, bool) or not isinstance(value, int):
            self.fail(where, f"expected a whole number >= {minimum}, got {json.dumps(value)}")
        if value < minimum:
            self.fail(where, f"expected a whole number >= {minimum}, got {value}")
        return value

    def positive(self, value, where):
        if (isinstance(value, bool) or not isinstance(value, (int, float))
                or not math.isfinite(value) or value <= 0):
            self.fail(where, f"expected a number > 0, got {json.dumps(value)}")
        return value

    def text(self, value, where):
        if not isinstance(value, str) or not value:
            self.fail(where, f"expected a non-empty string, got {json.dumps(value)}")
        return value

    def listed(self, value, where, allow_single=True):
        """A list, or a single value standing for a list of one."""
        if isinstance(value, list):
            if not value:
                self.fail(where, "expected at least one value")
            return [(v, f"{where}[{i}]") for i, v in enumerate(value)]
        if allow_single:
            return [(value, where)]
        self.fail(where, f"expected a list, got {_json_type(value)}")


def _json_type(value):
    if isinstance(value, dict):
        return "an object"
    if isinstance(value, list):
        return "a list"
    if isinstance(value, str):
        return "a string"
    if isinstance(value, bool):
        return "a boolean"
    if value is None:
        return "null"
    return "a number"


def load(path):
    """Reads, checks and expands the description in `path`."""
    r = _Reader(path)
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        raise DescriptionError(f"{path}: cannot read: {e.strerror}") from None
    try:
        doc = json.loads(text, parse_constant=lambda c: r.fail("", f"{c} is not a number"))
    except json.JSONDecodeError as e:
        raise DescriptionError(f"{path}:{e.lineno}:{e.colno}: not JSON: {e.msg}") from None
    base = os.path.dirname(os.path.abspath(path))
    r.keys(doc, "", TOP_KEYS, required=("inputs", "solvers", "limits"))

    name = r.text(doc.get("name", os.path.splitext(os.path.basename(path))[0]), "name")

    inputs = []
    for entry, where in r.listed(doc["inputs"], "inputs", allow_single=False):
        inputs.extend(_read_input(r, entry, where, base))

    solvers = []
    for entry, where in r.listed(doc["solvers"], "solvers", allow_single=False):
        solvers.append(_read_solver(r, entry, where))

    limits = []
    for entry, where in r.listed(doc["limits"], "limits", allow_single=True):
        r.keys(entry, where, LIMIT_KEYS)
        if not entry:
            r.fail(where, "no limit: a run needs at least one of "
                   + ", ".join(sorted(LIMIT_KEYS)) + " to end")
        limits.append(Limits(
            where=where,
            iterations=(r.whole(entry["iterations"], f"{where}.iterations", 0)
                        if "iterations" in entry else None),
            improvements=(r.whole(entry["improvements"], f"{where}.improvements", 0)
                          if "improvements" in entry else None),
            cpu_seconds=(r.positive(entry["cpu_seconds"], f"{where}.cpu_seconds")
                         if "cpu_seconds" in entry else None)))

    seeds = [r.whole(v, w, 0) for v, w in r.listed(doc.get("seeds", [1]), "seeds")]
    if len(set(seeds)) != len(seeds):
        r.fail("seeds", "a seed is listed twice")
    repetitions = r.whole(doc.get("repetitions", 1), "repetitions", 1)
    _check_size(r, inputs, solvers, limits, seeds, repetitions)

    reference = None
    if "reference" in doc:
        reference = os.path.join(base, r.text(doc["reference"], "reference"))
        if not os.path.isfile(reference):
            r.fail("reference", f"no such file: {reference}")

    pictures = doc.get("pictures", True)
    if not isinstance(pictures, bool):
        r.fail("pictures", f"expected true or false, got {json.dumps(pictures)}")
    uavbatch = None
    if "uavbatch" in doc:
        uavbatch = os.path.join(base, r.text(doc["uavbatch"], "uavbatch"))

    d = Description(path=path, name=name, inputs=inputs, solvers=solvers, limits=limits,
                    seeds=seeds, repetitions=repetitions, reference=reference,
                    pictures=pictures, uavbatch=uavbatch)
    d.runs = _expand(r, d)
    return d


def _read_input(r, entry, where, base):
    if not isinstance(entry, dict):
        r.fail(where, f"expected an object, got {_json_type(entry)}")
    if "file" in entry:
        r.keys(entry, where, FILE_KEYS, required=("machines",))
        file = os.path.join(base, r.text(entry["file"], f"{where}.file"))
        if not os.path.isfile(file):
            r.fail(f"{where}.file", f"no such file: {file}")
        if not os.access(file, os.R_OK):
            r.fail(f"{where}.file", f"cannot read {file}")
        label = entry.get("label", os.path.splitext(os.path.basename(file))[0])
        label = _safe_label(r, label, f"{where}.label")
        precision = None
        if "precision" in entry:
            precision = r.whole(entry["precision"], f"{where}.precision", 1)
        return [Input(label=label, kind="file", machines=r.whole(m, w, 1), file=file,
                      precision=precision, where=where)
                for m, w in r.listed(entry["machines"], f"{where}.machines")]
    r.keys(entry, where, GENERATED_KEYS, required=("tasks", "machines"))
    tasks = r.whole(entry["tasks"], f"{where}.tasks", 0)
    label = _safe_label(r, entry.get("label", f"gen{tasks}"), f"{where}.label")
    return [Input(label=label, kind="generated", machines=r.whole(m, w, 1), tasks=tasks,
                  where=where)
            for m, w in r.listed(entry["machines"], f"{where}.machines")]


def _safe_label(r, label, where):
    r.text(label, where)
    if _NAME_UNSAFE.search(label) or label.startswith("."):
        r.fail(where, f"'{label}' may use only letters, digits and . _ = + -")
    return label


def _read_solver(r, entry, where):
    r.keys(entry, where, SOLVER_KEYS)
    solver = entry.get("solver", "search")
    if solver not in SOLVERS:
        r.fail(f"{where}.solver", f"expected one of {', '.join(SOLVERS)}, got {json.dumps(solver)}")
    strategy = entry.get("strategy")
    if strategy is not None and strategy not in STRATEGIES:
        r.fail(f"{where}.strategy",
               f"expected one of {', '.join(STRATEGIES)}, got {json.dumps(strategy)}")
    threads = None
    if "threads" in entry:
        threads = r.whole(entry["threads"], f"{where}.threads", 1)
    seeded = entry.get("seeded", strategy == "strong")
    if not isinstance(seeded, bool):
        r.fail(f"{where}.seeded", f"expected true or false, got {json.dumps(seeded)}")
    args = entry.get("args", [])
    if not isinstance(args, list) or not all(isinstance(a, str) for a in args):
        r.fail(f"{where}.args", "expected a list of strings (extra uavbatch arguments)")
    for a in args:
        if a in ("--json", "--png", "--svg"):
            r.fail(f"{where}.args", f"{a} is set by the sweep itself")
    default_label = solver
    if strategy is not None:
        default_label += f"-{strategy}"
    if threads is not None:
        default_label += f"-t{threads}"
    label = _safe_label(r, entry.get("label", default_label), f"{where}.label")
    return Solver(label=label, solver=solver, strategy=strategy, threads=threads, seeded=seeded,
                  args=tuple(args), where=where)


def _check_size(r, inputs, solvers, limits, seeds, repetitions):
    """Refuses a sweep of more than MAX_RUNS runs before any of them is made; the place named
    is the key that multiplies the count most."""
    per_input = sum(len(seeds) if s.seeded else 1 for s in solvers)
    count = len(inputs) * per_input * len(limits) * repetitions
    if count <= MAX_RUNS:
        return
    factors = [("repetitions", repetitions), ("inputs", len(inputs)), ("limits", len(limits)),
               ("solvers", len(solvers))]
    if any(s.seeded for s in solvers):
        factors.append(("seeds", len(seeds)))
    place = max(factors, key=lambda f: f[1])[0]
    r.fail(place, f"the sweep would have {count} runs; a sweep has at most {MAX_RUNS} runs "
           "(use fewer repetitions, seeds, inputs, solvers or limits, or several sweeps)")


def _check_name_length(r, name, inp, solver, limits):
    """A run's files are named by the run: refuses a name that no file system can hold."""
    size = len((name + LONGEST_SUFFIX).encode("utf-8"))
    if size <= NAME_MAX:
        return
    parts = [(len(inp.name()), inp.where), (len(solver.label), solver.where),
             (len(limits.name()), limits.where)]
    place = max(parts, key=lambda p: p[0])[1]
    r.fail(place, f"the run name '{name[:60]}...' makes file names of {size} bytes "
           f"(runs/NAME{LONGEST_SUFFIX}), and a file name has at most {NAME_MAX} bytes: "
           "shorten the labels or the numbers")


def _expand(r, d):
    labels = {}
    for i, s in enumerate(d.solvers):
        if s.label in labels:
            r.fail(f"solvers[{i}]", f"label '{s.label}' is also that of solvers[{labels[s.label]}]"
                   " (give each a distinct \"label\")")
        labels[s.label] = i
    runs = []
    names = {}
    for inp in d.inputs:
        for solver in d.solvers:
            for limits in d.limits:
                # A solver that takes no seed would only repeat itself once per seed.
                seeds = d.seeds if solver.seeded else [None]
                for seed in seeds:
                    for rep in range(d.repetitions):
                        parts = [inp.name(), solver.label, limits.name()]
                        if seed is not None:
                            parts.append(f"s{seed}")
                        parts.append(f"r{rep}")
                        name = "__".join(parts)
                        _check_name_length(r, name, inp, solver, limits)
                        if name in names:
                            r.fail("inputs", f"two runs would both be named '{name}' "
                                   "(give the inputs distinct \"label\"s)")
                        names[name] = True
                        runs.append(Run(name=name, input=inp, solver=solver, limits=limits,
                                        seed=seed, repetition=rep))
    return runs

