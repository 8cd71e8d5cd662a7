#!/usr/bin/env bash
# export_table.sh DLL EXPORT_LIST [OBJDUMP]: the DLL's export table, as objdump reads
# it, holds exactly the names of the export list, each at its ordinal.
set -euo pipefail
dll=$1 list=$2 objdump=${3:-x86_64-w64-mingw32-objdump}
expected=$(sed -n 's/^ *{\([0-9]*\), "\([A-Z_]*\)"},$/\1 \2/p' "$list" | sort -n)
# The name table lists each name with its index into the address table;
# the ordinal is that index plus the table's ordinal base.
actual=$("$objdump" -p "$dll" | awk '
  /Ordinal Base/ { base = $NF }
  /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
  names && /^[ \t]*\[ *[0-9]+\]/ { gsub(/[][]/, " "); print $1 + base, $2; next }
  names && NF == 0 { names = 0 }' | sort -n)
[ "$(wc -l <<<"$expected")" -eq 21 ] || { echo "the export list holds no 21 exports" >&2; exit 1; }
if [ "$expected" != "$actual" ]; then
  echo "export table differs (< expected, > $dll):" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
echo "21 exports by name at their ordinals"
