#!/usr/bin/env bash
# The Debian packages as a user gets them: configured by the deb preset in
# a build folder of its own, made by cpack, checked by lintian (no error),
# unpacked with dpkg -x into a scratch root, and used from there only: the
# example consumers built through find_package and pkg-config, the tool,
# its man page and completions, and the Python package.
#   deb_test.sh SOURCE_DIR VERSION
set -euo pipefail
source=$1 version=$2
tmp=$(mktemp -d /tmp/pelko-deb-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
log=$tmp/build.log

cmake --preset deb -S "$source" -B "$tmp/build" >"$log" 2>&1 &&
  cmake --build "$tmp/build" --parallel "${PELKO_BUILD_JOBS:-2}" >>"$log" 2>&1 &&
  (cd "$tmp/build" && cpack -G DEB >>"$log" 2>&1) || { tail -30 "$log"; fail "the packages were not made"; }
debs=("$tmp"/build/*.deb)
[ ${#debs[@]} -eq 4 ] || fail "expected 4 packages, made: ${debs[*]}"

# lintian reports no error (as root it says it would rather not run).
lintian --fail-on error --tag-display-limit 0 "${debs[@]}" >"$tmp/lintian.log" 2>&1 ||
  { cat "$tmp/lintian.log"; fail "lintian reports errors"; }

# apt would install them together: every dependency is met (a simulation).
apt-get install -s "${debs[@]}" >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; fail "apt cannot install them"; }

root=$tmp/root
for deb in "${debs[@]}"; do dpkg -x "$deb" "$root"; done
libdir=$(cd "$root/usr/lib" && echo */libpelko.so.0 | cut -d/ -f1)
lib=$root/usr/lib/$libdir
for name in pelko pelko-platform pelko-store; do
  [ "$(readlink "$lib/lib$name.so")" = "lib$name.so.${version%%.*}" ] || fail "lib$name.so does not link to its soname"
  [ "$(objdump -p "$lib/lib$name.so.$version" | awk '$1 == "SONAME" { print $2 }')" = "lib$name.so.0" ] ||
    fail "lib$name.so.$version lacks its soname"
done
for f in usr/bin/pelko usr/share/man/man1/pelko.1.gz usr/share/man/man3/INIRENAMESECTION.3.gz \
         usr/share/man/man3/pelko_get.3.gz usr/share/bash-completion/completions/pelko \
         usr/share/zsh/vendor-completions/_pelko usr/share/fish/vendor_completions.d/pelko.fish \
         usr/include/pelko.hpp "usr/lib/$libdir/cmake/pelko/pelkoConfig.cmake" \
         "usr/lib/$libdir/pkgconfig/pelko-store.pc" usr/lib/python3/dist-packages/pelko/__init__.py; do
  [ -e "$root/$f" ] || fail "$f is not in the packages"
done
zcat "$root/usr/share/man/man3/INIRENAMESECTION.3.gz" | grep '^\.TH PELKO 3' >/dev/null ||
  fail "INIRENAMESECTION(3) is not pelko(3)"

# The consumers, built against the scratch root and run with its libraries.
export LD_LIBRARY_PATH=$lib
mkdir "$tmp/run"
printf '; test\n[Window]\nWidth=800\n[Colors]\nBackground=white\n' >"$tmp/run/app.ini"
expected=$'800\n[Window]\n[Colors]'
cp -r "$root/usr/share/doc/libpelko-dev/examples/consumer" "$tmp/cmake-consumer"
cp -r "$root/usr/share/doc/libpelko-dev/examples/consumer" "$tmp/pc-consumer"
cmake -S "$tmp/cmake-consumer" -B "$tmp/cmake-consumer/build" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" \
  >>"$log" 2>&1 && cmake --build "$tmp/cmake-consumer/build" >>"$log" 2>&1 ||
  { tail -30 "$log"; fail "find_package(pelko) build failed"; }
PKG_CONFIG_PATH=$lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=$root make -s -C "$tmp/pc-consumer" >>"$log" 2>&1 ||
  { tail -30 "$log"; fail "pkg-config build failed"; }
for program in "$tmp"/{cmake-consumer/build,pc-consumer}/{consumer,store_c,store_cpp}; do
  out=$(cd "$tmp/run" && "$program") || fail "$program failed"
  [ "$out" = "$expected" ] || fail "$program printed '$out'"
done

[ "$("$root/usr/bin/pelko" --version)" = "pelko $version" ] || fail "pelko --version"
[ "$(cd "$tmp/run" && "$root/usr/bin/pelko" get app.ini Window Width)" = 800 ] || fail "packaged pelko get"
(cd "$tmp/run" && PYTHONPATH=$root/usr/lib/python3/dist-packages /usr/bin/python3 -c '
import pelko
assert pelko.__file__.startswith(__import__("sys").argv[1]), pelko.__file__
assert pelko.IniFile("app.ini").get("Window", "Width") == "800"
' "$root") || fail "the packaged Python package"
echo "deb test passed"
