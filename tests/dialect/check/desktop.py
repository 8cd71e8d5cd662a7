"""desktop: GLib's GKeyFile (Debian's python3-gi) as the reference reader,
and random desktop entry files for the differential checks.

glib_view gives {"groups": [[group, [[key, raw, text], ...]], ...]}: groups in
file order (a repeated group is one), keys in the order of their first
assignment (a repeated key shows its last value), `raw` as
g_key_file_get_value returns it (blanks after `=` gone, escapes as written)
and `text` as g_key_file_get_string decodes it, None where GLib refuses
the escapes.  Run under Debian's /usr/bin/python3, where gi lives.
"""
import gi

gi.require_version("GLib", "2.0")
from gi.repository import GLib  # noqa: E402

FLAGS = GLib.KeyFileFlags.KEEP_TRANSLATIONS


def _load(path):
    kf = GLib.KeyFile()
    kf.load_from_file(path, FLAGS)
    return kf


def read(path):
    """(view, None) for a file GLib accepts, as canonical() gives it; else
    (None, GLib's message)."""
    view, why = glib_view(path)
    return (canonical(view), None) if view else (None, why)


def glib_view(path):
    try:
        kf = _load(path)
    except GLib.Error as e:
        return None, e.message
    groups = []
    for group in kf.get_groups()[0]:
        entries, seen = [], set()
        # get_keys names a repeated key once per assignment; GLib reads the last.
        for key in kf.get_keys(group)[0]:
            if key in seen:
                continue
            seen.add(key)
            try:
                text = kf.get_string(group, key)
            except GLib.Error:
                text = None
            entries.append([key, kf.get_value(group, key), text])
        groups.append([group, entries])
    return {"groups": groups}, None


def string_list(path, group, key):
    """The key read as a list (g_key_file_get_string_list); None if refused."""
    try:
        return list(_load(path).get_string_list(group, key))
    except GLib.Error:
        return None


def locale_string(path, group, key, locale):
    """The key read for a locale (g_key_file_get_locale_string); None
    when it is missing, or where GLib refuses its escapes."""
    try:
        return _load(path).get_locale_string(group, key, locale)
    except GLib.Error:
        return None


def set_string(path, group, key, value):
    """The line GLib itself writes for a value: `key=escaped`."""
    kf = GLib.KeyFile()
    kf.set_string(group, key, value)
    return kf.to_data()[0].splitlines()[1]


# --- random files ---------------------------------------------------------

GROUPS = ["Desktop Entry", "Desktop Action new-window", "Desktop Action Gallery", "X-Extra",
          "Group With Spaces", "ünï", "desktop entry"]
KEYS = ["Name", "GenericName", "Comment", "Exec", "Icon", "Type", "Categories", "MimeType",
        "Keywords", "X-Custom", "name", "Key With Space", "TryExec", "Actions"]
LOCALES = ["de", "de_DE", "fr", "sr@latin", "pt_BR", "zh_TW", "en_US.UTF-8", "ca@valencia"]
VALUES = ["Text Editor", "", "vim %F", "a;b;c;", "one\\;two;three", "Utility;TextEditor;",
          "\\sleading", "trailing  ", "line\\nbreak", "tab\\there", "cr\\rhere", "back\\\\slash",
          "x = y", "# not a comment", "[not a group]", "Éditeur de texte", "日本語", "\\q bad escape",
          "end\\", "%U", "semi;colon\\;", "  padded  ", "'quoted'", "\"dq\""]
COMMENTS = ["# a comment", "#", "# Name=not an entry", "", "  # indented"]


def _pick(rng, items):
    return items[rng.randrange(len(items))]


def generate(rng):
    out = [_pick(rng, COMMENTS) for _ in range(rng.randint(0, 2))]
    for _ in range(rng.randint(1, 3)):
        out.append("[%s]" % _pick(rng, GROUPS))
        for _ in range(rng.randint(0, 7)):
            r = rng.random()
            if r < 0.15:
                out.append(_pick(rng, COMMENTS))
                continue
            key = _pick(rng, KEYS)
            if r < 0.45:
                key += "[%s]" % _pick(rng, LOCALES)
            indent = "" if rng.random() < 0.9 else _pick(rng, [" ", "\t"])
            delim = _pick(rng, ["=", "=", "=", " = ", "= ", " ="])
            out.append(indent + key + delim + _pick(rng, VALUES))
    return {"main.desktop": ("\n".join(out) + "\n").encode()}


