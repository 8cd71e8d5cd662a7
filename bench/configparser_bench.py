#!/usr/bin/env python3
"""The benchmark tasks done with Python's configparser, parsing the file for
each call and keeping a parsed object; prints Google-Benchmark-like JSON
(medians of repetitions, nanoseconds per call) for bench/report.py.  With
--sweep, only the read of one value, on the sweep's files
($PELKO_BENCH_SWEEP, as bench/generate.py names them)."""
import configparser
import json
import os
import shutil
import statistics
import sys
import time

FILES = {"small": (10, 10), "mid": (1000, 20), "big": (20000, 20)}


def parser(path):
    cp = configparser.ConfigParser(interpolation=None, strict=False)
    cp.optionxform = str  # keep the names as spelled
    cp.read(path)
    return cp


def tasks(sections, entries):
    last, key = "section%05d" % (sections - 1), "key%02d" % (entries - 1)

    def save(cp, path):
        with open(path, "w") as f:
            cp.write(f)

    def rename(cp, turn):
        old, new = (last, last + "x") if turn % 2 else (last + "x", last)
        cp.add_section(new)
        for name, value in cp.items(old):
            cp.set(new, name, value)
        cp.remove_section(old)

    return {
        "getstr": lambda cp, path, turn: cp.get(last, key),
        "sectioncount": lambda cp, path, turn: len(cp.sections()),
        "sections": lambda cp, path, turn: cp.sections(),
        "entrycount": lambda cp, path, turn: len(cp.options(last)),
        "entries": lambda cp, path, turn: cp.options(last),
        "setstr": lambda cp, path, turn: (cp.set(last, key, "one" if turn % 2 else "two"), save(cp, path)),
        "clearsection": lambda cp, path, turn: ([cp.set(last, k, "") for k in cp.options(last)], save(cp, path)),
        "renamesection": lambda cp, path, turn: (rename(cp, turn), save(cp, path)),
    }


def measure(run, budget):
    """Median time of one call in ns: repetitions of batches, within a budget
    of seconds (at least three repetitions, unless one call alone takes the
    budget)."""
    start = time.perf_counter()
    once = time.perf_counter_ns()
    run()
    once = max(time.perf_counter_ns() - once, 1)
    if once > budget * 1e9:
        return once
    batch = max(1, int(0.05e9 // once))
    samples = []
    while len(samples) < 3 or (len(samples) < 9 and time.perf_counter() - start < budget):
        t = time.perf_counter_ns()
        for _ in range(batch):
            run()
        samples.append((time.perf_counter_ns() - t) / batch)
    return statistics.median(samples)


def main():
    out_dir = os.environ["PELKO_BENCH_DIR"]
    budget = float(os.environ.get("PELKO_BENCH_PY_BUDGET", "2"))
    files, only = FILES, None
    if sys.argv[1:] == ["--sweep"]:
        files = {"sweep-" + s: (int(s), 20) for s in os.environ["PELKO_BENCH_SWEEP"].split(",")}
        only = "getstr"
    results = []
    for name, (sections, entries) in files.items():
        original = os.path.join(out_dir, name + ".ini")
        for task, fn in tasks(sections, entries).items():
            if only and task != only:
                continue
            writes = task in ("setstr", "clearsection", "renamesection")
            for who in ("configparser", "configparser-kept"):
                path = original
                if writes:
                    path = os.path.join(out_dir, "%s.%s.%s.ini" % (name, task, who))
                    shutil.copyfile(original, path)
                kept = parser(path)
                turn = [0]

                def run():
                    turn[0] += 1
                    cp = kept if who.endswith("kept") else parser(path)
                    fn(cp, path, turn[0])
                    if task == "clearsection":  # put the values back for the next call
                        for k in range(entries):
                            cp.set("section%05d" % (sections - 1), "key%02d" % k, "value %05d-%02d ok" % (sections - 1, k))
                        if not who.endswith("kept"):
                            shutil.copyfile(original, path)

                results.append({"name": "%s/%s/%s" % (task, who, name), "real_time": measure(run, budget), "time_unit": "ns"})
                print("configparser: %s" % results[-1]["name"], file=sys.stderr)
    json.dump({"benchmarks": results}, sys.stdout)


if __name__ == "__main__":
    main()
