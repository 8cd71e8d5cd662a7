"""Reading the benchmark results that bench/report.py and bench/chart.py
share: Google Benchmark JSON (pairs TASK/vs-OTHER/FILE with the counters
"ours", "other" and "ratio" for each repetition, and plain benchmarks) and
the configparser JSON."""
import json

UNIT = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(gbench_paths, configparser_path):
    """(pairs, plain): pairs[(task, other, file)] = {"ours": [...], "other":
    [...], "ratio": [...]}, one value per repetition; plain[(task, who,
    file)] = [ns per call, ...], one per repetition (or the median only,
    where the run kept just the aggregates)."""
    pairs, plain = {}, {}
    for path in gbench_paths:
        for b in json.load(open(path))["benchmarks"]:
            name = b.get("run_name", b["name"]).replace("/manual_time", "")
            task, who, f = name.split("/")[:3]  # then /iterations:N where it is fixed
            aggregate = b.get("run_type") == "aggregate"
            if who.startswith("vs-"):
                if not aggregate:
                    p = pairs.setdefault((task, who[3:], f), {"ours": [], "other": [], "ratio": []})
                    for key in p:
                        p[key].append(b[key])
            elif not aggregate or b.get("aggregate_name") == "median":
                plain.setdefault((task, who, f), []).append(b["real_time"] * UNIT[b["time_unit"]])
    for b in json.load(open(configparser_path))["benchmarks"]:
        task, who, f = b["name"].split("/")
        plain.setdefault((task, who, f), []).append(b["real_time"] * UNIT[b["time_unit"]])
    return pairs, plain


def fmt_time(ns):
    if ns is None:
        return "n/a"
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return "%.3g %s" % (ns / scale, unit)
    return "%.3g ns" % ns


def print_table(header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
