"""Merges the runs of a sweep into one CSV table and draws its plots."""

import csv
import json
import math
import os

from .description import DescriptionError, _number_text

COLUMNS = [
    "run", "input", "kind", "file", "tasks", "machines", "precision",
    "solver", "strategy", "threads", "solver_label", "args", "seed", "repetition",
    "limit_iterations", "limit_improvements", "limit_cpu_seconds",
    "stopped_by", "iterations", "improvements", "longest", "leximin", "proved",
    "lower_bound", "gap_to_bound_pct", "cpu_seconds", "time_to_best",
    "reference", "reference_source", "gap_to_reference_pct",
]
# Columns that depend on processor time: equal command lines bounded by
# iterations give equal values in every other column.
TIMED_COLUMNS = {"cpu_seconds", "time_to_best"}
REFERENCE_COLUMNS = ["input", "machines", "precision", "longest"]


def read_reference(path):
    """The reference table: {(input, machines, precision text): longest}."""
    if path is None:
        return {}
    table = {}
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    if not rows or [c.strip() for c in rows[0]] != REFERENCE_COLUMNS:
        raise DescriptionError(f"{path}:1: expected the header {','.join(REFERENCE_COLUMNS)}")
    for lineno, row in enumerate(rows[1:], start=2):
        if not row or (len(row) == 1 and not row[0].strip()) or row[0].startswith("#"):
            continue
        if len(row) != len(REFERENCE_COLUMNS):
            raise DescriptionError(f"{path}:{lineno}: expected {len(REFERENCE_COLUMNS)} columns, "
                                   f"got {len(row)}")
        name, machines, precision, longest = (c.strip() for c in row)
        try:
            m = int(machines)
            value = float(longest)
            p = _number_text(float(precision)) if precision else ""
        except ValueError:
            raise DescriptionError(f"{path}:{lineno}: machines, precision and longest must be "
                                   "numbers") from None
        if m < 1 or not math.isfinite(value) or value <= 0:
            raise DescriptionError(f"{path}:{lineno}: machines >= 1 and longest > 0 expected")
        table[(name, m, p)] = value
    return table


class DamagedResult(Exception):
    """A run's result file that cannot be taken as its result; the message says why."""


def _refuse_constant(name):
    raise ValueError(f"{name} is not a number")


def _is_number(value):
    return (isinstance(value, (int, float)) and not isinstance(value, bool)
            and math.isfinite(value))


# What the table and the plots read from the records, and whether it must be there.
_IMPROVEMENT_NUMBERS = {"time": True, "longest": True}
_SUMMARY_NUMBERS = {"longest": False, "tasks": False, "iterations": False,
                    "improvements": False, "cpu_seconds": False, "lower_bound": False,
                    "gap_percent": False}


def _check_record(record, lineno):
    kind = record.get("type")
    numbers = {"improvement": _IMPROVEMENT_NUMBERS, "summary": _SUMMARY_NUMBERS}.get(kind, {})
    for key, required in numbers.items():
        value = record.get(key)
        if value is None and not required:
            continue
        if not _is_number(value):
            raise DamagedResult(f"line {lineno}: {kind}: '{key}' is not a number")
    if kind == "summary":
        durations = record.get("durations")
        if durations is not None and not (isinstance(durations, list)
                                          and all(_is_number(v) for v in durations)):
            raise DamagedResult(f"line {lineno}: summary: 'durations' is not a list of numbers")
        if not isinstance(record.get("stopped_by", ""), (str, type(None))):
            raise DamagedResult(f"line {lineno}: summary: 'stopped_by' is not a text")


def read_run(path):
    """(improvements, summary) of a run's JSON Lines.

    Raises DamagedResult for a file that is cut, holds a line that is not a JSON
    object, has no summary, lacks what the table reads or cannot be read: such a run
    has no result. A missing file raises FileNotFoundError.
    """
    improvements, summary = [], None
    try:
        f = open(path, "rb")
    except FileNotFoundError:
        raise
    except OSError as e:
        raise DamagedResult(f"cannot read it: {e.strerror}") from None
    with f:
        for lineno, raw in enumerate(f, start=1):
            try:
                line = raw.decode("utf-8")
            except UnicodeDecodeError:
                raise DamagedResult(f"line {lineno}: not UTF-8") from None
            if not line.strip():
                continue
            try:
                record = json.loads(line, parse_constant=_refuse_constant)
            except ValueError as e:
                what = e.msg if isinstance(e, json.JSONDecodeError) else str(e)
                cut = "" if line.endswith("\n") else ", the file is cut"
                raise DamagedResult(f"line {lineno}: not JSON ({what}{cut})") from None
            if not isinstance(record, dict):
                raise DamagedResult(f"line {lineno}: not a JSON object")
            _check_record(record, lineno)
            if record.get("type") == "improvement":
                improvements.append(record)
            elif record.get("type") == "summary":
                summary = record
    if summary is None:
        raise DamagedResult("no summary line (the run did not end)")
    return improvements, summary


