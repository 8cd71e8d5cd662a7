#!/usr/bin/env python3
"""Draws how each call's cost grows with the file: time per call against
file size, log-log, for PELKO, its limits and its peers, from the sweep's
results; prints the same figures as a table.

  chart.py DATA_DIR GBENCH_JSON CONFIGPARSER_JSON OUT_PNG
"""
import os
import statistics
import sys

import matplotlib

matplotlib.use("Agg")  # no display: a file only
import matplotlib.pyplot as plt  # noqa: E402

import results  # noqa: E402
from results import fmt_time, print_table  # noqa: E402


# (panel, label, series key, style).  A series key is (task, who, side):
# side "ours" or "other" of a pair, or None for a benchmark of its own.
SERIES = [
    ("reads", "PELKO INIGETSTR, repeated", ("getstr", "vs-stat", "ours"), "C0-o"),
    ("reads", "PELKO INIGETSECTIONCOUNT, repeated", ("sectioncount", "vs-stat", "ours"), "C1-o"),
    ("reads", "PELKO INIGETENTRIES (20 names), repeated", ("entries", "vs-floor", "ours"), "C2-o"),
    ("reads", "PELKO INIGETSTR, first after a change", ("getstr-changed", "vs-read-lines", "ours"), "C3-o"),
    ("reads", "PELKO pelko_sections (C), repeated", ("sections-c", "vs-floor", "ours"), "C7-o"),
    ("reads", "floor: stat()+one block of section names", ("sections-c", "vs-floor", "other"), "C7:"),
    ("reads", "limit: stat()", ("getstr", "vs-stat", "other"), "k--"),
    ("reads", "limit: open+read+line scan", ("getstr-changed", "vs-read-lines", "other"), "k-."),
    ("reads", "limit: open+read+header jump", ("getstr-changed", "vs-header-jump", "other"), "k:"),
    ("reads", "inih, parse per call", ("getstr", "inih", None), "C4:s"),
    ("reads", "SimpleIni, load per call", ("getstr", "simpleini", None), "C5:s"),
    ("reads", "configparser, parse per call", ("getstr", "configparser", None), "C6:s"),
    ("reads", "inih, parsed object kept", ("getstr", "inih-kept", None), "C4:^"),
    ("reads", "SimpleIni, object kept", ("getstr", "simpleini-kept", None), "C5:^"),
    ("reads", "configparser, object kept", ("getstr", "configparser-kept", None), "C6:^"),
    ("writes", "PELKO INISETSTR", ("setstr", "vs-write-rename", "ours"), "C0-o"),
    ("writes", "limit: copy+fsync+rename", ("setstr", "vs-write-rename", "other"), "k--"),
    ("writes", "SimpleIni, load+set+save", ("setstr", "simpleini", None), "C5:s"),
]


def load(gbench, configparser):
    """times[(task, who, side)][file] = ns per call (median of repetitions);
    side is "ours" or "other" for a pair, None for a benchmark of its own."""
    pairs, plain = results.load([gbench], configparser)
    times = {}
    for (task, other, f), values in pairs.items():
        for side in ("ours", "other"):
            times.setdefault((task, "vs-" + other, side), {})[f] = statistics.median(values[side])
    for (task, who, f), values in plain.items():
        times.setdefault((task, who, None), {})[f] = statistics.median(values)
    return times


def fmt_size(size):
    for unit, scale in (("MB", 1e6), ("KB", 1e3)):
        if size >= scale:
            return "%.3g %s" % (size / scale, unit)
    return "%d B" % size


def main():
    data, gbench, configparser, out = sys.argv[1:5]
    times = load(gbench, configparser)
    files = sorted({f for by_file in times.values() for f in by_file},
                   key=lambda f: os.path.getsize(os.path.join(data, f + ".ini")))
    size = {f: os.path.getsize(os.path.join(data, f + ".ini")) for f in files}

    fig, axes = plt.subplots(1, 2, figsize=(15, 7), gridspec_kw={"width_ratios": [3, 2]})
    for ax, panel in zip(axes, ("reads", "writes")):
        for p, label, key, style in SERIES:
            if p != panel or key not in times:
                continue
            xs = [size[f] for f in files if f in times[key]]
            ys = [times[key][f] * 1e-9 for f in files if f in times[key]]
            ax.loglog(xs, ys, style, label=label, markersize=4)
        ax.set_xlabel("file size (bytes)")
        ax.set_ylabel("time per call (seconds)")
        ax.set_title("reads" if panel == "reads" else "writes")
        ax.grid(True, which="major", alpha=0.4)
        ax.legend(fontsize=8)
    fig.suptitle("Time per call against file size (sections of 20 entries; log-log)")
    fig.tight_layout()
    fig.savefig(out, dpi=90)

    header = ["series"] + [fmt_size(size[f]) for f in files]
    rows = [[label] + [fmt_time(times[key][f]) if f in times.get(key, {}) else "n/a" for f in files]
            for _, label, key, _ in SERIES if key in times]
    print_table(header, rows)
    print()
    print("chart written to %s" % out)
    # The first read after a change against its limit at every size, and
    # the C API's section list against its floor on the largest file.
    pairs, _ = results.load([gbench], configparser)
    ratios = lambda task, other: {f: statistics.median(v["ratio"]) for (t, o, f), v in pairs.items()
                                  if t == task and o == other}
    for name, (task, other), pick, goal in (
            ("sweep-INIGETSTR-after-change/read+header-jump(every size)", ("getstr-changed", "header-jump"), max, 1.5),
            ("sweep-pelko_sections(largest)/floor", ("sections-c", "floor"), None, 2.0)):
        by_file = ratios(task, other)
        if not by_file:
            continue
        measured = pick(by_file.values()) if pick else by_file[max(by_file, key=lambda f: size[f])]
        print("target %s: measured %.2f, goal %.2f, %s" % (name, measured, goal, "met" if measured <= goal else "missed"))


if __name__ == "__main__":
    main()
