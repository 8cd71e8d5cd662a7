"""Random INI files that mix a dialect's rules, for the differential checks.

generate(dialect, rng) returns {file name: bytes}; "main.ini" (python) or
"main.gitconfig" (git) is the file to read, the others are files it
includes.  The mix leans on what tells readers apart: comments where a value
could be, continuation lines and blank lines inside values, names without a
value, repeated sections and entries, case variants, quotes and escapes,
subsections, include.path.  Most files are accepted by the reference
program; a few are not, and the checks skip those.
"""

import random

PY_SECTIONS = ["a", "A", "Section One", "DEFAULT", "default", "x.y", "s:1", "tox:py3", "metadata",
               "options", "[br]", "clé", " pad "]
PY_NAMES = ["key", "Key", "KEY", "name", "two words", "k.x", "with-dash", "deps", "Deps", "clé",
            "x_1", "ŒUVRE"]
PY_VALUES = ["v", "", "hello world", "a = b", "a: b", "x # not a comment", "y ; neither",
             '"quoted"', "'single'", "%(name)s", "trailing  ", "pytest>=7", "ünï", "[not a header]",
             "1", "true", "a\\b", "x\ty"]
COMMENTS = ["# a comment", "; a comment", "#", ";", "  # indented", "\t; tabbed", "#[not] = a header"]


def _pick(rng, items):
    return items[rng.randrange(len(items))]


def _py_continuation(rng, base_indent):
    lines = []
    indent = base_indent + _pick(rng, ["  ", "    ", "\t", " "])
    for _ in range(rng.randint(1, 3)):
        r = rng.random()
        if r < 0.15:
            lines.append("")  # a blank line inside the value
        elif r < 0.25:
            lines.append(indent + _pick(rng, ["# inside", "; inside"]))
        else:
            lines.append(indent + _pick(rng, ["pytest>=7", "coverage", "more text", "x = y", "[z]",
                                              "deeper: 1", "  extra"]))
    if lines and lines[-1] == "":
        lines.append(indent + "last")
    return lines


def _py_entry(rng):
    indent = "" if rng.random() < 0.85 else _pick(rng, [" ", "  ", "\t"])
    name = _pick(rng, PY_NAMES)
    if rng.random() < 0.1:
        return [indent + name]  # a name without a value
    delim = _pick(rng, ["=", " = ", ":", ": ", " :", "=  "])
    lines = [indent + name + delim + _pick(rng, PY_VALUES)]
    if rng.random() < 0.25:
        lines += _py_continuation(rng, indent)
    return lines


def _opening(rng):
    """Comments and blank lines before the first header."""
    return [_pick(rng, COMMENTS + [""]) for _ in range(rng.randint(0, 2))]


def _body(rng, out, entry, comment_rate, blank_rate):
    """A section's lines after its header: entries, comments, blank lines."""
    for _ in range(rng.randint(0, 5)):
        r = rng.random()
        if r < comment_rate:
            out.append(_pick(rng, COMMENTS))
        elif r < comment_rate + blank_rate:
            out.append("")
        else:
            lines = entry(rng)
            out += lines if isinstance(lines, list) else [lines]


def python_file(rng):
    out = _opening(rng)
    if rng.random() < 0.03:
        out.append("orphan = before any header")  # refused by configparser
    for _ in range(rng.randint(1, 5)):
        name = _pick(rng, PY_SECTIONS)
        header = "[%s]" % name
        if rng.random() < 0.1:
            header = _pick(rng, [" ", "\t"]) + header
        if rng.random() < 0.1:
            header += _pick(rng, [" # c", " ; c", " trailing"])
        out.append(header)
        _body(rng, out, _py_entry, 0.15, 0.1)
        if rng.random() < 0.5:
            out.append("")
    return _join(rng, out)


GIT_SECTIONS = ["core", "Core", "user", 'remote "origin"', 'remote "Origin"', 'branch "feat/x"',
                'alias', 'sub "with \\" quote"', 'sub "back\\\\slash"', "a.B", 'a "B"', "a.b",
                'url "https://x/"', 'sub ""', "x-y"]
GIT_NAMES = ["name", "Name", "url", "fetch", "k", "K", "long-name", "x1", "bare", "path2"]
GIT_VALUES = ["v", "", "hello world", '"  spaced  "', '"a # b"', '"a ; b"', "a # comment", "a ; comment",
              '"tab\\there"', '"line\\nbreak"', '"q\\"uote"', '"back\\\\slash"', "back\\\\slash",
              "x \\b", '"trailing "  # c', "1", "true", "+refs/heads/*:refs/remotes/origin/*",
              "mixed \"quoted part\" text", "ünï", "a\\\nb"]


def _git_entry(rng):
    indent = _pick(rng, ["\t", "\t", "", "  "])
    name = _pick(rng, GIT_NAMES)
    if rng.random() < 0.1:
        return indent + name + _pick(rng, ["", "", "", "", " # bare"])  # a name without "=" is true
    delim = _pick(rng, [" = ", "=", " =", "= "])
    return indent + name + delim + _pick(rng, GIT_VALUES)


def git_file(rng, includes=None):
    out = _opening(rng)
    for _ in range(rng.randint(1, 5)):
        header = "[%s]" % _pick(rng, GIT_SECTIONS)
        if rng.random() < 0.1:
            header += _pick(rng, [" # c", " ; c", "\tk = on the header line"])
        out.append(header)
        _body(rng, out, _git_entry, 0.12, 0.08)
        if includes and rng.random() < 0.3:
            out.append("[include]")
            out.append("\tpath = " + includes.pop())
        if rng.random() < 0.05:
            out.append('[includeIf "gitdir:/nowhere/"]')
            out.append("\tpath = never-read.gitconfig")
    if rng.random() < 0.02:
        out.append("[bad section")  # refused by git
    return _join(rng, out)


def _join(rng, lines):
    eol = "\r\n" if rng.random() < 0.1 else "\n"
    text = eol.join(lines)
    if rng.random() < 0.9:
        text += eol
    return text.encode("utf-8")


def generate(dialect, rng):
    if dialect == "python":
        return {"main.ini": python_file(rng)}
    names = ["inc%d.gitconfig" % i for i in range(rng.choice([0, 0, 1, 2]))]
    files = {name: git_file(rng) for name in names}
    files["main.gitconfig"] = git_file(rng, includes=list(names))
    return files


MAIN = {"python": "main.ini", "git": "main.gitconfig"}


if __name__ == "__main__":
    import sys
    dialect, seed = sys.argv[1], int(sys.argv[2])
    files = generate(dialect, random.Random(seed))
    sys.stdout.buffer.write(files[MAIN[dialect]])
