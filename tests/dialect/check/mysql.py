"""mysql: `my_print_defaults --defaults-file=FILE GROUP` (Debian's
mariadb-client-core) as the reference reader, and random option files for
the differential checks.

A view is {group: text}: for each group asked for, the options the
program prints for it, one `--name=value` (or `--name` for an option without
a value) per line, in reading order with included files in their place.
The output is compared as text because a value may hold a line break.
"""
import os
import re
import subprocess

HEADER = re.compile(rb"^[ \t]*\[([^\]\r\n]*)\]", re.M)


def groups_of(data):
    """The group names the headers of `data` write, each once (as
    my_print_defaults compares them: case aside, leading blanks kept)."""
    seen, out = set(), []
    for m in HEADER.finditer(data):
        name = m.group(1).rstrip(b" \t").decode("utf-8", "replace")
        if name.lower() not in seen:
            seen.add(name.lower())
            out.append(name)
    return out


def print_defaults(path, group, cwd=None):
    r = subprocess.run(["my_print_defaults", "--defaults-file=" + path, group],
                       capture_output=True, cwd=cwd)
    if r.returncode != 0:
        return None, r.stderr.decode("utf-8", "replace").strip()
    return r.stdout.decode("utf-8", "replace"), None


INCLUDE = re.compile(rb"^[ \t]*!include(dir)?[ \t]+(.*?)[ \t]*$", re.M)


def files_read(path, seen=None):
    """The file and those its directives name, as the program finds them
    (relative names from its working directory: the file's folder here)."""
    seen = seen if seen is not None else []
    if path in seen or not os.path.isfile(path):
        return seen
    seen.append(path)
    with open(path, "rb") as f:
        data = f.read()
    here = os.path.dirname(path)
    for m in INCLUDE.finditer(data):
        target = os.path.join(here, m.group(2).decode("utf-8", "surrogateescape"))
        if m.group(1):
            if os.path.isdir(target):
                for name in sorted(os.listdir(target)):
                    if name.endswith(".cnf"):
                        files_read(os.path.join(target, name), seen)
        else:
            files_read(target, seen)
    return seen


def read(path):
    """{"all": {group: text}, "own": {group: text}} for every group a header
    of the file or of the files it includes names: "all" what
    my_print_defaults prints, "own" what it prints of the file's own lines
    (read from a copy without its directives).  It runs in the file's
    folder."""
    view, why = _read(path)
    if view is None:
        return None, why
    folder = os.path.dirname(os.path.abspath(path))
    with open(path, "rb") as f:
        own = INCLUDE.sub(b"", f.read())
    headed = {g.lower() for g in groups_of(own)}
    copy = os.path.join(folder, ".own-" + os.path.basename(path))
    with open(copy, "wb") as f:
        f.write(own)
    try:
        own_view = {g: print_defaults(copy, g, folder)[0] or "" for g in view if g.lower() in headed}
    finally:
        os.unlink(copy)
    return {"all": view, "own": own_view}, None


def _read(path):
    groups, lower = [], set()
    for f in files_read(os.path.abspath(path)):
        with open(f, "rb") as data:
            for g in groups_of(data.read()):
                if g.lower() not in lower:
                    lower.add(g.lower())
                    groups.append(g)
    view = {}
    # A file without groups is still read, and refused for an option
    # before the first group: asked for a group it does not name.
    for g in groups or [None]:
        text, why = print_defaults(os.path.abspath(path), g or "client", os.path.dirname(os.path.abspath(path)))
        if text is None:
            return None, why
        if g is not None:
            view[g] = text
    return view, None


def option_line(name, value):
    """How my_print_defaults prints one option."""
    return "--%s\n" % name if value is None else "--%s=%s\n" % (name, value)


# --- random files ---------------------------------------------------------

GROUPS = ["client", "mysqld", "mariadb", "client-server", "mysqldump", "CLIENT", "server",
          "mysqld_safe", "galera"]
NAMES = ["port", "socket", "skip-external-locking", "skip_external_locking", "skip-name-resolve",
         "bind-address", "bind_address", "max_allowed_packet", "character-set-server", "user",
         "password", "log-error", "Port", "innodb_buffer_pool_size"]
