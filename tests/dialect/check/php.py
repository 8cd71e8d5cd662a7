"""php: PHP's `parse_ini_file(FILE, true, INI_SCANNER_RAW)` (Debian's
php-cli) as the reference reader, and random php.ini files for the
differential checks.

A view is the array PHP returns, as JSON objects that keep PHP's order:
entries before the first section at the top, each section an object of
its entries, `name[]` entries an object of "0", "1", ... and `name[k]`
entries an object of k.  (A top-level `name[]` reads like a section; the
generator writes none.)
"""
import json
import os
import re
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def read(path):
    r = subprocess.run(["php", "-n", os.path.join(HERE, "php_ini.php"), path], capture_output=True)
    if r.returncode != 0:
        return None, r.stderr.decode("utf-8", "replace").strip()
    out = json.loads(r.stdout, object_pairs_hook=lambda pairs: pairs)
    ok = dict(out)
    if not ok["ok"]:
        return None, ok["error"]
    return _objects(ok["ini"]), None


def _objects(pairs):
    """PHP's ordered array as nested [[key, value], ...] lists."""
    if isinstance(pairs, list):
        return [[k, _objects(v)] for k, v in pairs]
    return pairs


# --- random files ---------------------------------------------------------

SECTIONS = ["PHP", "php", "CLI Server", "Date", "mail function", "Session", "opcache", " sp ", "a;b"]
NAMES = ["memory_limit", "Memory_Limit", "display_errors", "error_reporting", "max_input_vars",
         "date.timezone", "upload_max_filesize", "include_path", "k w", "sendmail_path", "x-y"]
ARRAYS = ["extension", "zend_extension", "opcache.blacklist"]
VALUES = ["128M", "-1", "Off", "On", "E_ALL & ~E_DEPRECATED", "\".:/usr/share/php\"", "", "UTC",
          "\"a ; b\"", "\"  padded  \"", "\"say \\\"hi\\\"\"", "a\"b", "\"a\"b\"c\"", "'single'",
          "${HOME}/x", "/usr/sbin/sendmail -t -i", "a=b", "x # hash", "ünï", "\"unterminated",
          "\"q\" \"r\"", "\\", "\"\\\\\""]
# No quote in a comment after a value: a set there is refused, as its
# comment would then change how PHP reads the new value (docs/dialects.md).
TRAILERS = ["", "", "", " ; a comment", "\t;tab", ";", " ;; two"]
COMMENTS = ["; a comment", ";", "", "  ; indented", ";memory_limit = 1G", "; [not a section]"]
# Text a tab ends: PHP reads what follows the tab as a statement of its own
# (the last two make it refuse the file).
SPLITS = ["old", "k w", "x\t", "a\tb", "memory_limit", "ünï", "yes", "a[b]"]


def _pick(rng, items):
    return items[rng.randrange(len(items))]


def _split(rng):
    """Text and a tab that end a statement before the next on the line."""
    return "" if rng.random() < 0.9 else _pick(rng, SPLITS) + _pick(rng, ["\t", "\t ", " \t", "\t\t"])


def generate(rng):
    lines = [_pick(rng, COMMENTS) for _ in range(rng.randint(0, 2))]
    for _ in range(rng.randint(1, 4)):
        lines.append(_split(rng) + "[%s]" % _pick(rng, SECTIONS))
        for _ in range(rng.randint(0, 6)):
            r = rng.random()
            if r < 0.15:
                lines.append(_split(rng) + _pick(rng, COMMENTS))
                continue
            name = _pick(rng, NAMES)
            if r < 0.3:  # lists under names of their own (PHP would mix them otherwise)
                name = _pick(rng, ARRAYS) + _pick(rng, ["[]", "[]", "[k]", "[two]", " []", "[ k]", "\t[ ]", " [ two ]"])
            indent = "" if rng.random() < 0.85 else _pick(rng, [" ", "\t"])
            delim = _pick(rng, [" = ", "=", " =", "= ", "\t=\t", " \t= "])
            head = _pick(rng, ["", "", "", "", "[%s]\t" % _pick(rng, SECTIONS)])  # an entry on a header's line
            lines.append(head + indent + _split(rng) + name + delim + _pick(rng, VALUES) + _pick(rng, TRAILERS))
    # A lone CR ends a line too.
    text = "".join(line + ("\r" if rng.random() < 0.05 else "\n") for line in lines)
    return {"php.ini": text.encode()}



