#!/usr/bin/env python3
"""The line check of check.py on edits its sweeps once took for faults, and
on edits that do change lines they are not about.  Exit 1 on a wrong verdict."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check  # noqa: E402

# (dialect, op, args, before, after, allowed)
CASES = [
    # The blank line after the first header goes with it; difflib pairs the
    # kept comment with nothing and calls the rest a rewrite.
    ("python", "delete-section", ["A"], "[A]\n\n#[not] = a header\n[A]\n\n", "#[not] = a header\n\n", True),
    # A set replaces the whole list: the first assignment goes, the last
    # takes the value, the comment between them stays.
    ("systemd", "set", ["Unit", "Wants", "C:\\\\path"],
     "[Unit]\nWants = C:\\\\path\n  # indented\nWants = a # b\n", "[Unit]\n  # indented\nWants = C:\\\\path\n", True),
    # A continued value skips the comment line inside it: all three lines are Wants's.
    ("systemd", "set", ["Unit", "Wants", "two words"],
     "[Unit]\nWants=/bin/sh -c \"echo $$HOME\" \\\n# inside\ndescription=  padded   \\\n",
     "[Unit]\nWants=two words\n", True),
    # A comment after the deleted entry is not one of its lines.
    ("git", "delete", ["s", "k"], "[s]\n\tk = 1\n# c\n\tj = 2\n", "[s]\n\tj = 2\n", False),
    # The next entry changed with the one set.
    ("python", "set", ["s", "k", "2"], "[s]\nk = 1\nj = 2\n", "[s]\nk = 2\nj = 3\n", False),
    # A delete never writes a line of its own.
    ("php", "delete-section", ["s"], "[s]\nk = 1\n[t]\n", "; gone\n[t]\n", False),
]


def main():
    wrong = 0
    for dialect, op, args, before, after, allowed in CASES:
        try:
            check.check_lines(dialect, op, args, before, after)
            verdict = True
        except check.Disagreement:
            verdict = False
        if verdict != allowed:
            wrong += 1
            print("FAIL %s %s %r: %s, should be %s" % (dialect, op, args, "allowed" if verdict else "refused",
                                                      "allowed" if allowed else "refused"))
    print("%d of %d verdicts wrong" % (wrong, len(CASES)))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
