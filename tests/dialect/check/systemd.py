"""A unit file's assignments as systemd's own parser hands them to settings.

systemd ships no program that prints a unit file as it reads it, so this is
the reading rule written down from systemd.syntax(7) and systemd.unit(5),
small enough to check by eye and held to the case table in
tests/dialect/systemd_cases.json.  The store's reading is compared with it.

view(data) gives {"ok": True, "sections": [[name, [[key, [values...]], ...]], ...]}:
sections merged in order of first appearance, each key with every value
assigned to it in file order.  A header line without its closing `]`,
or whose name holds quotes, backslashes or control characters, makes
systemd refuse the whole file: {"ok": False, "error": ...}.
"""

import os
import re

WHITESPACE = " \t\n\r"


def physical_lines(data):
    """Lines as systemd's read_line ends them: LF, CR LF, lone CR, NUL."""
    lines, cur, i = [], [], 0
    while i < len(data):
        c = data[i]
        if c in "\n\r\0":
            lines.append("".join(cur))
            cur = []
            if c == "\r" and i + 1 < len(data) and data[i + 1] == "\n":
                i += 1
        else:
            cur.append(c)
        i += 1
    if cur:
        lines.append("".join(cur))
    return lines


def logical_lines(data):
    """Comment lines dropped (also inside a continuation), a line ending in an
    unescaped backslash joined to the next with the backslash as a blank."""
    out, continuation = [], None
    first = True
    for line in physical_lines(data):
        if first and line.startswith("\ufeff"):
            line = line[1:]
        first = False
        stripped = line.lstrip(WHITESPACE)
        if stripped and stripped[0] in "#;":
            continue
        text = line if continuation is None else continuation + line
        escaped = False
        for ch in text:
            escaped = False if escaped else ch == "\\"
        if escaped:
            continuation = text[:-1] + " "
            continue
        out.append(text)
        continuation = None
    if continuation is not None:
        out.append(continuation)
    return out


def view(data):
    sections, index, current = [], {}, None
    for line in logical_lines(data):
        line = line.strip(WHITESPACE)
        if not line:
            continue
        if line[0] == "[":
            if line[-1] != "]":
                return {"ok": False, "error": "invalid section header " + line}
            name = line[1:-1]
            if any(c in "\"'\\\x7f" or "\x00" < c < " " for c in name):
                return {"ok": False, "error": "bad characters in section header " + line}
            if name not in index:
                index[name] = len(sections)
                sections.append([name, []])
            current = sections[index[name]]
            continue
        if current is None or "=" not in line or line[0] == "=":
            continue  # systemd warns and ignores the line
        key, value = line.split("=", 1)
        key, value = key.strip(WHITESPACE), value.strip(WHITESPACE)
        for entry in current[1]:
            if entry[0] == key:
                entry[1].append(value)
                break
        else:
            current[1].append([key, [value]])
    return {"ok": True, "sections": sections}


def effective(values):
    """The list a setting that takes a list uses: an empty assignment resets it."""
    out = []
    for v in values:
        out = [] if v == "" else out + [v]
    return out


def read(path):
    """The view of the file at `path`, as (view, None), or (None, reason)
    for a file systemd refuses."""
    with open(path, "rb") as f:
        v = view(f.read().decode("utf-8", "surrogateescape"))
    return (canonical(v["sections"]), None) if v["ok"] else (None, v["error"])


def canonical(sections):
    """{"sections": [[name, {key: [values]}], ...]}: the order of a
    section's keys means nothing to systemd (that of a key's values does)."""
    return {"sections": [[name, {k: v for k, v in keys}] for name, keys in sections]}


# --- random files ---------------------------------------------------------

SECTIONS = ["Unit", "Service", "Install", "Socket", "Timer", "unit", "X-Extra"]
NAMES = ["Description", "ExecStart", "ExecStartPre", "Environment", "After", "Wants", "User",
         "WantedBy", "description", "Restart", "ReadWritePaths"]
VALUES = ["/usr/bin/mydaemon --flag", "", "\"A=1\" \"B=2\"", "'x y'", "network.target", "a # b",
          "x ; y", "always", "multi-user.target", "/bin/sh -c \"echo $$HOME\"", "ünï", "x=y",
          "C:\\\\path", "trailing\\\\", "  padded  "]
COMMENTS = ["# a comment", "; a comment", "#", "", "  # indented", "\t; tabbed", "#ExecStart=/bin/false"]


def _pick(rng, items):
    return items[rng.randrange(len(items))]


