#!/usr/bin/env bash
# The package as users install it, used from outside the tree:
#   install_test.sh BUILD_DIR SOURCE_DIR PYTHON cmake|pip
# cmake: `cmake --install` into a temporary prefix, in the folder where the
# interpreter would find it under the configured prefix.  pip: `pip wheel`
# (offline) from a copy of the sources, then, as on a second machine
# without them, `pip install --no-index` of the wheel into a new virtual
# environment (the wheel carries the libraries).
set -euo pipefail
build=$1 source=$2 python=$3 how=$4
tmp=$(mktemp -d /tmp/pelko-python-XXXXXX)
trap 'rm -rf "$tmp"' EXIT

case $how in
  cmake)
    cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log"
    package=$(dirname "$(find "$tmp/prefix" -path '*/pelko/__init__.py')")
    site=$(dirname "$package")
    # Under the configured prefix (/usr/local by default) that folder is one
    # the interpreter searches.
    prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
    "$python" - "$prefix/${site#"$tmp/prefix/"}" <<'PY'
import site, sys
assert sys.argv[1] in site.getsitepackages() or not sys.argv[1].startswith("/usr/"), (
    sys.argv[1], site.getsitepackages())
PY
    run() { (cd "$tmp" && PYTHONPATH="$site" "$python" "$@"); } ;;
  pip)
    # A copy of the sources, so the in-tree build leaves the checkout alone.
    mkdir "$tmp/src"
    tar -C "$source" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./python/build \
      -cf - . | tar -C "$tmp/src" -xf -
    "$python" -m pip wheel -q --no-build-isolation --no-deps --no-index -w "$tmp/wheels" "$tmp/src/python" \
      >"$tmp/pip.log" 2>&1 || { cat "$tmp/pip.log" >&2; exit 1; }
    rm -rf "$tmp/src"
    "$python" -m venv --system-site-packages "$tmp/venv"
    "$tmp/venv/bin/pip" install -q --no-index "$tmp"/wheels/pelko-*.whl >"$tmp/pip.log" 2>&1 ||
      { cat "$tmp/pip.log" >&2; exit 1; }
    run() { (cd "$tmp" && "$tmp/venv/bin/python" "$@"); } ;;
esac

run - "$tmp" <<'PY'
import os, sys
import pelko
from pelko import exports
root = sys.argv[1]
assert pelko.__file__.startswith(root), pelko.__file__  # the installed copy, not the build tree
package = os.path.dirname(pelko.__file__)
assert os.path.exists(os.path.join(package, "py.typed"))
path = os.path.join(root, "app.ini")
f = pelko.IniFile(path)
f.set("Colors", "Background", "blue")
names = [None, None]
exports.INIGETSECTIONS(path, names)
assert names == [None, "Colors"] and f["Colors"]["Background"] == "blue"
try:
    exports.INIGETSECTIONCOUNT(path + ".missing")
except exports.RaisedError as error:
    assert error.code == 20013
else:
    raise AssertionError("no error raised")
PY
echo "the $how install works"
