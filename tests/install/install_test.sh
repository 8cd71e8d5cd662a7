#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses only the installed
# copy: builds the example consumers (the exports in C, the store's own API
# in C and C++) outside the tree through find_package and through
# pkg-config and runs them, then runs the installed tool, its man pages and
# its bash completion.
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION [SANITIZERS]
set -euo pipefail
build=$1 source=$2 version=$3
# A sanitized library needs its run time in the consumer too.
sanitize=${4:+-fsanitize=$4}
tmp=$(mktemp -d /tmp/pelko-install-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"

for f in include/pelko.h include/pelko_host.h include/pelko_window.h include/pelko_store.h include/pelko.hpp \
         bin/pelko lib/cmake/pelko/pelkoConfig.cmake lib/cmake/pelko/pelkoConfigVersion.cmake \
         lib/pkgconfig/pelko.pc lib/pkgconfig/pelko-store.pc share/man/man1/pelko.1 share/man/man3/pelko.3 \
         share/man/man3/pelko_store.3 share/bash-completion/completions/pelko share/zsh/site-functions/_pelko \
         share/fish/vendor_completions.d/pelko.fish; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
for lib in pelko pelko-platform pelko-store; do
  [ "$(readlink "$prefix/lib/lib$lib.so")" = "lib$lib.so.${version%%.*}" ] || fail "lib$lib.so does not link to its soname"
  [ -f "$prefix/lib/lib$lib.so.$version" ] || fail "lib$lib.so.$version is missing"
done

# The consumer reads app.ini in its current folder.
mkdir "$tmp/run"
printf '; test\n[Window]\nWidth=800\n[Colors]\nBackground=white\n' >"$tmp/run/app.ini"
expected=$'800\n[Window]\n[Colors]'
cp -r "$source/examples/consumer" "$tmp/cmake-consumer"
cp -r "$source/examples/consumer" "$tmp/pc-consumer"

# Runs a consumer in the run folder and checks that it used the installed
# library it links (libpelko, or libpelko-store for the store's API).
check_consumer() {
  local program=$1 how=$2 lib=${3:-libpelko} out
  out=$(cd "$tmp/run" && "$program") || fail "$how: $program failed"
  [ "$out" = "$expected" ] || fail "$how: $program printed '$out'"
  # grep reads all of the output: grep -q would stop early and, under
  # pipefail, fail the pipeline by the writer's SIGPIPE.
  ldd "$program" | grep "$lib.so.0 => $prefix/lib/" >/dev/null || fail "$how: $lib is not the installed one"
}

# Asked for C++14, the C++ consumer is raised to pelko::store's C++17.
cmake -S "$tmp/cmake-consumer" -B "$tmp/cmake-consumer/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_STANDARD=14 -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" \
  >"$tmp/cmake.log" || { cat "$tmp/cmake.log"; fail "find_package(pelko) failed"; }
cmake --build "$tmp/cmake-consumer/build" >>"$tmp/cmake.log" || { cat "$tmp/cmake.log"; fail "CMake build failed"; }
check_consumer "$tmp/cmake-consumer/build/consumer" find_package
check_consumer "$tmp/cmake-consumer/build/store_c" find_package libpelko-store
check_consumer "$tmp/cmake-consumer/build/store_cpp" find_package libpelko-store

# The Makefile's own rpath from pkg-config's libdir finds the libraries.
PKG_CONFIG_PATH=$prefix/lib/pkgconfig make -s -C "$tmp/pc-consumer" CFLAGS="-Wall -Wextra -Werror $sanitize" \
  CXXFLAGS="-Wall -Wextra -Werror $sanitize" LDFLAGS="$sanitize" >"$tmp/make.log" 2>&1 ||
  { cat "$tmp/make.log"; fail "pkg-config build failed"; }
check_consumer "$tmp/pc-consumer/consumer" pkg-config
check_consumer "$tmp/pc-consumer/store_c" pkg-config libpelko-store
check_consumer "$tmp/pc-consumer/store_cpp" pkg-config libpelko-store
# Without CMake, an older standard is told what the header needs.
echo '#include <pelko.hpp>' >"$tmp/old.cpp"
if c++ -std=c++14 -fsyntax-only $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags pelko-store) \
     "$tmp/old.cpp" >"$tmp/old.log" 2>&1 || ! grep -q "pelko.hpp needs C++17" "$tmp/old.log"; then
  cat "$tmp/old.log"; fail "C++14 was not told that pelko.hpp needs C++17"
fi
for pc in pelko pelko-store; do
  [ "$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --modversion $pc)" = "$version" ] || fail "$pc.pc version"
done

# The version file refuses a newer major version.
mkdir "$tmp/too-new"
printf 'cmake_minimum_required(VERSION 3.16)\nproject(p NONE)\nfind_package(pelko %s REQUIRED)\n' \
  "$((${version%%.*} + 1)).0" >"$tmp/too-new/CMakeLists.txt"
