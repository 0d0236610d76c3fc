#!/usr/bin/env bash
# The host developer's zip, built by scripts/package and unpacked: the sample
# host compiles against it for 32 and 64 bits, and the C host, linked by
# MinGW against liblumivo.dll.a and by lld-link against lumivo.lib, runs
# under Wine with the unpacked DLL beside it (the silent, cancelled-dialog
# and unsharp calls and every null case).
# Arguments: the repository root. Needs Xvfb (DISPLAY) for the dialog.
set -uo pipefail
root="$(cd "$1" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
step() { # what, command...
  local what="$1"
  shift
  if "$@" >"$work/log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $what"
    sed 's/^/    /' "$work/log"
  fi
}
zip=$("$root/scripts/package" "$work/dist") || { echo "FAIL scripts/package"; exit 1; }
unzip -q "$zip" -d "$work"
sdk=$(ls -d "$work"/lumivo-sdk-*)
for f in x86/lumivo.dll x64/lumivo.dll x86/lumivo.lib x64/lumivo.lib x86/liblumivo.dll.a \
  x64/liblumivo.dll.a x86/lumivo.def x64/lumivo.def x86/lumivo_stdcall.def include/lumivo.h \
  sdk/Lumivo.cs sdk/Lumivo.bas sdk/Lumivo.pas docs/HOST_GUIDE.md samples/host/sample_host.c \
  LICENSE.txt; do
  step "the zip holds $f" test -s "$sdk/$f"
done
for arch in i686 x86_64; do
  folder=x86
  prefix="$root/build/windows"
  [ "$arch" = x86_64 ] && folder=x64 && prefix="$root/build/windows64"
  run="$work/run-$folder"
  mkdir -p "$run"
  cp "$sdk/$folder/lumivo.dll" "$run/"
  cc="$arch-w64-mingw32-gcc-posix"
  step "$folder: the sample compiles against the zip" "$cc" -Wall -Wextra -Werror -I "$sdk/include" \
    "$sdk/samples/host/sample_host.c" -L "$sdk/$folder" -llumivo -lcomdlg32 -lgdi32 -mwindows \
    -static -o "$run/sample_host.exe"
  step "$folder: the C host links by MinGW" "$cc" -std=c99 -Wall -Wextra -Werror -I "$sdk/include" \
    "$root/tests/host/c_host.c" -L "$sdk/$folder" -llumivo -static -o "$run/c_host.exe"
  cp "$sdk/$folder/lumivo.lib" "$run/"
  (
    . "$root/scripts/wine-env" "$prefix"
    wine_start
    step "$folder: the MinGW C host runs" bash -c "cd '$run' && wine c_host.exe"
    step "$folder: the lld-link C host runs" bash "$root/tests/host/lld_link_host.sh" "$cc" "$arch" \
      "/usr/$arch-w64-mingw32/lib" "$run" "$root/tests/host/c_host.c"
    echo "$passed $failed" >"$work/counts"
    wine_stop
  )
  read -r passed failed <"$work/counts"
done
echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
