#!/usr/bin/env python3
"""Prints one table per benchmark program from Google Benchmark JSON files.

    bench/report.py RESULT.json...

A program whose context names "corvane_peers" (comma-separated) gets a comparison table:
its benchmark names end in the implementation (feed/ascii/80x24/libvterm), each row is the
rest of the name, and every implementation's MB/s is followed by its ratio to each peer.
Any other program gets a plain table: name, time, MB/s, items/s and its own counters.
With repetitions, the median aggregate stands for the run.
"""

import json
import os
import re
import sys

STANDARD_KEYS = {
    "name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
    "real_time", "cpu_time", "time_unit", "family_index", "per_family_instance_index",
    "aggregate_name", "aggregate_unit", "label", "error_occurred", "error_message",
    "bytes_per_second", "items_per_second",
}
# Segments Google Benchmark appends to a name for its own settings.
SETTING_SEGMENT = re.compile(r"^(iterations|repeats|min_time|min_warmup_time|threads|process_time|real_time|manual_time)(:.*)?$")


def clean_name(run):
    name = run.get("run_name") or run["name"]
    parts = name.split("/")
    while len(parts) > 1 and SETTING_SEGMENT.match(parts[-1]):
        parts.pop()
    return "/".join(parts)


def representative_runs(runs):
    """The runs to show: median aggregates when there were repetitions, else each run."""
    aggregates = [r for r in runs if r.get("run_type") == "aggregate"]
    if not aggregates:
        return runs
    for kind in ("median", "mean"):
        chosen = [r for r in aggregates if r.get("aggregate_name") == kind]
        if chosen:
            return chosen
    return aggregates


def fmt(value, digits=1):
    if value is None:
        return "-"
    if abs(value) >= 1e4:
        return f"{value:,.0f}"
    return f"{value:.{digits}f}"


def mb(run):
    rate = run.get("bytes_per_second")
    return None if rate is None else rate / 1e6


def table(header, rows):
    widths = [max(len(str(c)) for c in col) for col in zip(header, *rows)]
    lines = ["  ".join(h.ljust(w) if i == 0 else h.rjust(w) for i, (h, w) in enumerate(zip(header, widths)))]
    lines.append("  ".join("-" * w for w in widths))
    for row in rows:
        lines.append("  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w)
                               for i, (c, w) in enumerate(zip(row, widths))))
    return "\n".join(lines)


def comparison(runs, peers):
    implementations, groups, figures = [], [], {}
    for run in runs:
        group, _, impl = clean_name(run).rpartition("/")
        if impl not in implementations:
            implementations.append(impl)
        if group not in groups:
            groups.append(group)
        figures[(group, impl)] = None if run.get("error_occurred") else mb(run)
    peers = [p for p in peers if p in implementations]
    # A first segment common to every row (the family, "feed") becomes the column title.
    title = "benchmark"
    firsts = {g.split("/", 1)[0] for g in groups}
    if len(firsts) == 1 and all("/" in g for g in groups):
        title = firsts.pop()
        groups = [g.split("/", 1)[1] for g in groups]
        figures = {(g.split("/", 1)[1], i): v for (g, i), v in figures.items()}
    header = [title]
    for impl in implementations:
        header.append(f"{impl} MB/s")
        header += [f"vs {p}" for p in peers if p != impl]
    rows = []
    for group in groups:
        row = [group]
        for impl in implementations:
            value = figures.get((group, impl))
            row.append(fmt(value))
            for p in peers:
                if p == impl:
                    continue
                base = figures.get((group, p))
                row.append(f"{value / base:.2f}x" if value is not None and base else "-")
        rows.append(row)
    note = "MB/s = 10^6 bytes fed per CPU second (the console's M/s are MiB/s); vs P = MB/s over P's MB/s"
    return table(header, rows) + "\n" + note


def plain(runs):
    extra = []
    for run in runs:
        for key, value in run.items():
            if key not in STANDARD_KEYS and isinstance(value, (int, float)) and key not in extra:
                extra.append(key)
    has_mb = any("bytes_per_second" in r for r in runs)
    has_items = any("items_per_second" in r for r in runs)
    has_label = any(r.get("label") for r in runs)
    header = ["benchmark", "time"] + (["MB/s"] if has_mb else []) + (["items/s"] if has_items else []) + extra
    header += ["label"] if has_label else []
    rows = []
    for run in runs:
        if run.get("error_occurred"):
            rows.append([clean_name(run), "error: " + run.get("error_message", "")] + [""] * (len(header) - 2))
            continue
        row = [clean_name(run), f"{fmt(run.get('real_time'), 3)} {run.get('time_unit', 'ns')}"]
        if has_mb:
            row.append(fmt(mb(run)))
        if has_items:
            row.append(fmt(run.get("items_per_second")))
        row += [fmt(run.get(k), 3) if isinstance(run.get(k), (int, float)) else "-" for k in extra]
        if has_label:
            row.append(run.get("label", ""))
        rows.append(row)
    return table(header, rows)


def report(path):
    with open(path) as f:
        data = json.load(f)
    context = data.get("context", {})
    title = os.path.basename(context.get("executable") or os.path.splitext(os.path.basename(path))[0])
    runs = representative_runs(data.get("benchmarks", []))
    if not runs:
        return f"== {title}: no results"
    peers = [p for p in context.get("corvane_peers", "").split(",") if p]
    body = comparison(runs, peers) if peers else plain(runs)
    return f"== {title}\n{body}"


def main(paths):
    status = 0
    for path in paths:
        try:
            print(report(path))
        except (OSError, ValueError, KeyError) as e:
            print(f"== {path}: unreadable results ({e})")
            status = 1
        print()
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
