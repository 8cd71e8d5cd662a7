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
NAMES = ["memory_limit", "Memory_Limit", "display_errors", "error_reporting", "extension",
         "date.timezone", "upload_max_filesize", "include_path", "k w", "sendmail_path", "x-y"]
VALUES = ["128M", "-1", "Off", "On", "E_ALL & ~E_DEPRECATED", "\".:/usr/share/php\"", "", "UTC",
          "\"a ; b\"", "\"  padded  \"", "\"say \\\"hi\\\"\"", "a\"b", "\"a\"b\"c\"", "'single'",
          "${HOME}/x", "/usr/sbin/sendmail -t -i", "a=b", "x # hash", "ünï", "\"unterminated",
          "\"q\" \"r\"", "\\", "\"\\\\\""]
TRAILERS = ["", "", "", " ; a comment", "\t;tab", ";", " ;\"quote in comment"]
COMMENTS = ["; a comment", ";", "", "  ; indented", ";memory_limit = 1G", "; [not a section]"]


def _pick(rng, items):
    return items[rng.randrange(len(items))]


def generate(rng):
    lines = [_pick(rng, COMMENTS) for _ in range(rng.randint(0, 2))]
    for _ in range(rng.randint(1, 4)):
        lines.append("[%s]" % _pick(rng, SECTIONS))
        for _ in range(rng.randint(0, 6)):
            r = rng.random()
            if r < 0.15:
                lines.append(_pick(rng, COMMENTS))
                continue
            name = _pick(rng, NAMES)
            if r < 0.3:
                name += _pick(rng, ["[]", "[]", "[k]", "[two]"])
            indent = "" if rng.random() < 0.85 else _pick(rng, [" ", "\t"])
            delim = _pick(rng, [" = ", "=", " =", "= ", "\t=\t"])
            lines.append(indent + name + delim + _pick(rng, VALUES) + _pick(rng, TRAILERS))
    return {"php.ini": ("\n".join(lines) + "\n").encode()}


if __name__ == "__main__":
    import sys
    print(json.dumps(read(sys.argv[1]), ensure_ascii=False, indent=1))
