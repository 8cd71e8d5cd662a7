#!/usr/bin/env python3
"""Differential checks of a dialect against its reference program.

For each file (the fixtures, then generated files) that the reference
program accepts:
  read   dialect_probe's dump must be the reference's view (sections, names,
         values, order, repeated entries; git: every assignment, includes
         in their place), and get/get-all must agree with it;
  edit   for a table of edits the probe commits the edit to a copy; then
         the reference must read exactly the intended view, and the file
         may differ from before only in the lines the edit is about.  An
         edit the dialect refuses (exit 3) must leave the file as it was;
         the table says which edits the dialect must carry.
Files the reference refuses are skipped: the dialect reads them by its own
rules (docs/dialects.md), and there is no reference view to hold it to.

  check.py --probe PATH [--dialect python|git] [--fixtures DIR] [--count N] [--seed N]
  check.py --probe PATH --dialect D --seconds S [--seed N]  # fuzzing: consecutive seeds
                                                    # from N (else a random one) for S seconds

On a disagreement it prints the case and, for generated files, the file
cut down to the lines that still show it; the exit status is 1.
"""

import argparse
import difflib
import functools
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

import generate
import reference
import desktop
import mysql
import php
import systemd
from reference import DEFAULT


# The dialects whose checks live in a module of their own (read, generate,
# probe_view, intended, edits; matches where a view is compared otherwise
# than by ==).
MODULES = {"desktop": desktop, "mysql": mysql, "php": php, "systemd": systemd}


def read_reference(dialect, path):
    return MODULES[dialect].read(path) if dialect in MODULES else reference.read(dialect, path)


def main_name(dialect):
    return MODULES[dialect].MAIN if dialect in MODULES else generate.MAIN[dialect]


def generated(dialect, rng):
    return MODULES[dialect].generate(rng) if dialect in MODULES else generate.generate(dialect, rng)


def views_match(dialect, want, got):
    matches = getattr(MODULES.get(dialect), "matches", None)
    return matches(want, got) if matches else want == got


class Disagreement(Exception):
    def __init__(self, check, detail):
        super().__init__("%s: %s" % (check, detail))
        self.check = check


# --- the probe ---------------------------------------------------------------

class Probe:
    def __init__(self, path):
        self.path = path

    def run(self, dialect, path, *args):
        return subprocess.run([self.path, dialect, path, *args], capture_output=True)

    def dump(self, dialect, path):
        done = self.run(dialect, path, "dump")
        if done.returncode != 0:
            raise Disagreement("dump", "probe exit %d: %s" % (done.returncode, done.stderr.decode()))
        return json.loads(done.stdout)


def probe_view(dialect, dump):
    """The probe's dump as the reference's canonical view (reference.py)."""
    if dialect == "git":
        return [[s, n, v] for s, n, v in dump["assignments"]]
    return {"defaults": _collapse((n, v) for n, v, *_ in dump.get("default", [])),
            "sections": [[s["name"], _collapse((n, v) for n, v, *_ in s["entries"])]
                         for s in dump["sections"]]}


def check_sections(dialect, view, dump):
    """The dump's sections as their owner lists them: git merges repeated
    sections, their entries in file order; python's items() adds DEFAULT's
    (configparser itself has two orders: items() puts DEFAULT's first, a
    section's own iteration last; either is the owner's)."""
    if dialect == "git":
        merged = {}
        for s, n, v in view:
            if s:  # entries before any header are in no section a face lists
                merged.setdefault(s, []).append([n, v])
        # git lists no section without entries, and sections in no order
        # of their own: compared as a mapping
        got = {s["name"]: [[n, v] for n, v, *_ in s["entries"]] for s in dump["sections"] if s["entries"]}
        if got != merged:
            raise Disagreement("sections", _show_difference(merged, got))
        return
    defaults = dict(view["defaults"])
    for (name, own), section in zip(view["sections"], dump["sections"]):
        own = dict(own)
        first = {**defaults, **own}
        last = {**own, **{k: v for k, v in defaults.items() if k not in own}}
        items = [[n, v] for n, v in section["items"]]
        if items not in ([[k, v] for k, v in first.items()], [[k, v] for k, v in last.items()]):
            raise Disagreement("items", "%s: %s" % (name, _show_difference(list(first.items()), items)))


