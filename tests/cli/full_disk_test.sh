#!/usr/bin/env bash
# The CLI under memory limits that make it swap, with its temporary files in
# a directory (the current one, or --temp-dir) that is read-only, full or
# nearly full: a small tmpfs in a private mount namespace. The limits are
# those at which the same run in a roomy directory makes temporary files
# (watched with inotify), so that every run needs the disk. Every run either
# writes exactly the file of the run without a limit (exit 0) or fails cleanly
# with the disk's reason (judge_run.sh: exit 3, "a temporary file could not be
# created or written" for the read-only directory, "no space left for the
# temporary files" for the full ones; "not enough memory" only where the roomy
# run failed too); no temporary file is left. The runs seen touching the disk
# (a file made, or the disk's reason) are counted: at least three quarters.
# Arguments: the CLI (native build), its library module, the page generator,
# count_temp_files.
# Without a way to mount a tmpfs (root, or an unprivileged user namespace) the
# test is skipped: the unit suite's fault sweeps fail every temporary-file
# create (a read-only directory) and every size and write (a full disk) too.
set -uo pipefail
unset TMPDIR # the temporary files go where each run says
here="$(cd "$(dirname "$0")" && pwd)"
cli="$(realpath "$1")"
module="$(realpath "$2")"
make_page="$(realpath "$3")"
count_temp_files="$(realpath "$4")"

if [ "${LUMIVO_IN_MOUNT_NAMESPACE:-}" != 1 ]; then
  if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    namespace=(unshare -m)
  elif unshare -rm true 2>/dev/null; then
    namespace=(unshare -rm)
  else
    echo "full disk test: skipped, no tmpfs can be mounted here"
    exit 0
  fi
  LUMIVO_IN_MOUNT_NAMESPACE=1 exec "${namespace[@]}" bash "$here/$(basename "$0")" "$cli" "$module" "$make_page" \
    "$count_temp_files"
fi

