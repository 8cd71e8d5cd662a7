"""systemd+drop-ins: which drop-ins a unit is read with, and in what order,
held to systemd's own loader.

systemd ships no reader that prints a unit with its drop-ins without a
running manager (`systemctl cat` needs one, and refuses --root), but
`systemd-analyze verify UNIT` loads the unit the way the manager does,
drop-ins and all, and warns about every unknown setting with the file and
line it stands in.  Each file here sets an unknown `Probe=` to its own
name, so those warnings name the files systemd read, in the order it read
them; the dialect must read the same files in the same order.

Random layouts beside one unit: its own folder, the template's, each
prefix's up to a dash and the type's, with folders and files that must not
be read (other units' folders, names not ending in `.conf`, hidden files),
names repeated across folders (the more specific masks the rest) and
masks linked to /dev/null.

The units Debian's systemd package installs with drop-ins beside them
(`/lib/systemd/system/*.d/`) are checked the same way on a copy
(--installed), each file given a `Probe=` line at its end.

A unit in a folder of the unit search path reads the drop-ins of every
folder of it (--search-path): random layouts in a root folder made for
the check, the unit in one folder of the path and drop-in folders in any,
are held to `systemd-analyze --offline=true --root=ROOT security UNIT`,
whose debug log lists the drop-ins the loader applied ("DropIn Path:", in
order); the dialect reads the same root through $PELKO_UNIT_ROOT.  Offline
under a root systemd leaves out the folders of generators and transient
units, so the layouts use the path's other folders.

  dropins.py --probe PATH [--count N] [--seed N]
  dropins.py --probe PATH --installed
  dropins.py --probe PATH --search-path [--count N] [--seed N]
"""
import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

UNITS = ["foo.service", "foo-bar-baz.service", "a-b@x.service", "a-b-c@inst-1.service", "web.service"]
FOLDERS = ["foo.service.d", "foo-bar-baz.service.d", "foo-bar-.service.d", "foo-.service.d", "a-b@x.service.d",
           "a-b@.service.d", "a-b-c@inst-1.service.d", "a-b-c@.service.d", "a-b-.service.d", "a-.service.d",
           "web.service.d", "service.d",
           # never read for these units
           "foo.d", "bar.service.d", "socket.d", "foo.service.d.bak", "a-b@y.service.d", "foo-bar-baz.socket.d"]
NAMES = ["10-a.conf", "20-b.conf", "override.conf", "50 space.conf", "20-b.conf.bak", ".hidden.conf", "99-z.conf"]
WARNING = re.compile(r"^(.*):\d+: Unknown key '?Probe'?")


def layout(rng, root):
    unit = rng.choice(UNITS)
    with open(os.path.join(root, unit), "w") as f:
        f.write("[Unit]\nDefaultDependencies=no\n[Service]\nExecStart=/bin/true\nProbe=%s\n" % unit)
    for folder in rng.sample(FOLDERS, rng.randint(1, len(FOLDERS))):
        os.mkdir(os.path.join(root, folder))
        for name in rng.sample(NAMES, rng.randint(0, 4)):
            path = os.path.join(root, folder, name)
            if rng.random() < 0.15:
                os.symlink("/dev/null", path)  # a mask
            else:
                with open(path, "w") as f:
                    f.write("[Service]\nProbe=%s/%s\n" % (folder, name))
    return unit


def systemd_reads(root, unit):
    """The files systemd-analyze read the unit from, in order: up to another
    unit's file, or a file named twice (the unit has no default
    dependencies, so no other service is loaded to read the type's folder
    too)."""
    done = subprocess.run(["systemd-analyze", "verify", "--man=no", os.path.join(root, unit)],
                          capture_output=True, text=True)
    seen = []
    for line in (done.stdout + done.stderr).splitlines():
        m = WARNING.match(line)
        if not m:
            continue
        path = os.path.relpath(m.group(1), root)
        if path in seen or (seen and "/" not in path):  # another unit's files begin
            break
        seen.append(path)
    return seen


