#!/usr/bin/env python3
"""Answers the reads of a batch script (lines "get SECTION ENTRY") with
Python's configparser in one process, one value a line, as `pelko batch`
answers them: the peer a script that makes many reads would pick.

  configparser_reads.py FILE SCRIPT"""
import configparser
import sys


def main():
    cp = configparser.ConfigParser(interpolation=None, strict=False)
    cp.optionxform = str
    cp.read(sys.argv[1])
    out = []
    with open(sys.argv[2]) as script:
        for line in script:
            _, section, entry = line.split()
            out.append(cp.get(section, entry, fallback=""))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
