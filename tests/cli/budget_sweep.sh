#!/usr/bin/env bash
# The CLI under many memory limits, from far too little to five times the page,
# its temporary files in a roomy directory of their own. Every run either
# writes exactly the file of the run without a limit (exit 0) or fails cleanly
# for want of memory (judge_run.sh: the exact code and reason, no output file,
# no partial file, no temporary file left). A larger limit never fails where a
# smaller one succeeded.
#
# For each page and command the runs are: a coarse scan from 1 KiB to five
# pages; more runs where the coarse scan saw temporary files made (watched
# with inotify: the runs that really swap); the smallest limit that gives the
# image, found by bisection; and every 7th byte for WINDOW bytes above it,
# where a limit that fails above one that succeeds would show. The sweep fails
# unless a quarter of the watched runs made temporary files, and, for correct,
# at least five of them still gave the image.
# Arguments: the CLI (native build), its library module, the page generator,
# count_temp_files, the number of coarse and swapping runs per page and
# command, and WINDOW.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cli="$1"
module="$2"
make_page="$3"
count_temp_files="$4"
count="${5:-40}"
window="${6:-1050}"
work="$(mktemp -d)"
swap="$work/swap"
mkdir "$swap"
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
watched=0
made_files=0
made_and_same=0
not_monotonic=0
short=0
declare -A result

# sweep_run LIMIT [watch]: one run under LIMIT, judged and recorded in result;
# watched, its temporary files are counted.
sweep_run() {
  local limit="$1" made=0 code
  rm -f out.bmp
  if [ "${2:-}" = watch ]; then
    "$count_temp_files" "$swap" made.txt \
      "$cli" --temp-dir "$swap" --memory-limit "$limit" "$command" "$page.bmp" out.bmp \
      >/dev/null 2>err.txt
    code=$?
    made=$(cat made.txt 2>/dev/null || echo 0)
  else
    "$cli" --temp-dir "$swap" --memory-limit "$limit" "$command" "$page.bmp" out.bmp \
      >/dev/null 2>err.txt
    code=$?
  fi
  judge_run "$page $command, limit $limit" "$code" out.bmp "free-$page-$command.bmp" err.txt \
    'not enough memory' "$swap"
  result[$limit]=$outcome
  if [ "${2:-}" = watch ]; then
    watched=$((watched + 1)); case_watched=$((case_watched + 1))
    if [ "$made" -gt 0 ]; then
      made_files=$((made_files + 1)); case_made=$((case_made + 1))
      swapping="$swapping $limit"
      if [ "$outcome" = image ]; then
        made_and_same=$((made_and_same + 1)); case_made_same=$((case_made_same + 1))
      fi
    fi
  fi
}

for page in rgb grey; do
  bytes=$(stat -c %s "$page.bmp")
  for command in correct sharpen; do
    "$cli" "$command" "$page.bmp" "free-$page-$command.bmp" 2>/dev/null ||
      { echo "FAIL $page $command: no image without a limit"; exit 1; }
    result=()
    case_watched=0 case_made=0 case_made_same=0 swapping=""
    coarse=$(python3 -c '
import sys
page, n = int(sys.argv[1]), int(sys.argv[2])
k = max(2, n // 8)   # geometric from 1 KiB to the page: refused while reading
m = max(4, n // 2)   # even steps from one page to five
limits = {int(1024 * (page / 1024) ** (i / (k - 1))) for i in range(k)}
limits |= {int(page + 4 * page * i / (m - 1)) for i in range(m)}
print(" ".join(str(v) for v in sorted(limits)))' "$bytes" "$count")
    for limit in $coarse; do sweep_run "$limit" watch; done

    # More runs between the coarse limits that made temporary files.
    more=$(python3 -c '
import sys
page, n = int(sys.argv[1]), int(sys.argv[2])
made = [int(v) for v in sys.argv[3:]]
if made:
    step = 4 * page / max(3, n // 2 - 1)
    low, high = max(1024, min(made) - step), max(made) + step
    m = max(2, n - n // 8 - n // 2)
    print(" ".join(str(int(low + (high - low) * (i + 0.5) / m)) for i in range(m)))' \
      "$bytes" "$count" $swapping)
    for limit in $more; do sweep_run "$limit" watch; done

    # The smallest limit that gives the image, then every 7th byte above it.
    low=0 high=""
    for limit in $(printf '%s\n' "${!result[@]}" | sort -n); do
      if [ "${result[$limit]}" = image ]; then high=$limit; break; fi
      low=$limit
    done
    [ -n "$high" ] || { echo "FAIL $page $command: no limit up to five pages gives the image"; exit 1; }
    while [ $((high - low)) -gt 1 ]; do
      mid=$(( (low + high) / 2 ))
      sweep_run "$mid"
      if [ "${result[$mid]}" = image ]; then high=$mid; else low=$mid; fi
    done
    for ((limit = high + 7; limit <= high + window; limit += 7)); do sweep_run "$limit"; done

    # Monotonic: no failure above the smallest limit that gave the image.
    above=""
    for limit in $(printf '%s\n' "${!result[@]}" | sort -n); do
      [ "$limit" -gt "$high" ] && [ "${result[$limit]}" = failure ] && above="$above $limit"
    done
    if [ -n "$above" ]; then
      echo "FAIL $page $command: the image from $high bytes on, yet failures at$above"
      not_monotonic=$((not_monotonic + 1))
    fi
    echo "  $page $command: image from $high bytes on; $case_made of $case_watched watched runs made temporary files, $case_made_same of them gave the image"
    if [ $((case_made * 4)) -lt "$case_watched" ] ||
       { [ "$command" = correct ] && [ "$case_made_same" -lt 5 ]; }; then
      echo "FAIL $page $command: too few runs swap"
      short=$((short + 1))
    fi
  done
done
echo "budget sweep: $runs runs, $same the unlimited image, $clean clean failures ($(clean_reasons)), $failures failed; $made_files of $watched watched runs made temporary files, $made_and_same of them gave the image; $not_monotonic not monotonic"
[ "$failures" -eq 0 ] && [ "$not_monotonic" -eq 0 ] && [ "$short" -eq 0 ]
