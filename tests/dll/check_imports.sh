#!/usr/bin/env bash
# The module must need nothing but system DLLs: every runtime is linked in.
# A host linked with the import library must call the module's entry points.
# Arguments: the module, a host program linked with its import library.
set -euo pipefail
allowed='^(KERNEL32|USER32|GDI32|msvcrt|ADVAPI32)\.dll$'
bad=$(objdump -p "$1" | awk '/DLL Name:/ {print $3}' | grep -Eiv "$allowed" || true)
if [ -n "$bad" ]; then
  echo "FAIL $1 imports $bad"
  exit 1
fi
imports=$(objdump -p "$2" | awk 'NF==0 {dll=""} /DLL Name:/ {dll=$3} dll=="lumivo.dll" && NF==3 && $1 != "DLL" {print $3}' | sort | tr '\n' ' ')
if [ "$imports" != "Lumivo LumivoUnsharpMask " ]; then
  echo "FAIL $2 imports from lumivo.dll: '$imports'"
  exit 1
fi
echo "imports: 2 passed, 0 failed"
