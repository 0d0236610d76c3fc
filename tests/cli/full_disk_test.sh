#!/usr/bin/env bash
# The CLI under memory limits that make it swap, with its temporary files in
# a directory (the current one, or --temp-dir) that is read-only, full or
# nearly full: a small tmpfs in a private mount namespace. Every run either
# writes exactly the file of the run without a limit (exit 0) or fails
# cleanly (an exit code from 1 to 127, no output file); no temporary file is
# left.
# Arguments: the CLI (native build), its library module, the page generator.
# Without a way to mount a tmpfs (root, or an unprivileged user namespace) the
# test is skipped: the unit suite's fault sweeps fail every temporary-file
# create (a read-only directory) and every size and write (a full disk) too.
set -uo pipefail
unset TMPDIR # the temporary files go where each run says
here="$(cd "$(dirname "$0")" && pwd)"
cli="$(realpath "$1")"
module="$(realpath "$2")"
make_page="$(realpath "$3")"

if [ "${LUMIVO_IN_MOUNT_NAMESPACE:-}" != 1 ]; then
  if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    namespace=(unshare -m)
  elif unshare -rm true 2>/dev/null; then
    namespace=(unshare -rm)
  else
    echo "full disk test: skipped, no tmpfs can be mounted here"
    exit 0
  fi
  LUMIVO_IN_MOUNT_NAMESPACE=1 exec "${namespace[@]}" bash "$here/$(basename "$0")" "$cli" "$module" "$make_page"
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
for page in rgb grey; do
  bytes=$(stat -c %s "$work/$page.bmp")
  for command in correct sharpen; do
    (cd "$work" && "$cli" "$command" "$page.bmp" "free-$page-$command.bmp" 2>/dev/null) ||
      { echo "FAIL $page $command: no image without a limit"; exit 1; }
    for state in read-only full nearly-full-16 nearly-full-64 nearly-full-160; do
      mount_disk "$state" || { echo "FAIL: cannot mount a tmpfs for $state"; exit 1; }
      # Limits from one and a half to three and a half pages: the page read
      # takes one, the working copy and the operations' images the rest. The
      # temporary files go to the current directory, or to --temp-dir.
      for tenths in 15 18 20 22 25 28 30 35; do
        limit=$(( bytes * tenths / 10 ))
        cd "$disk" || exit 1
        rm -f "$work/out.bmp"
        "$cli" --memory-limit "$limit" "$command" "$work/$page.bmp" "$work/out.bmp" \
          >/dev/null 2>"$work/err.txt"
        judge_run "$page $command, $state directory, limit $limit" $? "$work/out.bmp" \
          "$work/free-$page-$command.bmp" "$work/err.txt"
        cd "$work" || exit 1
        "$cli" --temp-dir "$disk" --memory-limit "$limit" "$command" "$page.bmp" out.bmp \
          >/dev/null 2>err.txt
        judge_run "$page $command, $state --temp-dir, limit $limit" $? out.bmp \
          "free-$page-$command.bmp" err.txt "$disk"
      done
    done
  done
done
echo "full disk test: $runs runs, $same the unlimited image, $clean clean failures ($(clean_codes)), $failures failed"
[ "$failures" -eq 0 ]
