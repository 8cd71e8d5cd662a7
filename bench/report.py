#!/usr/bin/env python3
"""Merges the benchmark results into one table that ends with one line per
goal: target NAME: measured RATIO (spread LOW-HIGH), goal GOAL, met (or
missed).

Arguments: the Google Benchmark JSON files (any number), then
--configparser JSON, --memory JSON (the 10 MB file read whole) and
--dense JSON (a file of nothing but empty headers).

A pair TASK/vs-OTHER/FILE times PELKO's call and the other side (a limit
of the machine, or a peer) in alternating blocks; each repetition gives a
ratio, and the table shows the median ratio with the lowest and highest of
the repetitions beside it."""
import argparse
import json
import os
import statistics

import results
from results import fmt_time, print_table

FILES = ["small", "mid", "big"]
FILE_LABEL = {"small": "10x10", "mid": "1000x20 (0.5 MB)", "big": "20000x20 (10 MB)",
              "bigsection": "20000x20 + 1000 (10 MB)", "huge": "200000x20 (105 MB)"}
# The file of about 100 MB, for the first read after a change and the
# section list only.
HUGE = "huge"
# The file whose last section has 1,000 entries, for the section-wide writes.
WIDE = ["clearsection", "renamesection"]
# task: (what a user calls, the other side of its pair)
TASKS = {
    "getstr": ("INIGETSTR, repeated", "stat"),
    "getint": ("INIGETINT, repeated", "stat"),
    "entrycount": ("INIGETENTRYCOUNT, repeated", "stat"),
    "sectioncount": ("INIGETSECTIONCOUNT, repeated", "stat"),
    "entries": ("INIGETENTRIES, repeated", "floor"),
    "sections": ("INIGETSECTIONS, repeated", "floor"),
    "getstr-changed": ("INIGETSTR, first after a change", "read-lines"),
    "setstr": ("INISETSTR", "write-rename"),
    "clearsection": ("INICLEARSECTION", "write-rename"),
    "renamesection": ("INIRENAMESECTION", "write-rename"),
    "setstr-crowded": ("INISETSTR, 20,000 files beside it", "alone"),
    "entries-cpp": ("pelko::file::entries (C++)", "c-call"),
    "sections-c": ("pelko_sections (C), repeated", "floor"),
    "getstr-python": ("pelko_file_get, python, repeated", "profile"),
    "getstr-git": ("pelko_file_get, git, repeated", "profile"),
    "getstr-changed-python": ("pelko_file_get, python, first after a change", "profile-changed"),
    "getstr-changed-git": ("pelko_file_get, git, first after a change", "profile-changed"),
    "setstr-python": ("pelko_file_set, python", "write-rename"),
    "setstr-git": ("pelko_file_set, git", "write-rename"),
    "getstr-systemd": ("pelko_file_get, systemd, repeated", "profile"),
    "getstr-changed-systemd": ("pelko_file_get, systemd, first after a change", "profile-changed"),
    "setstr-systemd": ("pelko_file_set, systemd", "write-rename"),
    "getstr-desktop": ("pelko_file_get, desktop, repeated", "profile"),
    "getstr-changed-desktop": ("pelko_file_get, desktop, first after a change", "profile-changed"),
    "setstr-desktop": ("pelko_file_set, desktop", "write-rename"),
    "getstr-mysql": ("pelko_file_get, mysql, repeated", "profile"),
    "getstr-changed-mysql": ("pelko_file_get, mysql, first after a change", "profile-changed"),
    "setstr-mysql": ("pelko_file_set, mysql", "write-rename"),
    "getstr-php": ("pelko_file_get, php, repeated", "profile"),
    "getstr-changed-php": ("pelko_file_get, php, first after a change", "profile-changed"),
    "setstr-php": ("pelko_file_set, php", "write-rename"),
    "renamesection-python": ("pelko_file_rename_section, python", "write-rename"),
    "renamesection-git": ("pelko_file_rename_section, git", "write-rename"),
    "renamesection-systemd": ("pelko_file_rename_section, systemd", "write-rename"),
    "renamesection-desktop": ("pelko_file_rename_section, desktop", "write-rename"),
    "renamesection-mysql": ("pelko_file_rename_section, mysql", "write-rename"),
    "renamesection-php": ("pelko_file_rename_section, php", "write-rename"),
    "deletesection-python": ("pelko_file_delete_section, python", "write-rename"),
    "deletesection-git": ("pelko_file_delete_section, git", "write-rename"),
    "deletesection-systemd": ("pelko_file_delete_section, systemd", "write-rename"),
    "deletesection-desktop": ("pelko_file_delete_section, desktop", "write-rename"),
    "deletesection-mysql": ("pelko_file_delete_section, mysql", "write-rename"),
    "deletesection-php": ("pelko_file_delete_section, php", "write-rename"),
    "clearsection-python": ("pelko_file_clear_section, python", "write-rename"),
    "clearsection-git": ("pelko_file_clear_section, git", "write-rename"),
    "clearsection-systemd": ("pelko_file_clear_section, systemd", "write-rename"),
    "clearsection-desktop": ("pelko_file_clear_section, desktop", "write-rename"),
    "clearsection-mysql": ("pelko_file_clear_section, mysql", "write-rename"),
    "clearsection-php": ("pelko_file_clear_section, php", "write-rename"),
}
DIALECT_READS = ["getstr-python", "getstr-git", "getstr-systemd", "getstr-desktop", "getstr-mysql", "getstr-php"]
DIALECT_READS_CHANGED = ["getstr-changed-python", "getstr-changed-git", "getstr-changed-systemd",
                         "getstr-changed-desktop", "getstr-changed-mysql", "getstr-changed-php"]
