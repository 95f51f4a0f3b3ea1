"""The HTML page of a sweep: one self-contained file (pictures as data URIs)."""

import base64
import html
import os

from .merge import COLUMNS, _text, instance_key, instance_title, temporary_name

# Columns shown on the page; results.csv has them all.
PAGE_COLUMNS = ["input", "machines", "precision", "solver_label", "seed", "repetition",
                "limit_iterations", "limit_cpu_seconds", "stopped_by", "longest", "leximin",
                "proved", "lower_bound", "gap_to_bound_pct", "cpu_seconds", "time_to_best", "reference",
                "gap_to_reference_pct"]

STYLE = """
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; font-size: 12px; }
th, td { border: 1px solid #bbb; padding: 2px 6px; text-align: right; white-space: nowrap; }
th { background: #eee; position: sticky; top: 0; }
td.t { text-align: left; }
.scroll { max-height: 30em; overflow: auto; border: 1px solid #ddd; }
.inst { display: flex; flex-wrap: wrap; gap: 1em; align-items: flex-start; margin-bottom: 1em; }
figure { margin: 0; }
img.convergence { width: 560px; max-width: 100%; }
img.planning { width: 420px; max-width: 100%; }
figcaption { font-size: 12px; color: #555; }
"""


def _data_uri(path):
    with open(path, "rb") as f:
        return "data:image/png;base64," + base64.b64encode(f.read()).decode("ascii")


def _best_run(rows):
    """The run with the best leximin vector (then the earliest), among rows with a result."""
    def order(row):
        vector = [int(v) for v in row["leximin"].split()] if row["leximin"] else [float("inf")]
        return (vector, row["time_to_best"] if row["time_to_best"] is not None else 0.0)
    done = [r for r in rows if r["longest"] is not None]
    return min(done, key=order) if done else None


def write_page(d, out_dir, rows, missing, plots):
    e = html.escape
    parts = ["<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
             '<link rel="icon" href="data:,">',
             f"<title>Sweep {e(d.name)}</title><style>{STYLE}</style></head><body>",
             f"<h1>Sweep {e(d.name)}</h1>",
             f"<p>{len(rows)} of {len(d.runs)} runs finished"
             + (f"; missing: {e(', '.join(missing))}" if missing else "")
             + ". The full table is <code>results.csv</code> beside this page.</p>"]
    if plots.get("gap"):
        parts.append("<h2>Gap to the reference</h2>")
        parts.append(f'<img id="gap" src="{_data_uri(plots["gap"])}" '
                     'alt="gap of each solver to the reference per instance">')
    parts.append("<h2>Runs</h2><div class=\"scroll\"><table id=\"runs\"><thead><tr>")
    parts.extend(f"<th>{e(c)}</th>" for c in PAGE_COLUMNS)
    parts.append("</tr></thead><tbody>")
    for row in rows:
        parts.append("<tr>")
        for c in PAGE_COLUMNS:
            value = row[c]
            if c in ("gap_to_reference_pct", "gap_to_bound_pct") and value is not None:
                text = f"{value:.2f}"
            else:
                text = _text(value)
            cls = ' class="t"' if c in ("input", "solver_label", "stopped_by", "leximin") else ""
            parts.append(f"<td{cls}>{e(text)}</td>")
        parts.append("</tr>")
    parts.append("</tbody></table></div>")

    parts.append("<h2>Instances</h2>")
    for key in sorted({instance_key(r) for r in rows}):
        mine = [r for r in rows if instance_key(r) == key]
        best = _best_run(mine)
        parts.append(f"<h3>{e(instance_title(key))}</h3><div class=\"inst\">")
        conv = plots["convergence"].get(key)
        if conv:
            parts.append(f'<figure><img class="convergence" src="{_data_uri(conv)}" '
                         f'alt="convergence on {e(instance_title(key))}">'
                         "<figcaption>Best longest route against processor time, one line per "
                         "run.</figcaption></figure>")
        picture = os.path.join(out_dir, "runs", best["run"] + ".png") if best else None
        if picture and os.path.exists(picture):
            parts.append(f'<figure><img class="planning" src="{_data_uri(picture)}" '
                         f'alt="best planning of {e(instance_title(key))}">'
                         f"<figcaption>Best planning: {e(best['solver_label'])}, run "
                         f"{e(best['run'])}, longest {e(_text(best['longest']))}, leximin "
                         f"{e(best['leximin'])}.</figcaption></figure>")
        parts.append("</div>")
    parts.append("</body></html>\n")
    path = os.path.join(out_dir, "report.html")
    tmp = temporary_name(path)
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("\n".join(parts))
    os.replace(tmp, path)
    return path


__all__ = ["write_page", "COLUMNS"]
