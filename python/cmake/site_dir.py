"""Prints where, under the install prefix given as the argument, this
interpreter looks for packages, relative to the prefix: the first of its
site folders under the prefix (on Debian, lib/python3/dist-packages for /usr
and lib/python3.X/dist-packages for /usr/local), else its own rule for a
prefix of its own (lib/python3.X/site-packages), which then needs
PYTHONPATH."""
import os
import site
import sys
import sysconfig

prefix = os.path.normpath(sys.argv[1])
for folder in site.getsitepackages():
    relative = os.path.relpath(folder, prefix)
    if relative.startswith("lib"):  # not ../, not the local/ of a scheme based on /usr
        break
else:
    relative = os.path.relpath(sysconfig.get_path("platlib", "posix_prefix",
                                                  {"base": prefix, "platbase": prefix}), prefix)
print(relative)