def _collapse(pairs):
    """Each name once, where it first stands, with its last value."""
    merged = {}
    for name, value in pairs:
        merged[name] = value
    return [[n, v] for n, v in merged.items()]


# --- intended views of edits -------------------------------------------------

def python_intended(view, op, args):
    """The view configparser would hold after the edit, or None when the
    edit has nothing to act on (the probe must answer 1, not found)."""
    view = json.loads(json.dumps(view))
    sections = view["sections"]

    def entries_of(section, create=False):
        if section == DEFAULT:
            return view["defaults"]
        for name, entries in sections:
            if name == section:
                return entries
        if create:
            sections.append([section, []])
            return sections[-1][1]
        return None

    def find(entries, key):
        return next((e for e in entries if e[0] == key), None)

    if op in ("set", "add", "clear"):
        section, name = args[0], args[1]
        value = args[2] if op != "clear" else ""
        entries = entries_of(section, create=op != "clear")
        if entries is None or (op == "clear" and find(entries, name.lower()) is None):
            return None
        entry = find(entries, name.lower())
        if entry:
            entry[1] = value
        else:
            entries.append([name.lower(), value])
    elif op in ("delete", "delete-all"):
        entries = entries_of(args[0])
        if entries is None or find(entries, args[1].lower()) is None:
            return None
        entries.remove(find(entries, args[1].lower()))
    elif op == "delete-section":
        if entries_of(args[0]) is None:
            return None
        sections[:] = [s for s in sections if s[0] != args[0]]
    elif op == "rename-section":
        for s in sections:
            if s[0] == args[0]:
                s[0] = args[1]
                break
        else:
            return None
    elif op == "rename-entry":
        entries = entries_of(args[0])
        entry = entries and find(entries, args[1].lower())
        if not entry:
            return None
        entry[0] = args[2].lower()
    elif op == "clear-section":
        entries = entries_of(args[0])
        if entries is None:
            return None
        for e in entries:
            e[1] = ""
    return view


class Inserted(list):
    """An intended view known only as the view before plus this assignment,
    anywhere."""


GIT_ORACLE = {  # the edits git config makes itself, on a copy
    "set": [], "clear": [], "add": ["--add"], "delete": ["--unset"], "delete-all": ["--unset-all"],
}


@functools.lru_cache(maxsize=8)
def git_origins(path, content):
    """Where each assignment of the file's view comes from ("file:PATH");
    `content` (the file's bytes) keys the cache."""
    done = reference.git(path, "--list", "--show-origin")
    items = done.stdout.split(b"\0")[:-1]
    return [items[i].decode("utf-8", "surrogateescape") for i in range(0, len(items), 2)]


