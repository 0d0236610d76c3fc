#!/usr/bin/env bash
# The C host linked as Visual C++ links it: compiled to a COFF object without
# any C runtime, linked by lld-link against the Visual C++ import library
# lumivo.lib and the system's import libraries, then run under Wine beside
# the DLL. Its references to the entry points (Lumivo@16 on 32-bit) must
# import the DLL's undecorated exports.
# Arguments: the C compiler, i686 or x86_64, the folder of the system's
# import libraries, the build folder (lumivo.dll, lumivo.lib), the source.
set -euo pipefail
cc="$1"
processor="$2"
syslibs="$3"
build="$4"
source="$5"
include="$(cd "$(dirname "$source")/../../include" && pwd)"
if [ "$processor" = i686 ]; then
  machine=x86
  entry=HostEntry@0
else
  machine=x64
  entry=HostEntry
fi
work="$build/lld_link_host"
mkdir -p "$work"
"$cc" -std=c99 -O1 -Wall -Wextra -Werror -DLUMIVO_HOST_NO_CRT -ffreestanding -fno-stack-protector \
  -fno-asynchronous-unwind-tables -fno-tree-loop-distribute-patterns -I "$include" \
  -c "$source" -o "$work/c_host.obj"
lld-link /nologo /safeseh:no /machine:$machine /subsystem:console /entry:$entry /nodefaultlib \
  /out:"$build/c_host_lld_link.exe" "$work/c_host.obj" "$build/lumivo.lib" \
  "$syslibs/libkernel32.a" "$syslibs/libuser32.a"
# The import of the entry points is by their undecorated names.
imports=$(objdump -p "$build/c_host_lld_link.exe" |
  awk 'NF==0 {dll=""} /DLL Name:/ {dll=$3} dll=="lumivo.dll" && NF==3 && $1 != "DLL" {print $3}' | sort | tr '\n' ' ')
if [ "$imports" != "Lumivo LumivoUnsharpMask " ]; then
  echo "FAIL the lld-link host imports '$imports' from lumivo.dll"
  exit 1
fi
cd "$build"
wine c_host_lld_link.exe