DIALECT_EDITS = ["setstr-python", "setstr-git", "setstr-systemd", "setstr-desktop", "setstr-mysql", "setstr-php"]
# A section renamed, deleted or cleared (its 10 or 20 entries) in each
# dialect.
DIALECT_SECTION_EDITS = [op + "-" + d for op in ("renamesection", "deletesection", "clearsection")
                         for d in ("python", "git", "systemd", "desktop", "mysql", "php")]
# Tasks timed on some of the files only: no row for the others.
SOME_FILES = ["setstr-crowded"]
OTHER_LABEL = {
    "stat": "stat()",
    "floor": "stat()+store names",
    "read-lines": "open+read+line scan",
    "header-jump": "open+read+header jump",
    "write-rename": "copy+fsync+rename",
    "inih-kept": "inih, parsed object kept",
    "alone": "alone in its directory",
    "c-call": "pelko_entries (C)",
    "profile": "the same in profile",
    "profile-changed": "the same in profile",
}
PER_CALL = ["inih", "simpleini", "configparser"]
KEPT = ["inih-kept", "simpleini-kept", "configparser-kept"]


class Pair:
    """The repetitions of one pair: PELKO's time, the other side's, ratio."""

    def __init__(self, values):
        self.ours, self.other, self.ratios = values["ours"], values["other"], values["ratio"]

    def median_ours(self):
        return statistics.median(self.ours)

    def median_other(self):
        return statistics.median(self.other)

    def ratio(self):
        return statistics.median(self.ratios)

    def spread(self):
        return min(self.ratios), max(self.ratios)