def _value(rng):
    value = _pick(rng, VALUES)
    if rng.random() < 0.2:
        # A continuation, maybe with comment lines inside it.
        parts = [value + " \\"]
        for _ in range(rng.randint(0, 2)):
            if rng.random() < 0.4:
                parts.append(_pick(rng, ["# inside", "; inside", "  #x=1"]))
            parts.append(_pick(rng, ["  more", "\tnext=1 \\", "last"]))
        if parts[-1].endswith("\\"):
            parts.append("end")
        value = "\n".join(parts)
    return value


def generate(rng):
    lines = [_pick(rng, COMMENTS) for _ in range(rng.randint(0, 2))]
    for _ in range(rng.randint(1, 4)):
        lines.append(_pick(rng, ["", " "]) + "[%s]" % _pick(rng, SECTIONS))
        for _ in range(rng.randint(0, 7)):
            if rng.random() < 0.15:
                lines.append(_pick(rng, COMMENTS))
                continue
            indent = "" if rng.random() < 0.85 else _pick(rng, [" ", "\t"])
            delim = _pick(rng, ["=", "=", " = ", "= "])
            lines.append(indent + _pick(rng, NAMES) + delim + _value(rng))
    return {"main.service": ("\n".join(lines) + "\n").encode()}


# --- the store's view, and the edits -----------------------------------------

MAIN = "main.service"


def probe_view(dump, path, view):
    out = []
    for s in dump["sections"]:
        keys = []
        for n, v, *_ in s["entries"]:
            entry = next((k for k in keys if k[0] == n), None)
            if entry is None:
                keys.append([n, [v]])
            else:
                entry[1].append(v)
        out.append([s["name"], keys])
    return canonical(out)


def intended(view, op, args):
    """set replaces every assignment of the entry with one; delete-all
    removes them; delete-section the section."""
    sections = [[s, {k: list(v) for k, v in keys.items()}] for s, keys in view["sections"]]
    section = next((s for s in sections if s[0] == args[0]), None)
    if op == "set":
        if section is None:
            sections.append([args[0], {}])
            section = sections[-1]
        section[1][args[1]] = [args[2]]
    elif op == "delete-all":
        if section is None or args[1] not in section[1]:
            return None
        del section[1][args[1]]
    elif op == "delete-section":
        if section is None:
            return None
        sections.remove(section)
    return {"sections": sections}


GOOD_VALUES = ["/usr/bin/mydaemon --flag", "", "\"A=1\" \"B=2\"", "two words", "a # b", "x ; y",
               "ünï", "C:\\\\path"]
BAD_VALUES = ["  spaces  ", "line1\nline2", "ends with backslash\\"]


def edits(view, rng):
    table = [("set", ["Service", "ExecStartPost", rng.choice(GOOD_VALUES)], True),
             ("set", ["Service", "ExecStart", rng.choice(BAD_VALUES)], False)]
    if view["sections"]:
        s, keys = rng.choice(view["sections"])
        table += [("set", [s, "Added", rng.choice(GOOD_VALUES)], True), ("delete-section", [s], True)]
        if keys:
            k, values = rng.choice(sorted(keys.items()))
            table += [("set", [s, k, rng.choice(GOOD_VALUES)], True), ("delete-all", [s, k], True)]
            if len(values) == 1:
                table.append(("same", [s, k], True))
    return table


def gets(view, rng, path):
    """get-all gives every assignment; get the last of the list an empty
    assignment last reset (None: reset to nothing)."""
    out = []
    for s, keys in view["sections"]:
        for k, values in list(keys.items())[:3]:
            used = effective(values)
            out += [("get-all", s, k, values), ("get", s, k, used[-1] if used else "")]
    return out[:8]


def installed():
    """Every unit file the systemd package installed (dpkg's list of it)."""
    import subprocess
    done = subprocess.run(["dpkg", "-L", "systemd"], capture_output=True, text=True)
    units = re.compile(r"^/(usr/)?lib/systemd/system/[^/]+(\.d/[^/]+\.conf)?$")
    return sorted(p for p in done.stdout.splitlines()
                  if units.match(p) and os.path.isfile(p) and not os.path.islink(p))


def check_cases(table, read):
    """Each case of the table read by this module's rules and by `read`
    (path -> (view, problems)): both must give the table's view, or both
    refuse the file.  Returns the failures."""
    import json
    import tempfile
    failures = []
    with open(table, encoding="utf-8") as f:
        cases = json.load(f)
    for case in cases:
        want = None if case.get("error") else canonical(case["sections"])
        ours = view(case["text"])
        if (canonical(ours["sections"]) if ours["ok"] else None) != want:
            failures.append("%s: the rules written here read %r" % (case["case"], ours))
        with tempfile.NamedTemporaryFile("wb", suffix=".service") as f:
            f.write(case["text"].encode())
            f.flush()
            got, problems = read(f.name)
        if (None if problems else got) != want:
            failures.append("%s: the dialect reads %r, problems %r" % (case["case"], got, problems))
    return failures
