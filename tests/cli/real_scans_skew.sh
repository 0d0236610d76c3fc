#!/usr/bin/env bash
# Deskew's measurement on real scans, where they are at hand (../shared/scans
# beside the repository or its main checkout): photographs and a music score are left as they are,
# and pages whose skew Leptonica and ImageMagick agree on are measured within
# 0.15 degree of it (the angle Deskew turns by).
# Argument: the CLI (native build).
set -uo pipefail
cli="$1"
. "$(dirname "$0")/real_scans.sh" "real scans skew test"
failed=0
# FILE and the skew to find ("left": no turn).
while read -r file expected; do
  [ -n "$file" ] || continue
  [ -f "$scans/$file" ] || { echo "skip $file: not in $scans"; continue; }
  out="$("$cli" skew --method auto "$scans/$file")" || { echo "FAIL $file: exit $?"; failed=1; continue; }
  angle="$(sed -n 's/^angle: //p' <<<"$out")"
  method="$(sed -n 's/^method: //p' <<<"$out")"
  if [ "$expected" = left ]; then
    ok="$(awk -v a="$angle" -v m="$method" 'BEGIN { print (m == "none" || (a < 0.1 && a > -0.1)) }')"
  else
    ok="$(awk -v a="$angle" -v e="$expected" -v m="$method" \
      'BEGIN { d = a - e; print (m != "none" && d <= 0.15 && d >= -0.15) }')"
  fi
  if [ "$ok" = 1 ]; then
    echo "ok   $file: $method $angle"
  else
    echo "FAIL $file: $method $angle, expected $expected"
    failed=1
  fi
done <<'CASES'
juditharismax.jpg left
marge.jpg left
wyom.jpg left
underline1.jpg left
lyra.005.jpg left
amoris.2.150.jpg -1.43
keystone.png 1.72
shearer.148.tif 2.80
bois-3.tif -0.64
CASES
exit $failed