def git_intended(path, view, op, args):
    """The view git reads after the edit, or None when there is nothing to
    act on.  set, clear, add and the deletes of an entry are what git config
    itself makes of the same edit on a copy, but where git has no such edit
    or differs on purpose (docs/dialects.md):
      - set, clear or delete of an entry with several values in the file:
        git refuses; the dialect acts on the last, the one a plain read gives;
      - add beside values of that name: after the last of them (git: at the
        end of the section);
      - set or clear to the value a read gives already, from an included
        file too: nothing to write (git rewrites the file's own line);
      - renames, deletes and clears of sections, renames of entries: made on
        the view (git's --rename-section and --remove-section match the
        section's name case-sensitively).
    Only the named file's assignments change, never an included file's."""
    main = "file:" + os.path.abspath(path)
    with open(path, "rb") as f:
        mine = [origin == main for origin in git_origins(path, f.read())]
    section = args[0]
    name = args[1].lower() if op in ENTRY_OPS else None
    own = [i for i, (s, n, _) in enumerate(view) if mine[i] and s == section and n == name]
    out = [list(a) for a in view]
    if op in ("set", "clear") and own and \
            [v for s, n, v in view if s == section and n == name][-1] == (args[2] if op == "set" else ""):
        return out  # a read gives the value already (an included file may): nothing to write
    if op in ("set", "clear", "delete") and len(own) > 1:
        if op == "delete":
            del out[own[-1]]
        else:
            out[own[-1]][2] = args[2] if op == "set" else ""
        return out
    if op == "add" and own:
        out.insert(own[-1] + 1, [section, name, args[2]])
        return out
    if op in GIT_ORACLE:
        copy = os.path.join(os.path.dirname(path), "oracle-" + os.path.basename(path))
        shutil.copyfile(path, copy)
        try:
            value = [] if op.startswith("delete") else [args[2] if op != "clear" else ""]
            done = reference.git(copy, *GIT_ORACLE[op], section + "." + args[1], *value)
            if done.returncode != 0:
                return None
            after, why = reference.git_read(copy)
            if why:
                raise Disagreement("oracle", why)
            written = None if op.startswith("delete") else value[0]
            if written is not None and not own and \
                    after.count([section, name, written]) <= view.count([section, name, written]):
                # git wrote the value under another section: a new name in
                # "a.B" goes into an old-style [a.B] header, which reads as
                # a.b (an included file may hold the same assignment, so it
                # is counted).  The dialect must add it under the section
                # asked for.
                return Inserted([section, name, written])
            return after
        finally:
            os.unlink(copy)
    out, touched = [], False
    for (s, n, v), is_mine in zip(view, mine):
        hit = is_mine and s == section and (name is None or n == name)
        touched = touched or hit
        if hit and op == "delete-section":
            continue
        if hit and op == "rename-section":
            s = args[1]
        elif hit and op == "rename-entry":
            n = args[2].lower()
        elif hit:
            v = ""
        out.append([s, n, v])
    # A section without entries is not in git's list: its edits show nothing.
    return out if touched or name is None else None


# --- the edit table ----------------------------------------------------------

# Values each dialect must carry, and those it may refuse instead (it must
# then leave the file as it was).
VALUES = {
    "python": (["plain", "two words", "a # b", "a ; b", "line1\nline2", "line1\n\nline3",
                "tab\there", "back\\slash", "", "ünï", "=:[x]", '"quoted"', "x\n[not a header]"],
               ["  spaces  ", "line1\n  indented", "ends\n", "a\n# comment"]),
    "git": (["plain", "two words", "  spaces  ", '"quoted"', "a # b", "a ; b", "line1\nline2",
             "tab\there", "back\\slash", "", "ünï", "trailing\\"],
            ["\r"]),
}
NEW_NAMES = {"python": (["newkey", "New Key"], ["bad=name", "[bad", "# bad"]),
             "git": (["newkey", "newKey2"], ["bad_name", "9bad", "bad name"])}
NEW_SECTIONS = {"python": "New Section", "git": "newsec.Sub"}


def edits(dialect, view, rng, includes=False):
    """(op, args, must_carry) for one file: existing and new names.  With
    includes, setting the value a name has may add an assignment to the
    named file (the value came from another), so that check is left out."""
    if dialect in MODULES:
        return MODULES[dialect].edits(view, rng)
    if dialect == "python":
        sections = [s for s, _ in view["sections"]] + ([DEFAULT] if view["defaults"] else [])
        names = {s: [n for n, _ in e] for s, e in view["sections"]}
        names[DEFAULT] = [n for n, _ in view["defaults"]]
    else:  # include directives' edits change the view by what they read: left to the git oracle
        sections = list(dict.fromkeys(s for s, _, _ in view if s and not s.startswith("include")))
        names = {}
        for s, n, _ in view:
            names.setdefault(s, [])
            if n not in names[s]:
                names[s].append(n)
    good, bad = VALUES[dialect]
    good_names, bad_names = NEW_NAMES[dialect]
    table = []
    new_section = NEW_SECTIONS[dialect]
    table.append(("set", [new_section, good_names[0], rng.choice(good)], True))
    table.append(("set", [new_section, rng.choice(bad_names), "v"], False))
    table.append(("delete-section", ["missing section"], True))
    if not sections:
        return table
    s = rng.choice(sections)
    table += [("set", [s, rng.choice(good_names), rng.choice(good)], True),
              ("set", [s, good_names[0], rng.choice(bad)], False),
              ("clear-section", [s], True)]
    if s != DEFAULT:
        table += [("delete-section", [s], True), ("rename-section", [s, "renamed"], True)]
    if names.get(s):
        n = rng.choice(names[s])
        table += [("set", [s, n, rng.choice(good)], True),
                  ("set", [s, n, rng.choice(good)], True),
                  ("add", [s, n, rng.choice(good)], dialect == "git"),
                  ("delete", [s, n], dialect == "python"),
                  ("delete-all", [s, n], True),
                  ("rename-entry", [s, n, "renamed-key"], True),
                  ("clear", [s, n], True)]
        if not includes:
            table.append(("same", [s, n], True))
    return table


