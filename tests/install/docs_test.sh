#!/usr/bin/env bash
# The manuals cover what the build has: every export of libpelko in
# pelko(3) and pelko.h, every pelko_ function of libpelko-store in
# pelko_store(3) and pelko_store.h, every command of the tool in pelko(1),
# and the examples of the README are the consumer programs the install
# test builds.
#   docs_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

exports=$(nm -D --defined-only "$build/lib/libpelko.so" | awk '$2 == "T" { print $3 }')
[ -n "$exports" ] || fail "no exports found in libpelko.so"
# The lines after each .TP, read once: `grep -A1 | grep -q` under pipefail
# fails when the first grep is killed by SIGPIPE.
described3=$(grep -A1 '^\.TP' "$source/docs/man/pelko.3.in")
described1=$(grep -A1 '^\.TP' "$source/docs/man/pelko.1.in")
for name in $exports; do
  grep -q "^\.BI\? \"\?\(HostString\|int16_t\) $name(" "$source/docs/man/pelko.3.in" || fail "pelko.3 has no synopsis of $name"
  grep -q "^\.BR\? .*\b$name\b" <<<"$described3" || fail "pelko.3 does not describe $name"
  grep -q "^PELKO_API .* $name(" "$source/include/pelko.h" || fail "pelko.h does not declare $name"
done

api=$(nm -D --defined-only "$build/store/libpelko-store.so" | awk '$2 == "T" && $3 ~ /^pelko_/ { print $3 }')
[ -n "$api" ] || fail "no pelko_ functions found in libpelko-store.so"
for name in $api; do
  grep -q "\b$name\b" "$source/docs/man/pelko_store.3.in" || fail "pelko_store.3 does not name $name"
  grep -q "^PELKO_STORE_API .* $name(" "$source/include/pelko_store.h" || fail "pelko_store.h does not declare $name"
done

commands=$("$build/tools/pelko/pelko" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z-]*\).*/\1/p')
[ -n "$commands" ] || fail "no commands in pelko --help"
for name in $commands; do
  grep -q "^\.B[IR]\? ${name//-/\\\\-} " <<<"$described1" ||
    fail "pelko.1 does not describe $name"
done

# The README's code block number N (from 1) of language LANG.
readme_block() {
  awk -v lang="$1" -v want="$2" '
    $0 == "```" lang { n++; inside = (n == want); next }
    /^```/ { inside = 0; next }
    inside' "$source/README.md"
}
for example in "c 1 main.c" "c 2 store.c" "cpp 1 store.cpp"; do
  set -- $example
  [ "$(readme_block "$1" "$2")" = "$(cat "$source/examples/consumer/$3")" ] ||
    fail "the README's example $2 in $1 differs from examples/consumer/$3"
done
exit $status
