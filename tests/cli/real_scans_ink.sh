#!/usr/bin/env bash
# The ink Crop and Trim Edges keep on real scans, where they are at hand
# (../shared/scans beside the repository or its main checkout): no page loses
# more than 0.5 % of its ink (as lumivo_ink_check measures it) to Crop, Trim,
# Trim after a Deskew or Trim in the recommended job, and the photographs
# come back uncut.
# Argument: lumivo_ink_check (native build).
set -uo pipefail
check="$1"
. "$(dirname "$0")/real_scans.sh" "real scans ink test"
pages=()
for f in "$scans"/*; do
  case "$f" in *.jpg|*.png|*.tif|*.tiff|*.bmp|*.pnm|*.pgm|*.ppm) pages+=("$f") ;; esac
done
table="$("$check" "${pages[@]}")" || { echo "FAIL: lumivo_ink_check exit $?"; exit 1; }
echo "$table"
photographs=" juditharismax marge wyom underline1 "
echo "$table" | awk -v photos="$photographs" '
  NR == 1 || $1 == "worst:" { next }
  {
    name = $1; cropBox = $5; crop = $6; trimBox = $7; trim = $8
    deskewTrimBox = $9; deskewTrim = $10; jobTrimBox = $11; jobTrim = $12
    if (crop < 99.5) { print "FAIL " name ": crop keeps " crop " % of the ink"; bad = 1 }
    if (trim < 99.5) { print "FAIL " name ": trim keeps " trim " % of the ink"; bad = 1 }
    if (deskewTrim < 99.5) { print "FAIL " name ": trim after deskew keeps " deskewTrim " %"; bad = 1 }
    if (jobTrim < 99.5) { print "FAIL " name ": trim in the job keeps " jobTrim " %"; bad = 1 }
    if (index(photos, " " name " ") && (cropBox != "-" || trimBox != "-" || deskewTrimBox != "-" ||
        jobTrimBox != "-")) {
      print "FAIL " name ": a photograph cut to " cropBox " (crop), " trimBox " (trim), " \
        deskewTrimBox " (deskew,trim), " jobTrimBox " (job)"; bad = 1
    }
  }
  END { exit bad }'