# --- checks ------------------------------------------------------------------

def check_read(probe, dialect, path, view, rng):
    dump = probe.dump(dialect, path)
    if dump.get("problems"):
        raise Disagreement("accepted", "the reference reads the file; the dialect finds problems: %r"
                           % dump["problems"])
    if dialect in MODULES:
        return check_module_read(probe, dialect, path, view, dump, rng)
    got = probe_view(dialect, dump)
    if got != view:
        raise Disagreement("read", _show_difference(view, got))
    check_sections(dialect, view, dump)
    # get (python) or get-all (git) of a few names of the reference's view,
    # asked for in another letter case (and, in git, a subsection as its
    # header writes it) too
    if dialect == "python":
        pairs = [(s, n) for s, e in view["sections"] for n, _ in e] + \
                [(DEFAULT, n) for n, _ in view["defaults"]] + \
                [(s, n) for s, _ in view["sections"][:1] for n, _ in view["defaults"]]
    else:  # git config cannot ask for an entry before any header
        pairs = list(dict.fromkeys((s, n) for s, n, _ in view if s))
    for s, n in rng.sample(pairs, min(3, len(pairs))):
        asked = [(s, n, s), (s, n.upper(), s)]  # (section, name, the reference's section)
        if dialect == "git" and "." in s:
            head, _, sub = s.partition(".")
            asked.append(('%s "%s"' % (head, sub.replace("\\", "\\\\").replace('"', '\\"')), n, s))
        answers = {}  # git's --get-all, once for the name's spellings
        for qs, qn, rs in asked:
            try:
                if dialect == "python":
                    want = reference.python_get(view, rs, qn)
                else:
                    want = answers.setdefault(qn.lower(), reference.git_get_all(path, rs, qn))
            except KeyError:
                continue
            done = probe.run(dialect, path, "get-all" if dialect == "git" else "get", qs, qn)
            if done.returncode != 0:
                raise Disagreement("get", "%s %s: probe exit %d" % (qs, qn, done.returncode))
            got = json.loads(done.stdout)
            if dialect == "git":
                got = [("" if v is None else v) for v in got]
            if got != want:
                raise Disagreement("get", "%s %s: reference %r, dialect %r" % (qs, qn, want, got))


def check_module_read(probe, dialect, path, view, dump, rng):
    module = MODULES[dialect]
    got = module.probe_view(dump, path, view)
    if not views_match(dialect, view, got):
        raise Disagreement("read", _show_difference(view, got))
    # A few plain reads; want None: no such entry (exit 1).
    for command, s, n, want, *more in module.gets(view, rng, path):
        done = probe.run(dialect, path, command, s, n, *more)
        got = json.loads(done.stdout) if done.returncode == 0 else None
        if done.returncode not in (0, 1) or got != want:
            raise Disagreement("get", "%s %s %s: reference %r, dialect %r (exit %d)"
                               % (command, s, n, want, got, done.returncode))


def _show_difference(want, got):
    a = json.dumps(want, indent=1, ensure_ascii=False).splitlines()
    b = json.dumps(got, indent=1, ensure_ascii=False).splitlines()
    return "reference (-) and dialect (+) differ:\n" + "\n".join(
        difflib.unified_diff(a, b, "reference", "dialect", lineterm="", n=2))


