"""The reference programs' reads of a file, as one canonical view.

python: configparser.ConfigParser(interpolation=None, strict=False,
        allow_no_value=True) reading the file as UTF-8.
git:    `git config -f FILE --includes --list -z` (and --get-all).

A view is plain data that compares with ==:

  python  {"defaults": [[name, value], ...],
           "sections": [[section, [[name, value], ...]], ...]}
          every section's own entries (DEFAULT's apart), each name once, in
          the order it first appears, with the value of its last
          assignment; None is a name without a value.
  git     [[section, name, value], ...]: every assignment in file order,
          included files in their place; section is "core" or
          "remote.origin" (subsection as written, section lower-cased),
          name lower-cased, None a name without "=".

read() returns (view, None) for a file the program accepts, and
(None, reason) for one it refuses: configparser raises (any exception,
also the AttributeError it meets on a continuation of a name without a
value), git exits non-zero.
"""

import configparser
import os
import subprocess

DEFAULT = "DEFAULT"


def python_parser():
    return configparser.ConfigParser(interpolation=None, strict=False, allow_no_value=True)


def python_view_of(parser):
    """The canonical view of a configparser that has read (or edited) a file."""
    own = parser._sections  # the section's own entries, without DEFAULT's
    return {
        "defaults": [[k, v] for k, v in parser._defaults.items()],
        "sections": [[s, [[k, v] for k, v in own[s].items()]] for s in parser.sections()],
    }


def python_read(path):
    parser = python_parser()
    try:
        with open(path, encoding="utf-8") as f:
            parser.read_file(f, source=path)
    except Exception as e:  # configparser's own errors and its crashes alike
        return None, "%s: %s" % (type(e).__name__, str(e).splitlines()[0] if str(e) else "")
    return python_view_of(parser), None


def python_get(view, section, name):
    """What parser.get(section, name) returns: the section's own value, else
    DEFAULT's; KeyError when neither has it (or the section is missing)."""
    sections = dict((s, dict(e)) for s, e in view["sections"])
    defaults = dict(view["defaults"])
    if section == DEFAULT:
        return defaults[name.lower()]
    own = sections[section]
    key = name.lower()
    return own[key] if key in own else defaults[key]


def _git_env(home):
    env = {k: v for k, v in os.environ.items() if not k.startswith("GIT_")}
    # Only the file named is read: no system or global file, and "~" in an
    # include names the given home, not the caller's.
    env.update(HOME=home, GIT_CONFIG_NOSYSTEM="1", GIT_CONFIG_GLOBAL="/dev/null",
               GIT_CEILING_DIRECTORIES="/", LC_ALL="C")
    return env


def git(path, *args):
    """Runs `git config -f PATH --includes -z ARGS...`; returns the completed
    process.  It runs in the file's folder, outside any repository."""
    path = os.path.abspath(path)
    folder = os.path.dirname(path)
    return subprocess.run(["git", "config", "-f", path, "--includes", "-z", *args],
                          cwd=folder, env=_git_env(folder), capture_output=True)


def split_key(key):
    """"remote.Origin.url" -> ("remote.Origin", "url")."""
    section, _, name = key.rpartition(".")
    return section, name


def git_records(out):
    """The (key, value) records of -z output; value None for a bare name."""
    records = []
    for item in out.split(b"\0")[:-1]:
        key, newline, value = item.partition(b"\n")
        records.append((key.decode("utf-8", "surrogateescape"),
                        value.decode("utf-8", "surrogateescape") if newline else None))
    return records


def git_read(path):
    done = git(path, "--list")
    if done.returncode != 0:
        return None, done.stderr.decode("utf-8", "replace").strip() or "exit %d" % done.returncode
    return [[*split_key(k), v] for k, v in git_records(done.stdout)], None


def git_get_all(path, section, name):
    """Every value of section.name as `git config --get-all` prints them
    (a bare name prints as ""); [] when there is none."""
    done = git(path, "--get-all", section + "." + name)
    if done.returncode == 1:
        return []
    if done.returncode != 0:
        raise RuntimeError(done.stderr.decode("utf-8", "replace"))
    return [v.decode("utf-8", "surrogateescape") for v in done.stdout.split(b"\0")[:-1]]


def read(dialect, path):
    return {"python": python_read, "git": git_read}[dialect](path)
