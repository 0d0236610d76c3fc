#!/usr/bin/env bash
# The module must need nothing but system DLLs: every runtime is linked in.
set -euo pipefail
allowed='^(KERNEL32|USER32|GDI32|msvcrt|ADVAPI32)\.dll$'
bad=$(i686-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ {print $3}' | grep -Eiv "$allowed" || true)
if [ -n "$bad" ]; then
  echo "FAIL $1 imports $bad"
  exit 1
fi
echo "imports: 1 passed, 0 failed"