ENTRY_OPS = ("set", "add", "delete", "delete-all", "rename-entry", "clear")

# Lines kept at either end that a changed run may still slide over.
SLACK = 20


def check_lines(dialect, op, args, before, after):
    """The file may differ only in the lines the edit is about: inserts only
    for a new entry or section (the last line may gain its line ending),
    deletions only for deletes, and every changed run of old lines begins
    at a line naming the entry or section (a clear-section's, at any).
    Equal lines can be aligned in more than one way (a deleted blank line
    or comment may be taken for a kept one of the same text): the edit
    passes when any alignment shows it so."""
    a, b = before.splitlines(keepends=True), after.splitlines(keepends=True)
    if op == "same":
        if before != after:
            raise Disagreement("lines", "setting the value an entry has changed the file:\n"
                               + "".join(difflib.unified_diff(a, b)))
        return
    if op in ENTRY_OPS:
        mention = args[1].lower()
    elif op == "clear-section":
        mention = ""
    else:  # a git header names the subsection apart: [remote "origin"]
        mention = (args[0].split(".")[0] if dialect == "git" else args[0]).lower()
    if not _explained(dialect, op, a, b, mention):
        raise Disagreement("lines", _first_change(op, a, b))


KEPT, RUN, BLANKS = 1, 2, 4  # after a kept line; in a changed run; in a run of blank lines so far


def _explained(dialect, op, a, b, mention):
    """Is there an alignment of the lines a (before) and b (after) in which
    every change is one the edit may make?  Every changed old line is one
    of the lines of an entry naming `mention`, but for a deleted section:
    its first run begins at a line naming it, after the blank lines that
    set it off, and once one run named the section, later runs are lines
    of it that others kept apart (mysql's include lines stay where they
    stand).  A dynamic programme over (i, j): states[i][j] holds the modes
    (a bit each, twice: before and after a run named the section) in which
    a[:i] can become b[:j]."""
    deleting, section = op.startswith("delete"), op == "delete-section"
    n, m = len(a), len(b)
    head = 0
    while head < min(n, m) and a[head] == b[head]:
        head += 1
    tail = 0
    while tail < min(n, m) - head and a[n - 1 - tail] == b[m - 1 - tail]:
        tail += 1
    head, tail = max(0, head - SLACK), max(0, tail - SLACK)
    names = {}

    def named(i):
        if i not in names:
            names[i] = _names(dialect, a, i, mention)
        return names[i]

    rows, cols = n - tail - head + 1, m - tail - head + 1
    states = [[0] * cols for _ in range(rows)]
    states[0][0] = KEPT
    for r in range(rows):
        i = head + r
        for c in range(cols):
            j = head + c
            for state in range(6):
                if not states[r][c] >> state & 1:
                    continue
                mode, seen = 1 << state % 3, state >= 3

                def to(rr, cc, mode, seen=seen):
                    states[rr][cc] |= mode << (3 if seen else 0)

                more_a, more_b = i < n - tail, j < m - tail
                if mode != BLANKS and more_a and more_b and a[i] == b[j]:
                    to(r + 1, c + 1, KEPT)
                if more_a:  # a[i] deleted
                    if section and (mode == RUN or seen):
                        to(r + 1, c, RUN)
                    elif named(i):
                        to(r + 1, c, RUN, seen or section)
                    elif section and not a[i].strip():
                        to(r + 1, c, BLANKS)
                if mode != BLANKS and more_b and not deleting:  # b[j] inserted
                    to(r, c + 1, mode)
                if more_a and more_b and a[i] != b[j]:
                    if deleting and b[j].strip() and a[i].startswith(b[j].rstrip("\r\n")):
                        to(r + 1, c + 1, RUN)  # an entry on its header's line goes
                    elif not deleting and i == n - 1 and not a[i].endswith(("\n", "\r")) \
                            and b[j].startswith(a[i]):
                        to(r + 1, c + 1, KEPT)  # the last line gains its line ending
    end = states[rows - 1][cols - 1]
    return bool(end & (KEPT | RUN) or end >> 3 & (KEPT | RUN))


