# Judges one CLI run under a memory limit, for the sweeps that source this.
# A run gives exactly the unlimited image (exit 0), or fails cleanly: no output
# file, and either exit 3 with "FILE: no image: REASON" as its last message, the
# reason one of those the caller allows, or, refused while the page was read,
# exit $read_refused_code with "not enough memory for FILE". Either way it
# leaves no temporary file and no partial output. Counts into runs, same,
# clean and failures, the clean failures also by reason; sets outcome to
# "image", "failure" or "wrong" for the caller.
runs=0
same=0
clean=0
failures=0
outcome=""
declare -A clean_by_reason=()
read_refused_code=3

# judge_run WHAT CODE OUT UNLIMITED_OUT ERROR_FILE REASONS [TEMP_DIR (default .)]
# REASONS: an extended regular expression of the storage reasons allowed.
judge_run() {
  local what="$1" code="$2" out="$3" unlimited="$4" err="$5" reasons="$6" temp="${7:-.}"
  local left last
  runs=$((runs + 1))
  outcome=wrong
  left=$(ls -A "$temp" | grep -E '^~plb' || true)
  [ -e "$out.part" ] && left="$left $out.part"
  if [ -n "$left" ]; then
    echo "FAIL $what: left behind: $left"
    failures=$((failures + 1))
    rm -f "$temp"/~plb* "$out.part"
  fi
  last=$(grep '^lumivo: ' "$err" | tail -1)
  if [ "$code" -eq 0 ]; then
    if cmp -s "$out" "$unlimited"; then
      same=$((same + 1))
      outcome=image
    else
      echo "FAIL $what: exit 0 with a different image"
      failures=$((failures + 1))
    fi
  elif [ -e "$out" ]; then
    echo "FAIL $what: exit $code and an output file written"
    failures=$((failures + 1))
  elif [ "$code" -eq 3 ] && [[ "$last" =~ :\ no\ image:\ ($reasons)$ ]]; then
    clean=$((clean + 1))
    outcome=failure
    clean_by_reason[${BASH_REMATCH[1]}]=$(( ${clean_by_reason[${BASH_REMATCH[1]}]:-0} + 1 ))
  elif [ "$code" -eq "$read_refused_code" ] && [[ "$last" =~ ^lumivo:\ not\ enough\ memory\ for\  ]]; then
    clean=$((clean + 1))
    outcome=failure
    clean_by_reason["refused while reading"]=$(( ${clean_by_reason["refused while reading"]:-0} + 1 ))
  else
    echo "FAIL $what: exit $code, '${last#lumivo: }' (allowed: exit 3 and $reasons)"
    failures=$((failures + 1))
  fi
}

# "not enough memory: 40, refused while reading: 12" for the clean failures so far.
clean_reasons() {
  local reason text=""
  for reason in "${!clean_by_reason[@]}"; do
    text="$text${text:+, }$reason: ${clean_by_reason[$reason]}"
  done
  echo "${text:-none}"
}