if cmake -S "$tmp/too-new" -B "$tmp/too-new/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1; then
  fail "find_package accepted a newer major version"
fi

# The installed tool finds its libraries from wherever the prefix is.
mv "$prefix" "$tmp/moved"
prefix=$tmp/moved
[ "$("$prefix/bin/pelko" --version)" = "pelko $version" ] || fail "pelko --version"
[ "$(cd "$tmp/run" && "$prefix/bin/pelko" get app.ini Window Width)" = 800 ] || fail "installed pelko get"

for page in man1/pelko.1 man3/pelko.3 man3/pelko_store.3; do
  warnings=$(groff -man -ww -z "$prefix/share/man/$page" 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
  grep -q "^\.TH PELKO\(_STORE\)\? [13] .* \"pelko $version\"" "$prefix/share/man/$page" || fail "$page lacks the version"
done

# A page under the name of each export and each pelko_ function, and every
# reference to a page of ours, NAME(N), names one that is installed.
man=$prefix/share/man
for name in $(nm -D --defined-only "$prefix/lib/libpelko.so" | awk '$2 == "T" { print $3 }') \
            $(nm -D --defined-only "$prefix/lib/libpelko-store.so" | awk '$2 == "T" && $3 ~ /^pelko_/ { print $3 }'); do
  [ -e "$man/man3/$name.3" ] || fail "no man page under $name(3)"
done
for page in "$man"/man*/*; do
  [ -L "$page" ] && continue
  for ref in $(groff -man -Tascii -P-cbou -rLL=1000n -rHY=0 "$page" 2>/dev/null |
               grep -o '\b[A-Za-z_][A-Za-z0-9_]*([0-9])' | sort -u); do
    name=${ref%(*} section=${ref#*(} section=${section%)}
    case $name in
      pelko* | INI* | WEP | ___EXPORTEDSTUB)
        [ -e "$man/man$section/$name.$section" ] || fail "${page#$man/} refers to $ref, which is not installed" ;;
    esac
  done
done

# Completion: commands, then section and entry names from the file.
completions=$(cd "$tmp/run" && bash -c '
  source "$1"
  complete_words() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); _pelko; echo "${COMPREPLY[*]}"; }
  complete_words "$2" "rename-s"
  complete_words "$2" get app.ini ""
  complete_words "$2" get --default=x app.ini Colors "B"
' _ "$prefix/share/bash-completion/completions/pelko" "$prefix/bin/pelko")
[ "$completions" = $'rename-section\nWindow Colors\nBackground' ] || fail "completion gave: $completions"

# zsh's and fish's: the same answers, also for a name with a blank and a
# quote, and options with their values skipped.  zsh's completion builtins
# are stood in for by functions that print what they are given.
printf "[it's here]\nk=v\n" >>"$tmp/run/app.ini"
expected=$'rename-section\nColors\nWindow\nit\'s here\nBackground\n--default=\n--dialect=\n--drop-ins\n--dialect=\n--drop-ins\n--null\n--verbose\n-z'
completions=$(cd "$tmp/run" && zsh -f -c '
  fpath=("$1" $fpath)
  autoload -Uz _pelko
  compadd() {
    while [[ $1 == -* && $1 != -- ]]; do [[ $1 == -S ]] && shift; shift; done
    [[ $1 == -- ]] && shift
    local a; for a; do [[ $a == ${PREFIX}* && $a != -(-|-help) ]] && print -r -- "$a"; done
  }
  _describe() { local a; for a in ${(P)2}; do [[ $a == ${PREFIX}* ]] && print -r -- "${a%%:*}"; done; }
  complete_words() { words=("$2" "${@:3}"); CURRENT=$(($# - 1)); PREFIX=${words[-1]}; _pelko | LC_ALL=C sort; }
  complete_words x "$2" "rename-s"
  complete_words x "$2" set --wait 5 app.ini ""
  complete_words x "$2" get --default=x app.ini Colors "B"
  complete_words x "$2" get --d
  complete_words x "$2" sections -
' _ "$prefix/share/zsh/site-functions" "$prefix/bin/pelko")
[ "$completions" = "$expected" ] || fail "zsh completion gave: $completions"
completions=$(cd "$tmp/run" && fish -N -c '
  source $argv[1]
  for line in "rename-s" "set --wait 5 app.ini " "get --default=x app.ini Colors B" "get --d" "sections -"
    complete -C"$argv[2] $line" | string match -v -r -- "^--(help)?\$" | LC_ALL=C sort
  end
' "$prefix/share/fish/vendor_completions.d/pelko.fish" "$prefix/bin/pelko" | cut -f1)
[ "$completions" = "$expected" ] || fail "fish completion gave: $completions"

echo "install test passed"