def _first_change(op, a, b):
    """The first change difflib shows, for the report."""
    for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
        if tag == "insert":
            return "%s inserted %r" % (op, b[j1:j2])
        if tag == "replace" and op.startswith("delete"):
            return "%s rewrote %r as %r" % (op, a[i1:i2], b[j1:j2])
        if tag != "equal":
            return "%s changed the line %r" % (op, a[i1])
    return "%s changed the file" % op


def _names(dialect, lines, i, mention):
    """Does the entry holding line i name `mention`?"""
    line = lines[_entry_start(dialect, lines, i, mention)].lower()
    # mysql: - and _ alike; php: no blanks around a name's `[`
    fold = getattr(MODULES.get(dialect), "fold", None)
    return mention in line or bool(fold) and fold(mention) in fold(line)


def _entry_start(dialect, lines, i, mention):
    """The line where the entry holding line i begins: back over the lines
    that continue a value (git and systemd: after a line ending in a backslash,
    systemd skipping the comment lines between; python: indented or blank
    lines)."""
    if dialect in ("git", "systemd"):  # an odd run of backslashes: `\\` is an escaped one
        def comment(line):
            return dialect == "systemd" and line.lstrip()[:1] in ("#", ";")

        def goes_on(line):
            text = line.rstrip("\r\n")
            return not comment(line) and (len(text) - len(text.rstrip("\\"))) % 2 == 1
        while i > 0:
            j = i - 1
            while j > 0 and comment(lines[j]):
                j -= 1
            if not goes_on(lines[j]):
                return i
            i = j
        return i
    if dialect != "python":  # no continuation lines
        return i
    def continues(line):  # blank, indented, or a comment line, which a value skips
        return not line.strip() or line[0] in " \t" or line.lstrip()[0] in "#;"
    while i > 0 and mention not in lines[i].lower() and continues(lines[i]):
        i -= 1
    return i


def intended_view(dialect, path, view, op, args):
    if op == "same":
        return view
    if dialect in MODULES:
        return MODULES[dialect].intended(view, op, args)
    if dialect == "python":
        return python_intended(view, op, args)
    return git_intended(path, view, op, args)


SAFETY_REFUSALS = ("lines around it", "read back otherwise", "a line its readers refuse")


def check_edit(probe, dialect, path, view, op, args, must_carry):
    before = open(path, "rb").read()
    intended = intended_view(dialect, path, view, op, args)
    if op == "same":  # set the value the entry has: not one byte may change
        done = probe.run(dialect, path, "get", *args)
        value = json.loads(done.stdout) if done.returncode == 0 else None
        if isinstance(value, list):
            value = value[-1] if value else None
        if value is None:
            return "skipped"
        done = probe.run(dialect, path, "set", args[0], args[1], value)
    else:
        done = probe.run(dialect, path, op, *args)
    after = open(path, "rb").read()
    stderr = done.stderr.decode("utf-8", "replace").strip()
    if done.returncode == 3:
        if after != before:
            raise Disagreement("refusal", "%s %r refused (%s) but the file changed" % (op, args, stderr))
        # The engine's own safety refusals keep the file as it was where an
        # edit would make other lines read otherwise (python: a new entry
        # before an indented header, which would become its continuation)
        # or refused (a deleted section leaves an indented line to continue
        # a name without a value).
        if must_carry and any(why in stderr for why in SAFETY_REFUSALS):
            return "refused to keep the lines around"
        if must_carry:
            raise Disagreement("refusal", "%s %r refused: %s" % (op, args, stderr))
        return "refused"
    if done.returncode == 1:
        if after != before:
            raise Disagreement("not found", "%s %r answered not found but the file changed" % (op, args))
        if intended is not None and intended != view:
            raise Disagreement("not found", "%s %r answered not found; the reference finds it" % (op, args))
        return "not found"
    if done.returncode != 0:
        raise Disagreement("edit", "%s %r: probe exit %d: %s" % (op, args, done.returncode, stderr))
    if intended is None:
        if dialect == "git" and op in ("set", "add", "delete"):
            return "git refuses"  # git will not make this edit: nothing to hold it to
        if after != before:
            raise Disagreement("edit", "%s %r: nothing to act on, yet the file changed" % (op, args))
        return "no-op"
    got, why = read_reference(dialect, path)
    if why:
        raise Disagreement("edit", "%s %r: the reference refuses the file written: %s\n%s"
                           % (op, args, why, after.decode("utf-8", "replace")))
    if isinstance(intended, Inserted):
        if not any(got[k] == list(intended) and got[:k] + got[k + 1:] == view for k in range(len(got))):
            raise Disagreement("edit", "%s %r: the dialect's view is not the view before with %r: %s"
                               % (op, args, list(intended), _show_difference(view, got)))
    elif not views_match(dialect, intended, got):
        raise Disagreement("edit", "%s %r: %s" % (op, args, _show_difference(intended, got)))
    old, new = before.decode("utf-8", "surrogateescape"), after.decode("utf-8", "surrogateescape")
    try:
        check_lines(dialect, op, args, old, new)
    except Disagreement as e:
        diff = "".join(difflib.unified_diff(old.splitlines(True), new.splitlines(True), "before", "after"))
        raise Disagreement("lines", "%s %r: %s\n%s" % (op, args, str(e).split(": ", 1)[1], diff))
    return "done"


