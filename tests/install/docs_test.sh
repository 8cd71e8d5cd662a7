#!/usr/bin/env bash
# The manuals cover what the build has: every export of libpelko in
# pelko(3) and pelko.h, every command of the tool in pelko(1), and the C
# example of the README is the consumer program the install test builds.
#   docs_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

exports=$(nm -D --defined-only "$build/lib/libpelko.so" | awk '$2 == "T" { print $3 }')
[ -n "$exports" ] || fail "no exports found in libpelko.so"
for name in $exports; do
  grep -q "^\.BI\? \"\?\(HostString\|int16_t\) $name(" "$source/docs/man/pelko.3.in" || fail "pelko.3 has no synopsis of $name"
  grep -A1 '^\.TP' "$source/docs/man/pelko.3.in" | grep -q "^\.BR\? .*\b$name\b" || fail "pelko.3 does not describe $name"
  grep -q "^PELKO_API .* $name(" "$source/include/pelko.h" || fail "pelko.h does not declare $name"
done

commands=$("$build/tools/pelko/pelko" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z-]*\).*/\1/p')
[ -n "$commands" ] || fail "no commands in pelko --help"
for name in $commands; do
  grep -A1 '^\.TP' "$source/docs/man/pelko.1.in" | grep -q "^\.B[IR]\? ${name//-/\\\\-} " ||
    fail "pelko.1 does not describe $name"
done

readme_example=$(sed -n '/^```c$/,/^```$/{/^```/d;p}' "$source/README.md")
[ "$readme_example" = "$(cat "$source/examples/consumer/main.c")" ] ||
  fail "the README's C example differs from examples/consumer/main.c"
exit $status