def fmt_ratio(pair):
    if pair is None:
        return "n/a"
    low, high = pair.spread()
    return "%.2f (%.2f-%.2f)" % (pair.ratio(), low, high)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("gbench", nargs="+")
    ap.add_argument("--configparser", required=True)
    ap.add_argument("--memory", required=True)
    ap.add_argument("--dense", required=True)
    ap.add_argument("--tool", help="hyperfine's results of the whole-process runs (bench/run)")
    ap.add_argument("--data", help="the directory of the benchmark files, for their sizes")
    args = ap.parse_args()
    pair_values, plain = results.load(args.gbench, args.configparser)
    pairs = {k: Pair(v) for k, v in pair_values.items()}
    times = {"/".join(k): statistics.median(v) for k, v in plain.items()}
    memory = json.load(open(args.memory))
    dense = json.load(open(args.dense))
    get = lambda task, who, f: times.get("%s/%s/%s" % (task, who, f))

    to_peer = {}  # (task, file) -> PELKO's time over the best per-call peer's
    header = ["call", "file", "PELKO", "limit", "x limit (spread)", "best peer per call", "x peer",
              "inih", "SimpleIni", "configparser", "kept: inih", "kept: SimpleIni", "kept: configparser"]
    rows = []
    for task, (label, other) in TASKS.items():
        peer_task = "getstr" if task in ("getstr-changed", "getint") else task  # peers parse for every call anyway
        for f in FILES + (["bigsection"] if task in WIDE else []):
            pair = pairs.get((task, other, f))
            if pair is None and task in SOME_FILES:
                continue
            ours = pair.median_ours() if pair else None
            peers = {p: get(peer_task, p, f) for p in PER_CALL}
            kept = {p: get(peer_task, p, f) for p in KEPT}
            if task == "getstr-changed":  # a kept object must be parsed again after a change
                kept = {p + "-kept": v for p, v in peers.items()}
            best = min(((v, p) for p, v in peers.items() if v is not None), default=(None, None))
            to_peer[(task, f)] = ours / best[0] if ours and best[0] else None
            rows.append([label, FILE_LABEL[f], fmt_time(ours),
                         "%s %s" % (OTHER_LABEL[other], fmt_time(pair.median_other() if pair else None)),
                         fmt_ratio(pair),
                         "%s %s" % (best[1], fmt_time(best[0])) if best[1] else "n/a",
                         "%.3f" % to_peer[(task, f)] if to_peer[(task, f)] else "n/a"]
                        + [fmt_time(peers[p]) for p in PER_CALL] + [fmt_time(kept.get(p)) for p in KEPT])
    print_table(header, rows)
    print()
    print("PELKO's call and its limit are timed in alternating blocks of calls; 'x limit' is the median")
    print("of the repetitions' ratios, with the lowest and highest in brackets.  Peers are timed on their")
    print("own (medians); n/a: the peer cannot do the task (inih does not write).  'kept' peers hold a")
    print("parsed object between calls and never look at the file, so they cannot see another program's")
    print("change.  The floor of a list call is one stat() and the names stored into the caller's array")
    print("through the default host run time.")
    print()
    kept_rows = []
    for f in FILES:
        pair = pairs.get(("getstr", "inih-kept", f))
        if pair:
            kept_rows.append(["INIGETSTR, repeated", FILE_LABEL[f], fmt_time(pair.median_ours()),
                              fmt_time(pair.median_other()), fmt_ratio(pair)])
    print_table(["call", "file", "PELKO", "inih, parsed object kept", "x inih kept (spread)"], kept_rows)
    print()
    size = memory["file_bytes"] or 1
    rss = memory["peak_rss_kib"] * 1024
    print("Memory: reading all %d values of the 10 MB file: peak resident memory %.1f MiB (%.2fx the file;"
          " %.1f MiB before the reads); the cache holds %.1f MiB for %.1f MiB of file, %.2fx."
          % (memory["values"], rss / 2**20, rss / size, memory["rss_before_kib"] / 1024,
             memory["cache_bytes"] / 2**20, memory["cache_file_bytes"] / 2**20, memory["cache_bytes"] / size))
    # Reads in the half second after another program's change, against the
    # settled repeated read of the same file, timed in turns.
    recent_rows, recent_worst = [], None
    for f in FILES:
        pair = pairs.get(("getstr-recent", "settled", f))
        if pair is None:
            continue
        if recent_worst is None or pair.ratio() > recent_worst.ratio():
            recent_worst = pair
        recent_rows.append(["INIGETSTR, repeated, first 0.5 s after a change", FILE_LABEL[f],
                            fmt_time(pair.median_ours()), fmt_time(pair.median_other()), fmt_ratio(pair)])
    if recent_rows:
        print_table(["call", "file", "PELKO per read", "settled", "x settled (spread)"], recent_rows)
        print()
    # Many edits of one section in one edit: N and 2N side by side, taking
    # turns.
    edit_rows, edit_goals = [], []
    for op in ("add", "set", "same", "clear", "delete", "rename"):
        pair = pairs.get(("edits-" + op, "half", "16000"))
        if pair is None:
            continue
        edit_rows.append(["%s 8,000 / 16,000 entries of one section" % op, fmt_time(pair.median_other()),
                          fmt_time(pair.median_ours()), fmt_ratio(pair)])
        edit_goals.append(("edit-%s(16000)/edit-%s(8000)" % (op, op), (pair.ratio(), pair.spread()), 2.2))
    bulk = pairs.get(("edits-bulk", "write-parse", "100000"))
    if bulk:
        edit_rows.append(["100,000 entries + 100,000 sections, vs copy+fsync+rename+parse",
                          fmt_time(bulk.median_ours()), fmt_time(bulk.median_other()), fmt_ratio(bulk)])
        edit_goals.append(("edit-100000-entries+sections/write+parse", (bulk.ratio(), bulk.spread()), 1.5))
    if edit_rows:
        print_table(["one edit (one commit)", "N", "2N (or the limit)", "ratio"], edit_rows)
        print()
    # Up to about 100 MB: the first read after a change against its limit,
    # its cost per byte against the 10 MB file's, and the C API's section
    # list against its floor.
    huge_rows = []
    for task, other, f in (("getstr-changed", "header-jump", "big"), ("getstr-changed", "header-jump", HUGE),
                           ("sections-c", "floor", "big"), ("sections-c", "floor", HUGE)):
        pair = pairs.get((task, other, f))
        if pair:
            label = "pelko_sections (C), repeated" if task == "sections-c" else "INIGETSTR, first after a change"
            limit = "stat()+one block of names" if task == "sections-c" else OTHER_LABEL[other]
            huge_rows.append([label, FILE_LABEL[f], fmt_time(pair.median_ours()),
                              "%s %s" % (limit, fmt_time(pair.median_other())), fmt_ratio(pair)])
    per_byte = None
    first_big, first_huge = pairs.get(("getstr-changed", "header-jump", "big")), pairs.get(
        ("getstr-changed", "header-jump", HUGE))
    if first_big and first_huge and args.data:
        sizes = {f: os.path.getsize(os.path.join(args.data, f + ".ini")) for f in ("big", HUGE)}
        per_byte = (first_huge.median_ours() / sizes[HUGE]) / (first_big.median_ours() / sizes["big"])
    if huge_rows:
        print_table(["call", "file", "PELKO", "limit", "x limit (spread)"], huge_rows)
        if per_byte:
            print("First read after a change, cost per byte at 105 MB over that at 10 MB: %.2f." % per_byte)
        print()
    dense_ratio = dense["peak_growth_kib"] * 1024 / dense["file_bytes"]
    print("Memory: a file of %.0f MiB of nothing but empty headers, read, counted and written: the peak grows"
          " by %.1f MiB, %.2fx the file." % (dense["file_bytes"] / 2**20, dense["peak_growth_kib"] / 1024,
                                              dense_ratio))
    print()

    def worst(tasks, other, files=FILES):
        """The worst file's pair of any of the tasks: (ratio, spread)."""
        found = [pairs[(t, other, f)] for t in tasks for f in files if (t, other, f) in pairs]
        if not found:
            return float("inf"), None
        p = max(found, key=Pair.ratio)
        return p.ratio(), p.spread()

    ahead = max((v for (t, f), v in to_peer.items() if f in ("mid", "big") and v is not None), default=float("inf"))
    goals = [
        ("repeated-reads/stat", worst(["getstr", "getint", "entrycount", "sectioncount"], "stat"), 1.5),
        ("INIGETENTRIES/floor", worst(["entries"], "floor"), 1.5),
        ("INIGETSECTIONS/floor", worst(["sections"], "floor"), 1.5),
        ("INIGETSTR-after-change/read+line-scan", worst(["getstr-changed"], "read-lines"), 2.0),
        ("INIGETSTR-after-change/read+header-jump", worst(["getstr-changed"], "header-jump", FILES + [HUGE]), 1.5),
        ("INIGETSTR-after-change-per-byte(105MB)/(10MB)", (per_byte or float("inf"), None), 1.5),
        ("pelko_sections(105MB)/floor", worst(["sections-c"], "floor", [HUGE]), 2.0),
        ("INISETSTR/copy+fsync+rename", worst(["setstr"], "write-rename"), 1.5),
        ("INIRENAMESECTION(20)/copy+fsync+rename", worst(["renamesection"], "write-rename"), 1.5),
        ("INICLEARSECTION(20)/copy+fsync+rename", worst(["clearsection"], "write-rename"), 1.5),
        ("INIRENAMESECTION(1000,10MB)/copy+fsync+rename", worst(["renamesection"], "write-rename", ["bigsection"]), 2.0),
        ("INICLEARSECTION(1000,10MB)/copy+fsync+rename", worst(["clearsection"], "write-rename", ["bigsection"]), 2.0),
        ("repeated-read/inih-kept", worst(["getstr"], "inih-kept"), 3.0),
        ("INIGETSTR-in-0.5s-after-change/settled",
         (recent_worst.ratio(), recent_worst.spread()) if recent_worst else (float("inf"), None), 1.25),
        ("INISETSTR(20000-files-dir)/alone", worst(["setstr-crowded"], "alone", ["small"]), 1.1),
        ("C++-entries/C-call", worst(["entries-cpp"], "c-call"), 1.1),
        ("dialect-read/profile-read", worst(DIALECT_READS, "profile"), 1.1),
        ("dialect-read-after-change/profile-read", worst(DIALECT_READS_CHANGED, "profile-changed"), 1.1),
        ("dialect-edit/copy+fsync+rename", worst(DIALECT_EDITS, "write-rename"), 1.5),
        ("dialect-section-edit/copy+fsync+rename", worst(DIALECT_SECTION_EDITS, "write-rename"), 1.5),
        ("ahead-of-every-per-call-peer(0.5MB,10MB)", (ahead, None), 1.0),
        ("dense-headers-peak/file", (dense_ratio, None), 4.0),
        ("cache-bytes/file-bytes", (memory["cache_bytes"] / size, None), 3.0),
    ]
    if args.tool:
        tool = json.load(open(args.tool))
        rows = []
        # label None: a row without a target (git's set that does not
        # sync against the tool's that does is not the same job).
        for kind, label, ours_label, other_label in (
                ("get", "tool-get/git-config", "pelko get", "git config -f"),
                ("set", None, "pelko set", "git config -f (a set, not synced)"),
                ("set-synced", "tool-set/git-config-synced", "pelko set",
                 "git config -f, its file synced before the rename"),
                ("reads", "batch-1000-reads/configparser-one-process", "pelko batch: 1,000 gets, 0.5 MB",
                 "configparser, one process")):
            if kind not in tool:
                continue
            ours, other = tool[kind]
            ratio = ours["mean"] / other["mean"]
            rows.append([ours_label, fmt_time(ours["mean"] * 1e9), other_label, fmt_time(other["mean"] * 1e9),
                         "%.2f" % ratio])
            if label:
                goals.append((label, (ratio, None), 1.0))
        print_table(["whole process", "PELKO", "other", "other's time", "x other"], rows)
        print("(hyperfine: mean of 200 runs, 20 for the reads; the reads' other is configparser in one process)")
        print()
    goals += edit_goals
    for name, (measured, spread), goal in goals:
        met = measured < goal if name.startswith("ahead") else measured <= goal
        spread_text = " (spread %.2f-%.2f)" % spread if spread else ""
        print("target %s: measured %.2f%s, goal %.2f, %s"
              % (name, measured, spread_text, goal, "met" if met else "missed"))


if __name__ == "__main__":
    main()