EDITS = True  # off: reads only (--reads-only)


def check_file(probe, dialect, files, rng, tally, one_edit=False):
    """Runs the read and edit checks on one set of files (name -> bytes)."""
    main = main_name(dialect) if main_name(dialect) in files else next(iter(files))
    with tempfile.TemporaryDirectory(prefix="pelko-dialect-") as folder:
        for name, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        path = os.path.join(folder, main)
        view, why = read_reference(dialect, path)
        if why:
            # The dialect must see a problem too, for the faces to report.
            if not probe.dump(dialect, path).get("problems"):
                raise Disagreement("refused", "the reference refuses the file (%s); the dialect "
                                   "finds no problem" % why)
            tally["refused by both"] = tally.get("refused by both", 0) + 1
            return
        tally["files"] = tally.get("files", 0) + 1
        check_read(probe, dialect, path, view, rng)
        table = edits(dialect, view, rng, len(files) > 1) if EDITS else []
        if one_edit:  # an existing entry set, then set to the value it has
            table = [e for e in table if e[0] == "same"][:1]
            table = [("set", e[1] + [rng.choice(MODULES[dialect].GOOD_VALUES)], True) for e in table] + table
        for op, args, must_carry in table:
            with open(path, "wb") as f:
                f.write(files[main])
            result = check_edit(probe, dialect, path, view, op, args, must_carry)
            tally[result] = tally.get(result, 0) + 1


