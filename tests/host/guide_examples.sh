#!/usr/bin/env bash
# The C examples of docs/HOST_GUIDE.md compile: every ```c block that
# includes lumivo.h is one translation unit; those that include windows.h
# are compiled for 32- and 64-bit Windows, the others for Linux, each with
# warnings as errors.
# Arguments: the repository root.
set -uo pipefail
root="$1"
guide="$root/docs/HOST_GUIDE.md"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v dir="$work" '
  /^```c$/ { n++; file = sprintf("%s/example%02d.c", dir, n); inblock = 1; next }
  /^```/ && inblock { inblock = 0; close(file); next }
  inblock { print > file }
' "$guide"
passed=0
failed=0
flags=(-std=c99 -Wall -Wextra -Werror -c -I "$root/include")
for example in "$work"/example*.c; do
  grep -q '#include "lumivo.h"' "$example" || continue
  if grep -q '#include <windows.h>' "$example"; then
    compilers=(i686-w64-mingw32-gcc x86_64-w64-mingw32-gcc)
  else
    compilers=(gcc)
  fi
  for cc in "${compilers[@]}"; do
    if ! command -v "$cc" >/dev/null; then
      echo "FAIL $cc is missing"
      failed=$((failed + 1))
      continue
    fi
    if "$cc" "${flags[@]}" -o "$example.$cc.o" "$example" 2>"$work/errors"; then
      passed=$((passed + 1))
    else
      echo "FAIL $(basename "$example") with $cc:"
      sed 's/^/    /' "$example"
      cat "$work/errors"
      failed=$((failed + 1))
    fi
  done
done
[ $passed -gt 0 ] || { echo "FAIL no example found"; failed=$((failed + 1)); }
echo "host_guide: $passed passed, $failed failed"
[ $failed -eq 0 ]
