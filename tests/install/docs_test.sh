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
for name in $exports; do
  grep -q "^\.BI\? \"\?\(HostString\|int16_t\) $name(" "$source/docs/man/pelko.3.in" || fail "pelko.3 has no synopsis of $name"
  grep -A1 '^\.TP' "$source/docs/man/pelko.3.in" | grep "^\.BR\? .*\b$name\b" >/dev/null || fail "pelko.3 does not describe $name"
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
  grep -A1 '^\.TP' "$source/docs/man/pelko.1.in" | grep "^\.B[IR]\? ${name//-/\\\\-} " >/dev/null ||
    fail "pelko.1 does not describe $name"
done

# The options that pelko(1) gives in a command's synopsis are those of its
# usage line, placeholders included (--default=N, not --default=TEXT); a
# usage line that lists the choices (--format=lines|ini|...) stands for any.
for name in $commands; do
  usage=$("$build/tools/pelko/pelko" "$name" --help | sed -n 's/^Usage: //p')
  synopsis=$(grep -A1 '^\.TP' "$source/docs/man/pelko.1.in" | grep "^\.B[IR]\? ${name//-/\\\\-} " |
             sed 's/^[^ ]* [^ ]* //; s/\\f[BIRP]//g; s/\\-/-/g')
  for option in $(grep -o -- '--\?[a-z][a-z-]*\(=[A-Z]*\)\?' <<<"$synopsis"); do
    grep -q -- "\[$option[]|]" <<<"$usage" || grep -q -- "\[${option%%=*}=[a-z]*|" <<<"$usage" || fail "pelko.1 gives $name $option; its usage: $usage"
  done
done

# pelko(1)'s EXAMPLES print what the commands really print: each "$ ..."
# line is run in turn in one shell, in an empty folder.
examples=$(groff -man -Tascii -P-cbou "$source/docs/man/pelko.1.in" 2>/dev/null |
           sed -n '/^EXAMPLES$/,/^[A-Z]/{/^       /s/^       //p}')
work=$(mktemp -d /tmp/pelko-docs-XXXXXX)
script=""
while IFS= read -r line; do
  if [ "${line#\$ }" != "$line" ]; then script+="printf '%s\\n' $(printf %q "$line"); ${line#\$ }"$'\n'; fi
done <<<"$examples"
tools=$(cd "$build/tools/pelko" && pwd)
transcript=$(cd "$work" && PATH="$tools:$PATH" bash -c "$script" 2>&1)
rm -rf "$work"
[ "$transcript" = "$examples" ] || fail "pelko.1's EXAMPLES print otherwise: $(diff <(echo "$examples") <(echo "$transcript"))"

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
