#!/usr/bin/env bash
# scripts/quality runs on two generated pages: a row for each, every command
# writes its page, and the contact sheet is made.
# Arguments: the native build folder.
set -uo pipefail
build="$1"
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/pages"
"$build/make_page" "$work/pages/skewed.bmp" angle=2 width=360 height=460 >/dev/null &&
  "$build/make_page" "$work/pages/lid.bmp" angle=-3 width=360 height=460 surround=240 >/dev/null ||
  exit 1
LUMIVO_QUALITY_NO_SETUP=1 LUMIVO_BUILD="$build" LUMIVO_QUALITY_OUT="$work/out" LUMIVO_JOBS=2 \
  "$root/scripts/quality" "$work/pages" >"$work/table" 2>"$work/err" ||
  { echo "FAIL quality: exit $?"; cat "$work/err"; exit 1; }
failures=0
for page in skewed lid; do
  grep -qE "^$page\.bmp .*\| 000000 " "$work/table" ||
    { echo "FAIL quality-$page: no row, or a page not written"; failures=$((failures + 1)); }
done
[ -s "$work/out/contact.png" ] || { echo "FAIL quality-sheet: no contact sheet"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] || cat "$work/table"
echo "$((3 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
