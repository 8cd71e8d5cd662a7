#!/usr/bin/env python3
"""Writes the benchmark files into a directory: NAME.ini and NAME.b.ini (the
same file with one value of the last section changed), CR LF line ends."""
import os
import sys

# name: (sections, entries per section)
FILES = {"small": (10, 10), "mid": (1000, 20), "big": (20000, 20)}
# name: (sections, entries per section, entries of the last section)
WIDE_FILES = {"bigsection": (20000, 20, 1000)}


def content(sections, entries, variant, last_entries=None):
    lines = []
    for s in range(sections):
        lines.append(b"[section%05d]" % s)
        count = last_entries if last_entries and s == sections - 1 else entries
        for e in range(count):
            lines.append(b"key%02d=value %05d-%02d ok" % (e, s, e))
    if variant:
        lines[-1] = lines[-1].replace(b"value", b"VALUE")
    return b"\r\n".join(lines) + b"\r\n"


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, (sections, entries) in FILES.items():
        for suffix, variant in ((".ini", False), (".b.ini", True)):
            with open(os.path.join(out, name + suffix), "wb") as f:
                f.write(content(sections, entries, variant))
    for name, (sections, entries, last) in WIDE_FILES.items():
        with open(os.path.join(out, name + ".ini"), "wb") as f:
            f.write(content(sections, entries, False, last))


if __name__ == "__main__":
    main()