work="$(mktemp -d)"
ini="$(dirname "$module")/Lumivo.ini"
saved=""
if [ -f "$ini" ]; then saved="$work/saved.ini"; cp "$ini" "$saved"; fi
disk="$work/disk"
mkdir "$disk"
cleanup() {
  cd /
  umount "$disk" 2>/dev/null
  if [ -n "$saved" ]; then cp "$saved" "$ini"; else rm -f "$ini"; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$make_page" "$work/rgb.bmp" angle=2.5 width=200 height=260 bits=24 >/dev/null || exit 2
"$make_page" "$work/grey.bmp" angle=-3 width=200 height=260 bits=8 >/dev/null || exit 2
"$cli" select crop,deskew,autodensity,descreen >/dev/null || exit 2

# mount_disk STATE: the current directory's file system as the runs find it.
mount_disk() {
  umount "$disk" 2>/dev/null
  case "$1" in
    read-only) mount -t tmpfs -o size=1m,ro tmpfs "$disk" ;;
    full) mount -t tmpfs -o size=4k tmpfs "$disk" ;;
    *) # nearly-full-N: N KiB left of a 1 MiB file system
      mount -t tmpfs -o size=1m tmpfs "$disk" &&
        head -c $(( (1024 - ${1#nearly-full-}) * 1024 )) /dev/zero >"$disk/filler" 2>/dev/null
      true ;;
  esac
}

. "$here/judge_run.sh"
touched=0
made_files=0
roomy="$work/roomy"
mkdir "$roomy"

# disk_run WHAT DIR EXPECTED_REASONS COMMAND_LINE...: one watched run with the
# temporary files in DIR, judged; sets made to the files it made there.
disk_run() {
  local what="$1" dir="$2" reasons="$3" code
  shift 3
  rm -f "$work/out.bmp"
  "$count_temp_files" "$dir" "$work/made" "$@" >/dev/null 2>"$work/err.txt"
  code=$?
  made=$(cat "$work/made" 2>/dev/null || echo 0)
  judge_run "$what" "$code" "$work/out.bmp" "$work/free-$page-$command.bmp" "$work/err.txt" \
    "$reasons" "$dir"
}

for page in rgb grey; do
  bytes=$(stat -c %s "$work/$page.bmp")
  for command in correct sharpen; do
    (cd "$work" && "$cli" "$command" "$page.bmp" "free-$page-$command.bmp" 2>/dev/null) ||
      { echo "FAIL $page $command: no image without a limit"; exit 1; }
    # The limits, from one to five pages, at which a roomy directory gets
    # temporary files; what the run there gave.
    declare -A roomy_gave=()
    limits=""
    for ((sixteenths = 16; sixteenths <= 80; sixteenths += 4)); do
      limit=$(( bytes * sixteenths / 16 ))
      disk_run "$page $command, roomy --temp-dir, limit $limit" "$roomy" 'not enough memory' \
        "$cli" --temp-dir "$roomy" --memory-limit "$limit" "$command" "$work/$page.bmp" "$work/out.bmp"
      if [ "$made" -gt 0 ]; then limits="$limits $limit"; roomy_gave[$limit]=$outcome; fi
    done
    [ -n "$limits" ] || { echo "FAIL $page $command: no limit makes it swap"; exit 1; }
    for state in read-only full nearly-full-16 nearly-full-64 nearly-full-160; do
      mount_disk "$state" || { echo "FAIL: cannot mount a tmpfs for $state"; exit 1; }
      reason='no space left for the temporary files'
      [ "$state" = read-only ] && reason='a temporary file could not be created or written'
      for limit in $limits; do
        reasons="$reason"
        [ "${roomy_gave[$limit]}" = failure ] && reasons="$reason|not enough memory"
        for where in current --temp-dir; do
          if [ "$where" = current ]; then
            rm -f "$work/out.bmp"
            (cd "$disk" && exec "$count_temp_files" "$disk" "$work/made" \
              "$cli" --memory-limit "$limit" "$command" "$work/$page.bmp" "$work/out.bmp") \
              >/dev/null 2>"$work/err.txt"
            code=$?
            made=$(cat "$work/made" 2>/dev/null || echo 0)
            judge_run "$page $command, $state directory, limit $limit" "$code" "$work/out.bmp" \
              "$work/free-$page-$command.bmp" "$work/err.txt" "$reasons" "$disk"
          else
            disk_run "$page $command, $state --temp-dir, limit $limit" "$disk" "$reasons" \
              "$cli" --temp-dir "$disk" --memory-limit "$limit" "$command" "$work/$page.bmp" \
              "$work/out.bmp"
          fi
          [ "$made" -gt 0 ] && made_files=$((made_files + 1))
          if [ "$made" -gt 0 ] || grep -qE ": no image: ($reason)$" "$work/err.txt"; then
            touched=$((touched + 1))
          fi
          disk_runs=$((${disk_runs:-0} + 1))
        done
      done
    done
    unset roomy_gave
  done
done
# The output's own disk full or read-only, in every format: exit 3 and the
# disk's words, the output's old file (none here) as it was, no hidden file.
outputs=0
for state in full read-only; do
  mount_disk "$state" || { echo "FAIL: cannot mount a tmpfs for $state"; exit 1; }
  for out in out.bmp out.tif out.png out.jpg out.pnm -; do
    target="$disk/$out"
    if [ "$out" = - ]; then
      [ "$state" = full ] || continue
      (cd "$work" && "$cli" apply autodensity rgb.bmp - >"$disk/stdout.png" 2>"$work/err.txt")
      code=$? want="no space left for standard output"
    else
      (cd "$work" && "$cli" apply autodensity rgb.bmp "$target" >/dev/null 2>"$work/err.txt")
      code=$?
      want=$([ "$state" = full ] && echo "no space left for $target" || echo "$target could not be written")
    fi
    outputs=$((outputs + 1))
    last=$(grep '^lumivo: ' "$work/err.txt" | tail -1)
    if [ "$code" -ne 3 ] || [ "$last" != "lumivo: $want" ] || [ -n "$(ls -A "$disk" | grep -v '^stdout.png$')" ]; then
      echo "FAIL output $out on a $state disk: exit $code, '$last', left: $(ls -A "$disk")"
      failures=$((failures + 1))
    fi
  done
done
echo "full disk test: $runs runs, $same the unlimited image, $clean clean failures ($(clean_reasons)), $failures failed; $touched of $disk_runs runs on the small disk touched it ($made_files made files there); $outputs outputs on a full or read-only disk"
[ "$failures" -eq 0 ] && [ $((touched * 4)) -ge $((disk_runs * 3)) ]
