# Judges one CLI run under a memory limit, for the scripts that source this:
# it gave exactly the unlimited image (exit 0), or failed cleanly (an exit code
# from 1 to 127 and no output file); either way it left no temporary file in
# the current directory and no partial output. Counts into runs, same, clean
# and failures, the clean failures also by exit code.
runs=0
same=0
clean=0
failures=0
declare -A clean_by_code=()

# judge_run WHAT CODE OUT UNLIMITED_OUT ERROR_FILE [TEMP_DIR (default .)]
judge_run() {
  local what="$1" code="$2" out="$3" unlimited="$4" err="$5" temp="${6:-.}" left
  runs=$((runs + 1))
  left=$(ls -A "$temp" | grep -E '^~plb' || true)
  [ -e "$out.part" ] && left="$left $out.part"
  if [ -n "$left" ]; then
    echo "FAIL $what: left behind: $left"
    failures=$((failures + 1))
    rm -f "$temp"/~plb* "$out.part"
  fi
  if [ "$code" -eq 0 ]; then
    if cmp -s "$out" "$unlimited"; then
      same=$((same + 1))
    else
      echo "FAIL $what: exit 0 with a different image"
      failures=$((failures + 1))
    fi
  elif [ "$code" -ge 128 ] || [ -e "$out" ]; then
    echo "FAIL $what: exit $code$([ -e "$out" ] && echo ', an output file written')"
    head -3 "$err"
    failures=$((failures + 1))
  else
    clean=$((clean + 1))
    clean_by_code[$code]=$(( ${clean_by_code[$code]:-0} + 1 ))
  fi
}

# "exit 2: 40, exit 3: 12" for the clean failures so far.
clean_codes() {
  local code text=""
  for code in $(printf '%s\n' "${!clean_by_code[@]}" | sort -n); do
    text="$text${text:+, }exit $code: ${clean_by_code[$code]}"
  done
  echo "$text"
}