def usable(files, unit):
    """Does systemd-analyze name the unit itself (it does wherever it can
    load units at all)?"""
    return bool(files) and files[0] == unit


def dialect_reads(probe, root, unit):
    done = subprocess.run([probe, "systemd+drop-ins", os.path.join(root, unit), "dump"], capture_output=True)
    if done.returncode != 0:
        raise RuntimeError("probe exit %d: %s" % (done.returncode, done.stderr.decode()))
    dump = json.loads(done.stdout)
    return [v for s in dump["sections"] for n, v, *_ in s["entries"] if n == "Probe"]


SYSTEM = "/lib/systemd/system"


def installed(probe):
    """Each unit of SYSTEM that has a drop-in folder of its own name, read
    from a copy of SYSTEM's drop-in folders beside a unit of that name, with
    a probe line added to every file; (units checked, failures)."""
    units = sorted(name[:-2] for name in os.listdir(SYSTEM)
                   if name.endswith(".d") and os.path.isfile(os.path.join(SYSTEM, name[:-2])))
    failures = []
    for unit in units:
        with tempfile.TemporaryDirectory(prefix="pelko-dropins-") as root:
            # The unit's own settings do not choose its drop-ins; without
            # its dependencies no other unit is loaded to read folders too.
            # The others too, so that one loaded as a dependency starts its
            # files with its own and ends the unit's list (systemd_reads).
            for other in units:
                with open(os.path.join(root, other), "w") as f:
                    f.write("[Unit]\nDefaultDependencies=no\n")
                    if other.endswith(".service"):
                        f.write("[Service]\nExecStart=/bin/true\n")
            for name in os.listdir(SYSTEM):
                if name.endswith(".d") and os.path.isdir(os.path.join(SYSTEM, name)):
                    shutil.copytree(os.path.join(SYSTEM, name), os.path.join(root, name), symlinks=True)
            for folder, _, names in os.walk(root):
                for name in names:
                    path = os.path.join(folder, name)
                    if not os.path.islink(path):
                        with open(path, "a") as f:
                            f.write("\n[Unit]\nProbe=%s\n" % os.path.relpath(path, root))
            want, got = systemd_reads(root, unit), dialect_reads(probe, root, unit)
            if not usable(want, unit):
                return [], ["systemd-analyze verify loads no unit here"]
            if want != got:
                failures.append("%s: systemd reads %s; the dialect %s" % (unit, want, got))
            print("%s: %s" % (unit, ", ".join(got)))
    return units, failures


# The unit search path as systemd-analyze reads it offline under a root.
SEARCH = ["etc/systemd/system.control", "run/systemd/system.control", "etc/systemd/system",
          "etc/systemd/system.attached", "run/systemd/system", "run/systemd/system.attached",
          "usr/local/lib/systemd/system", "lib/systemd/system", "usr/lib/systemd/system"]
DROPIN = re.compile(r"^\s*DropIn Path: (.*)$")


def search_layout(rng, root):
    """A unit in one folder of the search path, drop-in folders in several;
    names repeat across folders, some files are masks (a link to /dev/null,
    or empty)."""
    unit = rng.choice(UNITS)
    home = os.path.join(root, rng.choice(SEARCH))
    os.makedirs(home)
    with open(os.path.join(home, unit), "w") as f:
        f.write("[Unit]\nDefaultDependencies=no\n[Service]\nExecStart=/bin/true\nProbe=%s\n"
                % os.path.relpath(os.path.join(home, unit), root))
    # Mostly folders of names near the unit's, which it may read.
    near = [f for f in FOLDERS if f == "service.d" or unit.startswith(f.split("@")[0].split(".")[0].rstrip("-"))]
    for _ in range(rng.randint(1, 8)):
        folder = os.path.join(root, rng.choice(SEARCH), rng.choice(near if rng.random() < 0.7 else FOLDERS))
        os.makedirs(folder, exist_ok=True)
        for name in rng.sample(NAMES, rng.randint(1, 3)):
            path = os.path.join(folder, name)
            if os.path.lexists(path):
                continue
            mask = rng.random()
            if mask < 0.1:
                os.symlink("/dev/null", path)
            elif mask < 0.2:
                open(path, "w").close()
            else:
                with open(path, "w") as f:
                    f.write("[Service]\nProbe=%s\n" % os.path.relpath(path, root))
    return os.path.relpath(os.path.join(home, unit), root)


