#!/usr/bin/env bash
# The CLI under many memory limits, from far too little to five times the page:
# every run either writes exactly the file of the run without a limit (exit 0)
# or fails cleanly (an exit code from 1 to 127, no output file, no partial
# file and no temporary file left in the current directory).
# Arguments: the CLI (native build), its library module, the page generator,
# and the number of limits per page and command (spread from 1 KiB to 5 x the
# page, the low end more densely).
set -uo pipefail
unset TMPDIR # the temporary files go to the current directory
here="$(cd "$(dirname "$0")" && pwd)"
cli="$1"
module="$2"
make_page="$3"
count="${4:-40}"
work="$(mktemp -d)"
ini="$(dirname "$module")/Lumivo.ini"
saved=""
if [ -f "$ini" ]; then saved="$work/saved.ini"; cp "$ini" "$saved"; fi
cleanup() {
  if [ -n "$saved" ]; then cp "$saved" "$ini"; else rm -f "$ini"; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 2

"$make_page" rgb.bmp angle=2.5 width=200 height=260 bits=24 >/dev/null || exit 2
"$make_page" grey.bmp angle=-3 width=200 height=260 bits=8 >/dev/null || exit 2
"$cli" select crop,deskew,autodensity,descreen >/dev/null || exit 2

. "$here/judge_run.sh"
for page in rgb grey; do
  bytes=$(stat -c %s "$page.bmp")
  for command in correct sharpen; do
    "$cli" "$command" "$page.bmp" "free-$page-$command.bmp" 2>/dev/null ||
      { echo "FAIL $page $command: no image without a limit"; exit 1; }
    limits=$(python3 - "$bytes" "$count" <<'PY'
import sys
page, n = int(sys.argv[1]), int(sys.argv[2])
low, high = 1024, 5 * page
# Geometric from 1 KiB to half the page, then even steps to five pages, where
# the limits that make the images swap lie.
k = max(2, n // 4)
limits = {int(low * (page / 2 / low) ** (i / (k - 1))) for i in range(k)}
m = max(2, n - k)
limits |= {int(page / 2 + (high - page / 2) * i / (m - 1)) for i in range(m)}
print(" ".join(str(v) for v in sorted(limits)))
PY
)
    for limit in $limits; do
      rm -f out.bmp
      "$cli" --memory-limit "$limit" "$command" "$page.bmp" out.bmp >/dev/null 2>err.txt
      judge_run "$page $command, limit $limit" $? out.bmp "free-$page-$command.bmp" err.txt
    done
  done
done
echo "budget sweep: $runs runs, $same the unlimited image, $clean clean failures ($(clean_codes)), $failures failed"
[ "$failures" -eq 0 ]
