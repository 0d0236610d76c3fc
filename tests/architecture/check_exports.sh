#!/usr/bin/env bash
# The module exports exactly what src/api/exports.list names for its system
# (on Linux the entry points of lumivo.h, on Windows those and the dialog's
# window procedures), the list's entry points are the ones lumivo.h declares,
# and no shipped file holds a test seam.
# Arguments: ON for the Windows build, the exports list, lumivo.h, the module,
# then every other shipped file of the build.
set -uo pipefail
windows="$1"
list="$2"
header="$3"
module="$4"
shift 4
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

declared=$(grep -oE 'LUMIVO_CALL [A-Za-z_][A-Za-z0-9_]*\(' "$header" | sed -E 's/LUMIVO_CALL ([^(]+)\(/\1/' | sort | tr '\n' ' ')
listed_all=$(awk '/^[A-Za-z]/ && $4 == "all" {print $1}' "$list" | sort | tr '\n' ' ')
[ "$declared" = "$listed_all" ] || fail "lumivo.h declares '$declared', the list exports '$listed_all' everywhere"

if [ "$windows" = "ON" ]; then
  expected=$(awk '/^[A-Za-z]/ {print $1}' "$list" | sort | tr '\n' ' ')
  exported=$(objdump -p "$module" |
    awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF==0 {on=0} on {print $3}' | sort | tr '\n' ' ')
else
  expected="$listed_all"
  exported=$(nm -D --defined-only "$module" | awk 'NF == 3 {print $3}' | sed 's/@.*//' | sort | tr '\n' ' ')
fi
[ "$exported" = "$expected" ] || fail "$(basename "$module") exports '$exported', expected '$expected'"

# The seams' names, in symbols or debugging information alike.
for file in "$module" "$@"; do
  if grep -qaE 'InjectedFileFaults|TakeFileFault|SetMessageBoxHook|MessageBoxHook' "$file"; then
    fail "$(basename "$file") holds a test seam"
  fi
done

echo "exports: $(( $# + 1 )) files searched, $failures failed"
[ "$failures" -eq 0 ]
