#!/usr/bin/env bash
# Runs the native and the Windows CLI on the same inputs and demands identical
# output files. Arguments: the native build folder, the Windows build folder
# (Wine's environment set by the caller). The inputs come from the native
# build's page generator.
set -uo pipefail
native_dir="$1"
native="$1/lumivo"
windows="$2/lumivo.exe"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mk() { # mk KIND WIDTH HEIGHT OUT.bmp DPI
  "$native_dir/make_page" "$4" kind="$1" width="$2" height="$3" dpi="$5"
}
mk rgb 61 43 "$work/rgb.bmp" 300
mk gray 50 37 "$work/gray.bmp" 200
mk lowgray 45 31 "$work/lowgray.bmp" 150
mk rgb 2 1 "$work/rgb-1row.bmp" 300
mk gray 3 2 "$work/gray-2rows.bmp" 300
mk rgb 11000 3 "$work/rgb-wide.bmp" 72
# Pages under a white lid, from the native build's page generator.
"$1/make_page" "$work/whitelid.bmp" angle=3 width=900 height=1100 page=780x980 scale=1.5 \
  margin=40 surround=232 samples=2 rules=2
"$1/make_page" "$work/whitelid-rgb.bmp" angle=-2.23 bits=24 width=700 height=860 page=600x760 \
  scale=1.5 margin=40 surround=232 samples=2
for f in "$root"/samples/*.bmp; do
  [ -f "$f" ] && cp "$f" "$work/$(basename "$f" .bmp).bmp"
done

# Each CLI keeps its settings beside its own library.
run_case() { # run_case CLI_KIND INPUT OUTPUT PRINTED ARGS...
  local kind="$1" input="$2" out="$3" printed="$4"
  shift 4
  local line="$*" part
  IFS=';' read -ra parts <<<"$line"
  for part in "${parts[@]}"; do
    part="${part//\{in\}/$input}"
    part="${part//\{out\}/$out}"
    # shellcheck disable=SC2086
    if [ "$kind" = native ]; then "$native" $part; else wine "$windows" $part; fi \
      2>>"$work/log" | tr -d '\r' >>"$printed" || return 1
  done
}

failures=0
passes=0
while read -r input rest; do
  case "$input" in ''|'#'*) continue ;; esac
  if [ ! -f "$work/$input.bmp" ]; then
    echo "FAIL $input: no such input"; failures=$((failures + 1)); continue
  fi
  name="$input: $rest"
  rm -f "$work/a.bmp" "$work/b.bmp" "$work/a.txt" "$work/b.txt"
  run_case native "$work/$input.bmp" "$work/a.bmp" "$work/a.txt" "$rest"; a=$?
  run_case windows "$work/$input.bmp" "$work/b.bmp" "$work/b.txt" "$rest"; b=$?
  if [ $a -ne $b ]; then
    echo "FAIL $name: native exit $a, windows exit $b"; failures=$((failures + 1))
  elif [ -f "$work/a.bmp" ] && ! cmp -s "$work/a.bmp" "$work/b.bmp"; then
    echo "FAIL $name: outputs differ"; failures=$((failures + 1))
  elif ! cmp -s "$work/a.txt" "$work/b.txt"; then
    echo "FAIL $name: printed text differs"; diff "$work/a.txt" "$work/b.txt" | head -4
    failures=$((failures + 1))
  else
    passes=$((passes + 1))
  fi
done < "$here/cross_target_cases.txt"
rm -f "$1/Lumivo.ini" "$2/Lumivo.ini"
echo "cross-target: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