def is_mask(path):
    return os.path.realpath(path) == "/dev/null" or os.path.getsize(path) == 0


def systemd_search_reads(root, unit):
    """The unit and the drop-ins systemd applies to it, masks left out (they
    set nothing); None where systemd-analyze loads no unit here."""
    done = subprocess.run(["systemd-analyze", "--offline=true", "--root=" + root, "security",
                           os.path.basename(unit)], capture_output=True, text=True,
                          env=dict(os.environ, SYSTEMD_LOG_LEVEL="debug"))
    paths = []
    for line in (done.stdout + done.stderr).splitlines():
        m = DROPIN.match(line)
        if m and m.group(1) not in paths:
            paths.append(m.group(1))
    if "Fragment Path: " + os.path.join(root, unit) not in done.stdout + done.stderr:
        return None
    return [unit] + [os.path.relpath(p, root) for p in paths if not is_mask(p)]


def search_path(probe, first, count):
    failed = 0
    for seed in range(first, first + count):
        with tempfile.TemporaryDirectory(prefix="pelko-unit-root-") as root:
            unit = search_layout(random.Random(seed), root)
            want = systemd_search_reads(root, unit)
            if want is None:
                print("systemd-analyze --offline loads no unit here")
                return 77
            old = os.environ.get("PELKO_UNIT_ROOT")
            os.environ["PELKO_UNIT_ROOT"] = root
            try:
                got = dialect_reads(probe, root, unit)
            finally:
                if old is None:
                    del os.environ["PELKO_UNIT_ROOT"]
                else:
                    os.environ["PELKO_UNIT_ROOT"] = old
            if want != got:
                failed += 1
                listing = sorted(os.path.relpath(os.path.join(d, n), root)
                                 for d, _, names in os.walk(root) for n in names)
                print("FAIL seed %d, %s: systemd reads %s; the dialect %s\nfiles: %s"
                      % (seed, unit, want, got, listing))
    print("%d search-path layouts, %d failed" % (count, failed))
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--probe", required=True)
    parser.add_argument("--count", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--installed", action="store_true", help="the units of %s with drop-ins" % SYSTEM)
    parser.add_argument("--search-path", action="store_true", help="units in the unit search path of a root")
    opts = parser.parse_args()
    if not shutil.which("systemd-analyze"):
        print("systemd-analyze is not installed")
        return 77
    if opts.search_path:
        return search_path(opts.probe, opts.seed, opts.count)
    if opts.installed:
        units, failures = installed(opts.probe)
        if not units and failures:
            print(failures[0])
            return 77
        for failure in failures:
            print("FAIL", failure)
        print("%d installed units with drop-ins, %d failed" % (len(units), len(failures)))
        return 1 if failures else 0 if units else 77
    failed = 0
    for seed in range(opts.seed, opts.seed + opts.count):
        with tempfile.TemporaryDirectory(prefix="pelko-dropins-") as root:
            unit = layout(random.Random(seed), root)
            want, got = systemd_reads(root, unit), dialect_reads(opts.probe, root, unit)
            if not usable(want, unit):
                print("systemd-analyze verify loads no unit here: %s" % want)
                return 77
            if want != got:
                failed += 1
                listing = sorted(os.path.join(d, n) for d, _, names in os.walk(root) for n in names)
                print("FAIL seed %d, %s: systemd reads %s; the dialect %s\nfiles: %s"
                      % (seed, unit, want, got, [os.path.relpath(p, root) for p in listing]))
    print("%d layouts, %d failed" % (opts.count, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