def _text(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "yes" if value else "no"
    if isinstance(value, float):
        return f"{value:.6g}"
    return str(value)


def _proved(summary):
    for key in ("proved", "optimal"):
        if key in summary:
            return bool(summary[key])
    return None


def collect(d, out_dir):
    """Rows (dicts of column -> value) of every finished run, the names of the runs with no
    result, and {name: reason} of those whose result file is damaged."""
    rows, missing, curves, damaged = [], [], {}, {}
    for run in d.runs:
        path = os.path.join(out_dir, "runs", run.name + ".json")
        try:
            improvements, s = read_run(path)
        except FileNotFoundError:
            missing.append(run.name)
            continue
        except DamagedResult as e:
            missing.append(run.name)
            damaged[run.name] = str(e)
            continue
        durations = s.get("durations") or []
        inp, sol, lim = run.input, run.solver, run.limits
        rows.append({
            "run": run.name, "input": inp.label, "kind": inp.kind,
            "file": inp.file or "", "tasks": s.get("tasks", inp.tasks),
            "machines": inp.machines,
            "precision": "" if inp.precision is None else _number_text(inp.precision),
            "solver": sol.solver, "strategy": sol.strategy or "", "threads": sol.threads,
            "solver_label": sol.label, "args": " ".join(sol.args), "seed": run.seed,
            "repetition": run.repetition,
            "limit_iterations": lim.iterations, "limit_improvements": lim.improvements,
            "limit_cpu_seconds": lim.cpu_seconds,
            "stopped_by": s.get("stopped_by"), "iterations": s.get("iterations"),
            "improvements": s.get("improvements"), "longest": s.get("longest"),
            "leximin": " ".join(str(v) for v in sorted(durations, reverse=True)),
            "proved": _proved(s), "lower_bound": s.get("lower_bound"),
            "gap_to_bound_pct": s.get("gap_percent"),
            "cpu_seconds": s.get("cpu_seconds"),
            "time_to_best": improvements[-1]["time"] if improvements else None,
        })
        curves[run.name] = [(r["time"], r["longest"]) for r in improvements]
    return rows, missing, curves, damaged


def add_references(rows, reference):
    """Fills reference, reference_source and gap_to_reference_pct.

    The reference of an instance is its value in the reference table, else a
    value proved optimal by one of the runs, else the best longest route of the
    sweep (so that the gap plot still compares the solvers).
    """
    best, proved = {}, {}
    for row in rows:
        key = instance_key(row)
        if row["longest"] is None:
            continue
        best[key] = min(best.get(key, math.inf), row["longest"])
        if row["proved"]:
            proved[key] = min(proved.get(key, math.inf), row["longest"])
    for row in rows:
        key = instance_key(row)
        if key in reference:
            ref, source = reference[key], "table"
        elif key in proved:
            ref, source = proved[key], "proved"
        elif key in best:
            ref, source = best[key], "sweep best"
        else:
            ref, source = None, ""
        row["reference"], row["reference_source"] = ref, source
        row["gap_to_reference_pct"] = (100.0 * (row["longest"] - ref) / ref
                                       if ref and row["longest"] is not None else None)


def instance_key(row):
    return (row["input"], int(row["machines"]), row["precision"])


def instance_title(key):
    name, machines, precision = key
    text = f"{name}, M = {machines}"
    if precision:
        text += f", precision {precision}"
    return text


def temporary_name(path):
    """A name beside path for this process only: a merge may write while a sweep does."""
    return f"{path}.{os.getpid()}.tmp"


def write_csv(rows, path):
    tmp = temporary_name(path)
    with open(tmp, "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f)
        w.writerow(COLUMNS)
        for row in rows:
            w.writerow([_text(row[c]) for c in COLUMNS])
    os.replace(tmp, path)


def _pyplot():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


def _save(fig, path):
    tmp = temporary_name(path) + ".png"
    fig.savefig(tmp, dpi=100)
    os.replace(tmp, path)


def plot_convergence(rows, curves, plots_dir):
    """One picture per instance: best longest route against processor time, a colour per solver."""
    plt = _pyplot()
    paths = {}
    solvers = sorted({r["solver_label"] for r in rows})
    colours = {s: plt.get_cmap("tab10")(i % 10) for i, s in enumerate(solvers)}
    for key in sorted({instance_key(r) for r in rows}):
        runs = [r for r in rows if instance_key(r) == key and curves.get(r["run"])]
        if not runs:
            continue
        fig, ax = plt.subplots(figsize=(7, 4.2))
        labelled = set()
        for r in runs:
            points = curves[r["run"]]
            end = max(r["cpu_seconds"] or 0.0, points[-1][0])
            xs = [max(t, 1e-4) for t, _ in points] + [max(end, 1e-4)]
            ys = [v for _, v in points] + [points[-1][1]]
            label = r["solver_label"] if r["solver_label"] not in labelled else None
            labelled.add(r["solver_label"])
            ax.step(xs, ys, where="post", color=colours[r["solver_label"]], alpha=0.8,
                    linewidth=1.4, label=label)
        ref = runs[0]["reference"]
        if ref is not None:
            ax.axhline(ref, color="black", linestyle="--", linewidth=1,
                       label=f"reference ({runs[0]['reference_source']}) {ref:g}")
        ax.set_xscale("log")
        ax.set_xlabel("processor time (s, log scale)")
        ax.set_ylabel("best longest route")
        ax.set_title(f"{instance_title(key)}: best longest route over time")
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=8)
        fig.tight_layout()
        name = "convergence-" + "-".join(str(k) for k in key if k != "") + ".png"
        path = os.path.join(plots_dir, name)
        _save(fig, path)
        plt.close(fig)
        paths[key] = path
    return paths


def plot_gaps(rows, plots_dir):
    """Gap of each solver's best longest route to the reference, per instance (bars: mean;
    whiskers: best and worst run)."""
    plt = _pyplot()
    keys = sorted({instance_key(r) for r in rows})
    solvers = sorted({r["solver_label"] for r in rows})
    if not keys:
        return None
    fig, ax = plt.subplots(figsize=(max(6.0, 1.1 * len(keys) * max(1, len(solvers)) ** 0.5 + 2),
                                    4.5))
    width = 0.8 / max(1, len(solvers))
    for j, solver in enumerate(solvers):
        xs, means, lows, highs = [], [], [], []
        for i, key in enumerate(keys):
            gaps = [r["gap_to_reference_pct"] for r in rows if instance_key(r) == key
                    and r["solver_label"] == solver and r["gap_to_reference_pct"] is not None]
            if not gaps:
                continue
            mean = sum(gaps) / len(gaps)
            xs.append(i - 0.4 + width * (j + 0.5))
            means.append(mean)
            lows.append(mean - min(gaps))
            highs.append(max(gaps) - mean)
        ax.bar(xs, means, width=width, yerr=[lows, highs], capsize=3, label=solver,
               color=plt.get_cmap("tab10")(j % 10))
    sources = sorted({r["reference_source"] for r in rows if r["reference_source"]})
    ax.axhline(0, color="black", linewidth=0.8)
    ax.set_xticks(range(len(keys)))
    ax.set_xticklabels([instance_title(k).replace(", ", "\n", 1) for k in keys], fontsize=8)
    ax.set_ylabel("gap to reference (%)")
    ax.set_title("Best longest route above the reference (" + ", ".join(sources) + ")")
    ax.grid(True, axis="y", alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    path = os.path.join(plots_dir, "gap.png")
    _save(fig, path)
    plt.close(fig)
    return path


def merge(d, out_dir):
    """Writes results.csv and plots/ in out_dir; returns (rows, missing, plot paths, damaged)."""
    rows, missing, curves, damaged = collect(d, out_dir)
    add_references(rows, read_reference(d.reference))
    write_csv(rows, os.path.join(out_dir, "results.csv"))
    plots_dir = os.path.join(out_dir, "plots")
    os.makedirs(plots_dir, exist_ok=True)
    convergence = plot_convergence(rows, curves, plots_dir)
    gap = plot_gaps(rows, plots_dir)
    return rows, missing, {"convergence": convergence, "gap": gap}, damaged
