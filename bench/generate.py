#!/usr/bin/env python3
"""Writes the benchmark files into a directory: NAME.ini and NAME.b.ini (the
same file with one value of the last section changed), CR LF line ends.

  generate.py DIR            small, mid, big, huge (about 100 MB), bigsection
                             (big with a last section of 1,000 entries), and
                             dense.ini (16 MB of "[]")
  generate.py DIR --sweep S  sweep-S for each S of the comma-separated list
                             (S sections of 20 entries, about 516 bytes each)
"""
import os
import sys

# name: (sections, entries per section)
FILES = {"small": (10, 10), "mid": (1000, 20), "big": (20000, 20)}
# name: (sections, entries per section, entries of the last section): for
# the section-wide writes only
WIDE_FILES = {"bigsection": (20000, 20, 1000)}
# name: (sections, entries per section): about 100 MB, for the first read
# after a change and the section list only
HUGE_FILES = {"huge": (200000, 20)}
DENSE_BYTES = 16 << 20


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


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def write_pair(out, name, sections, entries):
    for suffix, variant in ((".ini", False), (".b.ini", True)):
        write(os.path.join(out, name + suffix), content(sections, entries, variant))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    if len(sys.argv) == 4 and sys.argv[2] == "--sweep":
        for item in sys.argv[3].split(","):
            write_pair(out, "sweep-" + item, int(item), 20)
        return
    for name, (sections, entries) in {**FILES, **HUGE_FILES}.items():
        write_pair(out, name, sections, entries)
    for name, (sections, entries, last) in WIDE_FILES.items():
        write(os.path.join(out, name + ".ini"), content(sections, entries, False, last))
    # The densest file in sections: one named section, then empty headers.
    write(os.path.join(out, "dense.ini"), b"[s]\n" + b"[]\n" * ((DENSE_BYTES - 4) // 3 + 1))


if __name__ == "__main__":
    main()