def fold(text):
    """A line or name as PHP keys it: no blanks before a `[` or after it."""
    return re.sub(r"[ \t]*\[[ \t]*", "[", text)


# --- the store's view, and the edits -----------------------------------------

MAIN = "php.ini"


def _assign(array, name, value):
    """One assignment as PHP makes it: `name[]` appends, `name[k]` sets k,
    anything else replaces (where the name first stood)."""
    base, bracket, rest = name.partition("[")
    if not bracket or not rest.endswith("]"):
        for pair in array:
            if pair[0] == name:
                pair[1] = value
                return
        array.append([name, value])
        return
    offset = rest[:-1]
    inner = next((pair for pair in array if pair[0] == base), None)
    if inner is None or not isinstance(inner[1], list):
        if inner is None:
            array.append([base, []])
            inner = array[-1]
        else:
            inner[1] = []
    if offset == "":
        numbers = [int(k) for k, _ in inner[1] if k.isdigit()]
        offset = str(max(numbers) + 1 if numbers else 0)
    _assign(inner[1], offset, value)


def probe_view(dump, path, view):
    """The dump as PHP's array: entries before any section at the top (the
    dump lists them among the assignments only, with no section name)."""
    out = []
    for s, n, v in dump["assignments"]:
        if s == "":
            _assign(out, n, v)
    for s in dump["sections"]:
        if s["name"] != "":
            entries = []
            for n, v, *_ in s["entries"]:
                _assign(entries, n, v)
            out.append([s["name"], entries])
    return out


def intended(view, op, args):
    view = json.loads(json.dumps(view))
    section = next((p for p in view if p[0] == args[0] and isinstance(p[1], list)), None)
    if op == "set":
        if section is None:
            view.append([args[0], []])
            section = view[-1]
        _assign(section[1], args[1], args[2])
    elif op == "delete-all":
        if section is None or not any(p[0] == args[1] for p in section[1]):
            return None
        section[1] = [p for p in section[1] if p[0] != args[1]]
    elif op == "delete-section":
        if section is None:
            return None
        view.remove(section)
    return view


GOOD_VALUES = ["plain", "256M", "two words", "  spaces  ", "a ; b", "\"quoted\"", "", "ünï",
               "E_ALL & ~E_NOTICE", "a\\b", "x=y", "say \"hi\""]


def edits(view, rng):
    sections = [p for p in view if isinstance(p[1], list)]
    table = [("set", ["New Section", "new_key", rng.choice(GOOD_VALUES)], True),
             ("set", ["PHP", "bad{name", "v"], False), ("set", ["PHP", "yes", "v"], False),
             ("set", ["PHP", "memory_limit", "line1\nline2"], False)]
    if sections:
        s, entries = rng.choice(sections)
        table += [("set", [s, "added.key", rng.choice(GOOD_VALUES)], True), ("delete-section", [s], True)]
        # The entry edits in a section that has plain entries (most of
        # php.ini's sections hold only comments).
        full = [(s, e) for s, e in sections if any(not isinstance(v, list) for _, v in e)]
        if full:
            s, entries = rng.choice(full)
            plain = [n for n, v in entries if not isinstance(v, list)]
            n = rng.choice(plain)
            table += [("set", [s, n, rng.choice(GOOD_VALUES)], True), ("delete-all", [s, n], True),
                      ("same", [s, n], True)]
    return table


def gets(view, rng, path):
    out = []
    for s, entries in view:
        if not isinstance(entries, list):
            continue
        for n, v in entries[:3]:
            if not isinstance(v, list):
                out.append(("get", s, n, v))
            elif all(k.isdigit() for k, _ in v):
                out.append(("get-all", s, n + "[]", [x for _, x in v]))
    return out[:6]


def installed():
    import glob
    return sorted(glob.glob("/usr/lib/php/*/php.ini-*"))


if __name__ == "__main__":
    import sys
    print(json.dumps(read(sys.argv[1]), ensure_ascii=False, indent=1))
