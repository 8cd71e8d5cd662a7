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


def read(path, groups=None, cwd=None):
    if groups is None:
        with open(path, "rb") as f:
            groups = groups_of(f.read())
    view = {}
    for g in groups:
        text, why = print_defaults(path, g, cwd)
        if text is None:
            return None, why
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


def generate(rng, folder):
    """{file name: bytes}: "main.cnf" to read, and the files its `!include`
    and `!includedir` lines name, which name them under `folder` (the
    directory the files will be written to: the program resolves a
    relative name against its working directory, not the including file)."""
    files = {}
    includes = []
    if rng.random() < 0.4:
        files["inc/one.cnf"] = _file(rng, [])
        includes.append("!include " + os.path.join(folder, "inc/one.cnf"))
    if rng.random() < 0.3:
        files["conf.d/20-b.cnf"] = _file(rng, [])
        files["conf.d/10-a.cnf"] = _file(rng, [])
        files["conf.d/skipped.txt"] = b"[client]\nnot-read=1\n"
        includes.append("!includedir " + os.path.join(folder, "conf.d"))
    rng.shuffle(includes)
    files["main.cnf"] = _file(rng, includes)
    return files


if __name__ == "__main__":
    import json
    import sys
    print(json.dumps(read(sys.argv[1]), ensure_ascii=False, indent=1))