# --- the store's view, and the edits -----------------------------------------

MAIN = "main.desktop"
ESCAPES = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}


def lenient(raw):
    """GLib's decoding, an escape it refuses kept as written (as the
    dialect reads it)."""
    out, i = [], 0
    while i < len(raw):
        if raw[i] == "\\" and i + 1 < len(raw) and raw[i + 1] in ESCAPES:
            out.append(ESCAPES[raw[i + 1]])
            i += 2
        else:
            out.append(raw[i])
            i += 1
    return "".join(out)


def canonical(view):
    """Groups and (key, value) as a GLib user reads them; where GLib refuses
    an escape, the value as the dialect reads it."""
    return [[g, [[k, lenient(raw) if text is None else text] for k, raw, text in entries]]
            for g, entries in view["groups"]]


def probe_view(dump, path, view):
    return [[s["name"], [[n, v] for n, v in s["items"]]] for s in dump["sections"]]


def intended(view, op, args):
    """The canonical view after the edit; None when there is nothing to act on."""
    groups = [[g, [list(e) for e in entries]] for g, entries in view]
    group = next((g for g in groups if g[0] == args[0]), None)
    if op == "set":
        if group is None:
            groups.append([args[0], []])
            group = groups[-1]
        entry = next((e for e in group[1] if e[0] == args[1]), None)
        if entry:
            entry[1] = args[2]
        else:
            group[1].append([args[1], args[2]])
    elif op == "delete-all":
        if group is None or not any(e[0] == args[1] for e in group[1]):
            return None
        group[1] = [e for e in group[1] if e[0] != args[1]]
    elif op == "delete-section":
        if group is None:
            return None
        groups.remove(group)
    return groups


GOOD_VALUES = ["plain", "two words", "  spaces  ", "line1\nline2", "tab\there", "back\\slash", "",
               "ünï", "a;b;", "# not a comment", "ends with blank ", "\\s literal"]
BAD_NAMES = ["bad=name", "[bad", "Name[d e]", " lead", "trail "]


def edits(view, rng):
    groups = view
    table = [("set", ["New Group", "NewKey", rng.choice(GOOD_VALUES)], True),
             ("set", ["Bad]Group", "Key", "v"], False),
             ("set", ["Desktop Entry", rng.choice(BAD_NAMES), "v"], False)]
    if groups:
        g, entries = rng.choice(groups)
        table += [("set", [g, "Added[de]", rng.choice(GOOD_VALUES)], True),
                  ("delete-section", [g], True)]
        if entries:
            k = rng.choice(entries)[0]
            table += [("set", [g, k, rng.choice(GOOD_VALUES)], True),
                      ("delete-all", [g, k], True), ("same", [g, k], True)]
    return table


def gets(view, rng, path):
    """(command, group, key, value, more args) for a few keys of the view:
    plain reads, reads as GLib's lists, and of translated keys for a few
    locales as g_key_file_get_locale_string picks them."""
    pairs = [(g, k, v) for g, entries in view for k, v in entries]
    out = []
    for g, k, v in rng.sample(pairs, min(4, len(pairs))):
        out.append(("get", g, k, v))
        items = string_list(path, g, k)
        if items is not None:
            out.append(("get-list", g, k, items))
        base = k.split("[")[0]
        # Where GLib refuses an escape, its locale read drops what the
        # dialect keeps (docs/dialects.md): nothing to compare.
        group = dict(next(entries for name, entries in view if name == g))
        if any("\\" in value for key, value in group.items() if key.split("[")[0] == base):
            continue
        for locale in ("de_DE.UTF-8", "sr@latin", "pt_BR", "fr"):
            out.append(("get-locale", g, base, locale_string(path, g, base, locale), locale))
    return out


def installed():
    import glob
    return sorted(glob.glob("/usr/share/applications/*.desktop"))


if __name__ == "__main__":
    import json
    import sys
    print(json.dumps(glib_view(sys.argv[1]), ensure_ascii=False, indent=1))
