#!/usr/bin/env bash
# The C host where it was built, then with the library in a folder whose path
# is some 600 characters long (the settings file beside it is found all the
# same), each run in a folder of its own.
# Arguments: the host program, liblumivo.so, liblumivo_platform.so.
set -euo pipefail
host="$1"
module="$2"
platform="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$host")
deep="$work/long"
for i in 1 2 3 4 5 6 7 8 9 10; do
  deep="$deep/$(printf 'd%.0s' $(seq 60))"
done
mkdir -p "$deep"
cp "$host" "$module" "$platform" "$deep/"
[ ${#deep} -gt 600 ] || { echo "FAIL the folder is only ${#deep} long"; exit 1; }
(cd "$work" && "$deep/$(basename "$host")")
