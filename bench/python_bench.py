#!/usr/bin/env python3
"""The Python package beside the C API and beside configparser, in one run.

Usage: python_bench.py DATA_DIR PACKAGE_DIR
  DATA_DIR     the files of bench/generate.py (small.ini, mid.ini, big.ini)
  PACKAGE_DIR  the folder holding the built package `pelko`

Rows, each a median of timed batches (nanoseconds per call):
  get        pelko.IniFile.get repeated, against the same read made in C
             through the C API (pelko_get) in the same process;
  get-fresh  a get that sees the file as it is now: IniFile.get (which
             checks the file at every call) against configparser's
             read-plus-get;
  get-changed  the same right after another writer replaced the file (the
             file and its variant NAME.b.ini trade places by three renames
             before each call, on both sides);
  set        IniFile.set (a real change at every call) against
             configparser's read, set and write.
Prints a table, then one line per goal:
  target NAME: measured RATIO, goal GOAL, met (or missed)
"""
import configparser
import os
import shutil
import statistics
import sys
import time

FILES = {"small": (10, 10), "mid": (1000, 20), "big": (20000, 20)}
LABEL = {"small": "10x10", "mid": "1000x20 (0.5 MB)", "big": "20000x20 (10 MB)"}
BUDGET = float(os.environ.get("PELKO_BENCH_PY_BUDGET", "2"))


def measure(run):
    """Median ns of one call: at least three batches of about 50 ms."""
    start = time.perf_counter()
    once = time.perf_counter_ns()
    run()
    once = max(time.perf_counter_ns() - once, 1)
    batch = max(1, int(0.05e9 // once))
    samples = []
    while len(samples) < 3 or (len(samples) < 9 and time.perf_counter() - start < BUDGET):
        t = time.perf_counter_ns()
        for _ in range(batch):
            run()
        samples.append((time.perf_counter_ns() - t) / batch)
    return statistics.median(samples)


def measure_c(path, section, key):
    """Median ns of pelko_get made in C, in batches like measure()."""
    from pelko import _store
    count = max(1, int(0.05e9 // max(_store._repeat_get(path, section, key, 1), 1)))
    return statistics.median(_store._repeat_get(path, section, key, count) for _ in range(5))


def configparser_read(path):
    cp = configparser.ConfigParser(interpolation=None, strict=False)
    cp.optionxform = str  # keep the names as spelled
    cp.read(path)
    return cp


def rows(data, work):
    import pelko
    out = []
    for name, (sections, entries) in FILES.items():
        original = os.path.join(data, name + ".ini")
        last, key = "section%05d" % (sections - 1), "key%02d" % (entries - 1)
        f = pelko.IniFile(original)
        py = measure(lambda: f.get(last, key))
        out.append(("get", name, py, measure_c(original, last, key), "C API"))
        if name == "small":
            continue
        cp = measure(lambda: configparser_read(original).get(last, key))
        out.append(("get-fresh", name, py, cp, "configparser"))

        variant = os.path.join(data, name + ".b.ini")
        aside = os.path.join(work, name + ".aside")

        def swap():
            os.rename(original, aside)
            os.rename(variant, original)
            os.rename(aside, variant)

        changed = measure(lambda: (swap(), f.get(last, key)))
        cp_changed = measure(lambda: (swap(), configparser_read(original).get(last, key)))
        out.append(("get-changed", name, changed, cp_changed, "configparser"))

        ours, theirs = (os.path.join(work, "%s.%s.ini" % (name, who)) for who in ("pelko", "cp"))
        shutil.copyfile(original, ours)
        shutil.copyfile(original, theirs)
        g = pelko.IniFile(ours)
        turn = [0]

        def pelko_set():
            turn[0] += 1
            g.set(last, key, "one" if turn[0] % 2 else "two")

        def configparser_set():
            turn[0] += 1
            cp = configparser_read(theirs)
            cp.set(last, key, "one" if turn[0] % 2 else "two")
            with open(theirs, "w") as out_file:
                cp.write(out_file)

        out.append(("set", name, measure(pelko_set), measure(configparser_set), "configparser"))
    return out


def fmt(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return "%.3g %s" % (ns / scale, unit)
    return "%.3g ns" % ns


def main():
    data, package = sys.argv[1], sys.argv[2]
    sys.path.insert(0, package)
    work = os.path.join(data, "python")
    os.makedirs(work, exist_ok=True)
    results = rows(data, work)

    print("\nPython package (pelko.IniFile)")
    print("| call | file | Python | against | that | ratio |")
    print("|---|---|---|---|---|---|")
    for task, name, ours, theirs, who in results:
        ratio = "%.2fx its time" % (ours / theirs) if task == "get" else "%.0fx faster" % (theirs / ours)
        print("| %s | %s | %s | %s | %s | %s |" % (task, LABEL[name], fmt(ours), who, fmt(theirs), ratio))
    print()
    for task, name, ours, theirs, who in results:
        if task == "get":
            ratio, goal, met = ours / theirs, "at most 3x the C API", ours / theirs <= 3
            print("target python-get/%s: measured %.2fx, goal %s, %s" % (name, ratio, goal, "met" if met else "missed"))
        else:
            ratio = theirs / ours
            print("target python-%s/%s: measured %.1fx faster than %s, goal 10x, %s"
                  % (task, name, ratio, who, "met" if ratio >= 10 else "missed"))


if __name__ == "__main__":
    main()