VALUES = ["3306", "/run/mysqld/mysqld.sock", "127.0.0.1", "16M", "", "utf8mb4", "mysql",
          "a b", "secret#hash", "semi;colon", "\"quoted # not a comment\"", "'single ; quoted'",
          "\"  padded  \"", "tab\\there", "new\\nline", "back\\\\slash", "\\\"escaped\\\"",
          "x = y", "'it''s'", "\"a\"b", "ünï", "C:\\\\path", "\\s"]
COMMENTS = ["# a comment", "; a comment", "#", ";", "", "  # indented", "#port=1"]
TRAILERS = ["", "", "", " # trailing comment", "\t# tab", "#nospace", " ; not a comment"]


def _pick(rng, items):
    return items[rng.randrange(len(items))]


def _body(rng, lines, includes):
    for _ in range(rng.randint(0, 6)):
        r = rng.random()
        if r < 0.15:
            lines.append(_pick(rng, COMMENTS))
        elif r < 0.25:
            lines.append(_pick(rng, ["", " ", "\t"]) + _pick(rng, NAMES))  # no value
        elif r < 0.3 and includes:
            lines.append(includes.pop())
        else:
            indent = "" if rng.random() < 0.85 else _pick(rng, [" ", "\t"])
            delim = _pick(rng, ["=", " = ", "= ", " ="])
            lines.append(indent + _pick(rng, NAMES) + delim + _pick(rng, VALUES) + _pick(rng, TRAILERS))


def _file(rng, includes):
    lines = [_pick(rng, COMMENTS) for _ in range(rng.randint(0, 2))]
    for _ in range(rng.randint(1, 4)):
        lines.append(_pick(rng, ["", " "]) + "[%s]" % _pick(rng, GROUPS) + _pick(rng, ["", " ", " # c"]))
        _body(rng, lines, includes)
    lines += includes
    return ("\n".join(lines) + "\n").encode()


def generate(rng):
    """{file name: bytes}: "main.cnf" to read, and the files its `!include`
    and `!includedir` lines name (relative names, which the program
    resolves from its working directory and the dialect from the including
    file's folder: the same folder here)."""
    files = {}
    includes = []
    if rng.random() < 0.4:
        files["one.inc"] = _file(rng, [])
        includes.append("!include one.inc")
    if rng.random() < 0.3:
        files["conf.d/20-b.cnf"] = _file(rng, [])
        files["conf.d/10-a.cnf"] = _file(rng, [])
        files["conf.d/skipped.txt"] = b"[client]\nnot-read=1\n"
        includes.append("!includedir conf.d")
    rng.shuffle(includes)
    files["main.cnf"] = _file(rng, includes)
    return files




# --- the store's view, and the edits -----------------------------------------

MAIN = "main.cnf"


def probe_view(dump, path, view):
    """The dump printed as my_print_defaults prints each group of `view`:
    every entry, and the file's own."""
    by_key = {s["name"].lower(): s for s in dump["sections"]}
    with open(path, "rb") as f:
        headed = {g.lower() for g in groups_of(f.read())}
    out = {"all": {}, "own": {}}
    for g in view["all"]:
        s = by_key.get(g.lower(), {"entries": []})
        out["all"][g] = "".join(option_line(n, v) for n, v, *_ in s["entries"])
        if g.lower() in headed:
            out["own"][g] = "".join(option_line(n, v) for n, v, f in s["entries"]
                                    if os.path.abspath(f) == os.path.abspath(path))
    return out


def options(text):
    """my_print_defaults' output as its options, each with its line end
    (a value may hold a line break; an option starts a line with --)."""
    return [line + "\n" for line in re.split(r"\n(?=--)", text[:-1])] if text else []


def fold(name):
    return name.replace("-", "_")


def intended(view, op, args):
    """The view after the edit: the file's own lines change, what its
    includes bring stays; a group's "all" is known where every line of it
    is the file's own (None: left to the "own" check).  A set to the
    value the option reads already, also where an included file gives it,
    changes nothing, however often the file names the option itself (with
    no line of its own, the file gains one)."""
    if op == "set" and args[2] is not None and _reads(view["all"], args[0], args[1]) == args[2] \
            and _hits(view["own"], args[0], args[1]):
        return view
    own = _intended(view["own"], op, args)
    if own is None:
        return None
    after = {"all": {}, "own": own}
    for g in list(view["all"]) + [g for g in own if g not in view["all"]]:
        before_all, before_own = view["all"].get(g), view["own"].get(g)
        if before_all not in (None, before_own):
            after["all"][g] = None
        elif g in own:
            after["all"][g] = own[g]
    return after