def minimize(probe, dialect, files, seed, check):
    """Drops lines of the main file while the same check still fails."""
    main = main_name(dialect)

    def fails(data):
        try:
            check_file(probe, dialect, {**files, main: data}, random.Random(seed), {})
        except Disagreement as e:
            return e.check == check
        except Exception:
            return False
        return False

    lines = files[main].splitlines(keepends=True)
    chunk = max(1, len(lines) // 2)
    while chunk >= 1:
        i = 0
        while i < len(lines):
            trial = lines[:i] + lines[i + chunk:]
            if trial and fails(b"".join(trial)):
                lines = trial
            else:
                i += chunk
        chunk //= 2
    return b"".join(lines)


def run_generated(probe, dialect, seeds, tally, out):
    for seed in seeds:
        files = generated(dialect, random.Random(seed))
        try:
            check_file(probe, dialect, files, random.Random(seed), tally)
        except Disagreement as e:
            small = minimize(probe, dialect, files, seed, e.check)
            out.write("FAIL %s generated seed %d: %s\n" % (dialect, seed, e))
            try:
                check_file(probe, dialect, {**files, main_name(dialect): small}, random.Random(seed), {})
            except Disagreement as again:
                e = again
            out.write("the file, cut down to what still shows it (%s), where %s:\n%s\n"
                      % (main_name(dialect), e, small.decode("utf-8", "replace")))
            for name, data in files.items():
                if name != main_name(dialect):
                    out.write("with %s:\n%s\n" % (name, data.decode("utf-8", "replace")))
            return False
    return True


def probe_view_of(probe, dialect, path):
    """The probe's view of a file, with its problems: (view, problems)."""
    dump = probe.dump(dialect, path)
    return MODULES[dialect].probe_view(dump, path, None), dump.get("problems")


def check_installed(probe, dialects, rng):
    """Each installed file of the dialects read and compared, then set in one
    entry (read again by the reference) and set to the value it has."""
    global EDITS
    failed = found = 0
    for dialect in dialects:
        tally = {}
        paths = MODULES[dialect].installed()
        found += len(paths)
        for path in paths:
            with open(path, "rb") as f:
                data = f.read()
            try:
                check_file(probe, dialect, {os.path.basename(path): data}, rng, tally, one_edit=True)
            except Disagreement as e:
                print("FAIL %s %s: %s" % (dialect, path, e))
                failed += 1
        print("%s: %d installed files: %s" % (dialect, len(paths), ", ".join("%s %d" % kv for kv in sorted(tally.items()))))
    if not found:
        print("none of the dialects' packages installed files here")
        return 77
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--probe", required=True)
    parser.add_argument("--dialect", choices=["python", "git"] + list(MODULES), action="append")
    parser.add_argument("--fixtures", help="a folder of real files, read in every dialect")
    parser.add_argument("--count", type=int, default=40, help="generated files per dialect")
    parser.add_argument("--seed", type=int, help="the first seed (default 1; fuzzing: a random one)")
    parser.add_argument("--seconds", type=float, help="fuzz: consecutive seeds for this long")
    parser.add_argument("--reads-only", action="store_true", help="no edits")
    parser.add_argument("--installed", action="store_true",
                        help="the files the dialect's packages installed on this machine, each read, "
                             "set in one entry and set to the value it has (exit 77 when none)")
    parser.add_argument("--cases", help="a table of cases (systemd): file text and the view it gives")
    opts = parser.parse_args()
    global EDITS
    EDITS = not opts.reads_only
    probe = Probe(os.path.abspath(opts.probe))
    passed = failed = 0
    if opts.cases:
        failures = systemd.check_cases(opts.cases, lambda path: probe_view_of(probe, "systemd", path))
        for failure in failures:
            print("FAIL", failure)
        print("%d cases failed" % len(failures))
        return 1 if failures else 0
    if opts.installed:
        return check_installed(probe, opts.dialect or list(MODULES), random.Random(opts.seed or 1))
    for dialect in opts.dialect or ["python", "git"]:
        tally = {}
        if opts.fixtures:
            for folder, _, names in sorted(os.walk(opts.fixtures)):
                for name in sorted(names):
                    if name.endswith(".md"):
                        continue
                    path = os.path.join(folder, name)
                    try:
                        check_file(probe, dialect, {name: open(path, "rb").read()},
                                   random.Random(opts.seed or 1), tally)
                        passed += 1
                    except Disagreement as e:
                        print("FAIL %s %s: %s" % (dialect, path, e))
                        failed += 1
        if opts.seconds:
            start = time.monotonic()
            seed = opts.seed if opts.seed is not None else random.SystemRandom().randrange(1 << 30)
            print("%s: fuzzing from seed %d for %gs" % (dialect, seed, opts.seconds))
            while time.monotonic() - start < opts.seconds:
                ok = run_generated(probe, dialect, [seed], tally, sys.stdout)
                passed, failed = passed + ok, failed + (not ok)
                if not ok:
                    break
                seed += 1
        else:
            first = opts.seed if opts.seed is not None else 1
            for seed in range(first, first + opts.count):
                ok = run_generated(probe, dialect, [seed], tally, sys.stdout)
                passed, failed = passed + ok, failed + (not ok)
        print("%s: %s" % (dialect, ", ".join("%s %d" % kv for kv in sorted(tally.items()))))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
