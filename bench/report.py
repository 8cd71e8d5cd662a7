#!/usr/bin/env python3
"""Merges the benchmark results (Google Benchmark JSON, the configparser
JSON, the memory report) into one table and ends with one line per goal:
target NAME: measured RATIO, goal GOAL, met (or missed)."""
import json
import sys

FILES = ["small", "mid", "big"]
FILE_LABEL = {"small": "10x10", "mid": "1000x20 (0.5 MB)", "big": "20000x20 (10 MB)"}
# task: (what a user calls, the machine's limit it is measured against)
TASKS = {
    "getstr": ("INIGETSTR, repeated", "stat"),
    "getstr-changed": ("INIGETSTR, first after a change", "read-lines"),
    "setstr": ("INISETSTR", "write-rename"),
    "sectioncount": ("INIGETSECTIONCOUNT", "count-headers"),
    "sections": ("INIGETSECTIONS", "count-headers"),
    "entrycount": ("INIGETENTRYCOUNT", "stat"),
    "entries": ("INIGETENTRIES", "stat"),
    "clearsection": ("INICLEARSECTION (20 entries)", "write-rename"),
    "renamesection": ("INIRENAMESECTION (20 entries)", "write-rename"),
}
LIMIT_LABEL = {
    "stat": "stat()",
    "read-lines": "open+read+line scan",
    "write-rename": "write copy+fsync+rename",
    "count-headers": "read+memchr headers",
}
PER_CALL = ["inih", "simpleini", "configparser"]
KEPT = ["inih-kept", "simpleini-kept", "configparser-kept"]
UNIT = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(gbench, configparser):
    times = {}
    for b in json.load(open(gbench))["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"]).replace("/manual_time", "")
        times[name] = b["real_time"] * UNIT[b["time_unit"]]
    for b in json.load(open(configparser))["benchmarks"]:
        times[b["name"]] = b["real_time"] * UNIT[b["time_unit"]]
    return times


def fmt_time(ns):
    if ns is None:
        return "n/a"
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return "%.3g %s" % (ns / scale, unit)
    return "%.3g ns" % ns


def main():
    times = load(sys.argv[1], sys.argv[2])
    memory = json.load(open(sys.argv[3]))
    get = lambda task, who, f: times.get("%s/%s/%s" % (task, who, f))
    ratios = {}  # (task, file) -> (to limit, to best per-call peer)
    header = ["call", "file", "PELKO", "limit", "x limit", "best peer per call", "x peer",
              "inih", "SimpleIni", "configparser", "kept: inih", "kept: SimpleIni", "kept: configparser"]
    rows = []
    for task, (label, limit) in TASKS.items():
        peer_task = "getstr" if task == "getstr-changed" else task  # peers parse for every call anyway
        for f in FILES:
            ours, lim = get(task, "pelko", f), get(limit, "limit", f)
            peers = {p: get(peer_task, p, f) for p in PER_CALL}
            kept = {p: get(peer_task, p, f) for p in KEPT}
            if task == "getstr-changed":
                kept = {p: v for p, v in peers.items()}  # a kept object must be parsed again after a change
                kept = {p + "-kept": v for p, v in kept.items()}
            best = min(((v, p) for p, v in peers.items() if v is not None), default=(None, None))
            to_limit = ours / lim if ours and lim else None
            to_peer = ours / best[0] if ours and best[0] else None
            ratios[(task, f)] = (to_limit, to_peer)
            rows.append([label, FILE_LABEL[f], fmt_time(ours), LIMIT_LABEL[limit] + " " + fmt_time(lim),
                         "%.2f" % to_limit if to_limit else "n/a",
                         "%s %s" % (best[1], fmt_time(best[0])) if best[1] else "n/a",
                         "%.3f" % to_peer if to_peer else "n/a"]
                        + [fmt_time(peers[p]) for p in PER_CALL] + [fmt_time(kept.get(p)) for p in KEPT])
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
    print()
    print("Times are medians of repetitions; ratios are PELKO's time over the limit's or the best peer's.")
    print("n/a: the peer cannot do the task (inih does not write).  'kept' peers hold a parsed object")
    print("between calls and never look at the file, so they cannot see a change made by another program.")
    print()
    rss = memory["peak_rss_kib"] * 1024
    size = memory["file_bytes"] or 1
    print("Memory: reading all %d values of the 10 MB file: peak resident memory %.1f MiB (%.2fx the file;"
          " %.1f MiB before the reads); the cache holds %.1f MiB for %.1f MiB of file, %.2fx."
          % (memory["values"], rss / 2**20, rss / size, memory["rss_before_kib"] / 1024,
             memory["cache_bytes"] / 2**20, memory["cache_file_bytes"] / 2**20, memory["cache_bytes"] / size))
    print()

    def worst(task, index, files=FILES):
        values = [ratios[(task, f)][index] for f in files if ratios[(task, f)][index] is not None]
        return max(values) if values else float("inf")

    def wide(task):
        ours, lim = get(task, "pelko", "bigsection"), get("write-rename", "limit", "bigsection")
        return ours / lim if ours and lim else float("inf")

    print("| INIRENAMESECTION, INICLEARSECTION (1000 entries) | 20000x20 + 1000 (10 MB) | %s, %s | %s %s |"
          % (fmt_time(get("renamesection", "pelko", "bigsection")), fmt_time(get("clearsection", "pelko", "bigsection")),
             LIMIT_LABEL["write-rename"], fmt_time(get("write-rename", "limit", "bigsection"))))
    print()

    goals = [
        ("INIGETSTR-repeated/stat", worst("getstr", 0), 1.5),
        ("INIGETSTR-after-change/read+line-scan", worst("getstr-changed", 0), 2.0),
        ("INISETSTR/write+rename", worst("setstr", 0), 1.5),
        ("INIGETSECTIONCOUNT/read+memchr", worst("sectioncount", 0), 1.5),
        ("INIGETSECTIONS/read+memchr", worst("sections", 0), 3.0),
        ("INIGETENTRIES/stat", worst("entries", 0), 3.0),
        ("ahead-of-every-per-call-peer(0.5MB,10MB)",
         max(worst(t, 1, ["mid", "big"]) for t in TASKS), 1.0),
        ("cache-bytes/file-bytes", memory["cache_bytes"] / size, 3.0),
        ("INIRENAMESECTION(20)/write+rename", worst("renamesection", 0), 1.5),
        ("INICLEARSECTION(20)/write+rename", worst("clearsection", 0), 1.5),
        ("INIRENAMESECTION(1000,10MB)/write+rename", wide("renamesection"), 2.0),
        ("INICLEARSECTION(1000,10MB)/write+rename", wide("clearsection"), 2.0),
    ]
    for name, measured, goal in goals:
        met = measured < goal if name.startswith("ahead") else measured <= goal
        print("target %s: measured %.2f, goal %.2f, %s" % (name, measured, goal, "met" if met else "missed"))


if __name__ == "__main__":
    main()