def matches(intended, got):
    """Groups compare without regard to case: a group's first spelling may
    change with the edit."""
    def lower(view):
        return {g.lower(): text for g, text in view.items()}
    want_all, got_all = lower(intended["all"]), lower(got["all"])
    known = {g: text for g, text in want_all.items() if text is not None}
    # A group left without options may still be named by an included file.
    seen = {g: text for g, text in got_all.items()
            if want_all.get(g, "") is not None and (g in want_all or text)}
    return lower(intended["own"]) == lower(got["own"]) and known == seen


def _hits(view, group, name):
    """The group's options of that name (spelled with - or _), in order."""
    text = next((t for g, t in view.items() if g.lower() == group.lower()), "")
    return [line for line in options(text or "") if fold(line[2:].split("=", 1)[0].rstrip("\n")) == fold(name)]


def _reads(view, group, name):
    """The value the last option of that name gives: None where it has no
    value or is not there."""
    hits = _hits(view, group, name)
    if not hits or "=" not in hits[-1]:
        return None
    return hits[-1].split("=", 1)[1][:-1]


def _intended(view, op, args):
    view = {g: options(text) for g, text in view.items()}
    group = next((g for g in view if g.lower() == args[0].lower()), None)
    name = fold(args[1]) if len(args) > 1 else None

    def named(line):
        return fold(line[2:].split("=", 1)[0].rstrip("\n")) == name

    if op == "set":
        if group is None:
            view[args[0]] = []
            group = args[0]
        lines = view[group]
        hits = [i for i, line in enumerate(lines) if named(line)]
        new = option_line(args[1] if not hits else lines[hits[-1]][2:].split("=", 1)[0].rstrip("\n"), args[2])
        if hits:
            lines[hits[-1]] = new
        else:
            lines.append(new)
    elif op == "delete-all":
        if group is None or not any(named(line) for line in view[group]):
            return None
        view[group] = [line for line in view[group] if not named(line)]
    elif op == "delete-section":
        if group is None:
            return None
        del view[group]
    return {g: "".join(lines) for g, lines in view.items()}


GOOD_VALUES = ["plain", "two words", "  spaces  ", "a # b", "a ; b", "tab\there", "back\\slash", "",
               "\"quoted\"", "'single'", "ünï", "it's", "new\nline"]


def edits(view, rng):
    table = [("set", ["newgroup", "new-option", rng.choice(GOOD_VALUES)], True)]
    view = view["own"]
    if view:
        g = rng.choice(list(view))
        table.append(("delete-section", [g], True))
        names = [line[2:].split("=", 1)[0].rstrip("\n") for line in options(view[g])]
        table.append(("set", [g, "added_option", rng.choice(GOOD_VALUES)], True))
        if names:
            n = rng.choice(names)
            table += [("set", [g, n.replace("-", "_") if rng.random() < 0.5 else n, rng.choice(GOOD_VALUES)], True),
                      ("delete-all", [g, n], True), ("same", [g, n], True)]
    return table


def gets(view, rng, path):
    """The last of a group's options of a name, asked for with `-` and `_`
    swapped; None for an option without a value."""
    out = []
    for g, text in view["all"].items():
        last = {}
        for line in options(text):
            name, eq, value = line[2:-1].partition("=")
            last[fold(name)] = (name, value if eq else None)
        for name, value in list(last.values())[:2]:
            swapped = name.translate(str.maketrans("-_", "_-"))
            # Groups compare without regard to ASCII case only.
            asked = g.upper() if g.isascii() and rng.random() < 0.3 else g
            out.append(("get", asked, swapped, value))
    return out[:6]


def installed():
    import glob
    return sorted(p for p in glob.glob("/etc/mysql/**/*.cnf", recursive=True) + ["/etc/mysql/my.cnf"]
                  if os.path.isfile(p))


if __name__ == "__main__":
    import json
    import sys
    print(json.dumps(read(sys.argv[1]), ensure_ascii=False, indent=1))
