#!/usr/bin/env bash
# The command line end to end on one build's CLI.
# Arguments: the CLI, the library module, ON when the CLI is a Windows program,
# the page generator of the same build.
set -uo pipefail
cli="$1"
module="$2"
windows="${3:-OFF}"
make_page="$4"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

run() {
  if [ "$windows" = "ON" ]; then wine "$cli" "$@"
  elif [ -n "${names_taken_in:-}" ]; then
    # The CLI takes over this subshell's process id, every temporary file name
    # of which exists in the directory names_taken_in.
    (take_names_of "$names_taken_in" "$BASHPID" && exec "$cli" "$@")
  else "$cli" "$@"; fi
}

take_names_of() { # take_names_of DIR PID: creates each name process PID could take
  python3 -c 'import sys
d, p = sys.argv[1], int(sys.argv[2])
for i in range(65536): open("%s/~plb%x%04x.tmp" % (d, p, i), "w").close()' "$1" "$2"
}

# A Windows program of the build needs Wine, like the CLI.
run_tool() {
  if [ "$windows" = "ON" ]; then wine "$@"; else "$@"; fi
}

check() { # check NAME EXPECTED_CODE COMMAND...
  local name="$1" expected="$2"
  shift 2
  run "$@" >"$work/out" 2>"$work/err"
  local code=$?
  if [ "$code" -ne "$expected" ]; then
    echo "FAIL $name: exit $code, expected $expected"; cat "$work/err"; failures=$((failures + 1))
    return 1
  fi
  passes=$((passes + 1))
}

expect_text() { # expect_text NAME FILE TEXT
  if grep -qF -- "$3" "$2"; then passes=$((passes + 1)); else
    echo "FAIL $1: '$3' not in:"; cat "$2"; failures=$((failures + 1)); fi
}

# Compares the pixel rows and the table of two BMP files (the file headers
# may differ only where the library normalises them).
same_pixels() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
def rows(p):
    d = open(p, "rb").read()
    off = struct.unpack_from("<I", d, 10)[0]
    w, h, _, bits = struct.unpack_from("<iiHH", d, 18)
    stride = ((bits * w + 31) // 32) * 4
    n = (bits * w + 7) // 8
    return [d[off + y * stride: off + y * stride + n] for y in range(h)]
sys.exit(0 if rows(sys.argv[1]) == rows(sys.argv[2]) else 1)
PY
}

make() { # make KIND WIDTH HEIGHT OUT.bmp
  run_tool "$make_page" "$4" kind="$1" width="$2" height="$3"
}

make fullgray 53 21 "$work/gray.bmp"
make fullrgb 37 19 "$work/rgb.bmp"
make c4 16 8 "$work/c4.bmp"
make truncated 20 10 "$work/truncated.bmp"
make notbmp 1 1 "$work/notbmp.bmp"

# The settings file lives beside the module: keep the user's and restore it.
ini="$(dirname "$module")/Lumivo.ini"
saved=""
if [ -f "$ini" ]; then saved="$work/saved.ini"; cp "$ini" "$saved"; fi
restore() { if [ -n "$saved" ]; then cp "$saved" "$ini"; else rm -f "$ini"; fi; }

check help 0 --help && expect_text help "$work/out" "lumivo [OPTIONS] COMMAND"
check help-apply 0 help apply && expect_text help-apply "$work/out" "counter-clockwise"
check help-after 0 apply --help && expect_text help-after "$work/out" "rotate=DEG"
check version 0 --version && expect_text version "$work/out" "lumivo "
check info 0 info "$work/gray.bmp" && {
  expect_text info-size "$work/out" "size: 53 x 21"
  expect_text info-type "$work/out" "type: IT_GRAY256"
  expect_text info-dpi "$work/out" "resolution: 300 x 300 dpi"
}
if [ "$windows" = "ON" ]; then
  check info-c4 0 info "$work/c4.bmp" && expect_text info-c4-type "$work/out" "IT_COLOR16"
else # converted before the library sees it
  check info-c4 0 info "$work/c4.bmp" && {
    expect_text info-c4-type "$work/out" "type: IT_RGB24"
    expect_text info-c4-pixels "$work/out" "pixels: 4-bit palette colour, as 24-bit colour"
  }
fi

rm -f "$ini"
check select-none 0 select && expect_text select-none "$work/out" "no saved selection"
check correct-unsaved 1 correct "$work/gray.bmp" "$work/out.bmp"
check select-write 0 select autodensity,crop
check select-read 0 select && expect_text select-read "$work/out" "autodensity,crop"
check select-repeat 0 select crop,crop
check select-unknown 2 select sharpen
check select-five 0 select autodensity,crop,deskew,descreen,autodensity &&
  check select-five-read 0 select &&
  expect_text select-five "$work/out" "autodensity,crop,deskew,descreen,autodensity"
check select-too-many 2 select "$(printf 'crop,%.0s' $(seq 655))crop" &&
  expect_text select-too-many "$work/err" "1 to 655 operations"
# A settings file that cannot be written is a failure, with the reason.
if [ "$windows" != "ON" ]; then
  cp "$ini" "$work/ini-before"
  rm -f "$ini" && mkdir "$ini"
  check select-unwritable 1 select crop && expect_text select-unwritable "$work/err" "Is a directory"
  rmdir "$ini" && cp "$work/ini-before" "$ini"
fi

# Auto density on pages whose levels already span 0 to 255 changes nothing.
check select-ad 0 select autodensity
for page in gray rgb; do
  check "correct-$page" 0 correct "$work/$page.bmp" "$work/$page-out.bmp" &&
    if same_pixels "$work/$page.bmp" "$work/$page-out.bmp"; then passes=$((passes + 1)); else
      echo "FAIL correct-$page: pixels changed"; failures=$((failures + 1)); fi
done

# A memory limit for the whole process (Linux build): the page read counts,
# and memory refused while reading is a storage failure (exit 3) like any other.
if [ "$windows" = "ON" ]; then
  check limit-windows 2 --memory-limit 64M info "$work/gray.bmp"
else
  check limit-bad 2 --memory-limit 12Q info "$work/gray.bmp"
  check limit-zero 2 --memory-limit 0 info "$work/gray.bmp"
  check limit-missing 2 --memory-limit
  check limit-page 3 --memory-limit 1K info "$work/gray.bmp" &&
    expect_text limit-page "$work/err" "not enough memory for"
  check limit-read 3 --memory-limit 1K apply autodensity "$work/gray.bmp" "$work/none.bmp"
  # info reads a BMP's header and colour table, never a block of its size: a
  # 400 MB page (a sparse file) is described under a 16 MB limit as without one.
  python3 -c 'import struct, sys
w = h = 20000
hdr = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, w * h, 11811, 11811, 256, 256)
f = open(sys.argv[1], "wb")
f.write(b"BM" + struct.pack("<IHHI", 1078 + w * h, 0, 0, 1078) + hdr)
f.write(bytes(b for i in range(256) for b in (i, i, i, 0)))
f.truncate(1078 + w * h)' "$work/big.bmp"
  check info-big 0 info "$work/big.bmp" && cp "$work/out" "$work/big-info"
  check info-big-limited 0 --memory-limit 16M info "$work/big.bmp" &&
    if cmp -s "$work/out" "$work/big-info"; then passes=$((passes + 1)); else
      echo "FAIL info-big-limited: output differs"; failures=$((failures + 1)); fi
  rm -f "$work/big.bmp"
  check limit-correct 0 --memory-limit=64M correct "$work/rgb.bmp" "$work/rgb-limited.bmp" &&
    if cmp -s "$work/rgb-out.bmp" "$work/rgb-limited.bmp"; then passes=$((passes + 1)); else
      echo "FAIL limit-correct: output differs"; failures=$((failures + 1)); fi
fi

# A skewed page on a darker surround, of middling contrast and with text-like
# marks: each of the four operations changes its pixels, so the replay of all
# four must give what the four single operations give one after another.
run_tool "$make_page" "$work/skewed.bmp" angle=2.5 width=300 height=360 bits=8 >/dev/null
check select-all 0 select autodensity,deskew,crop,descreen
step="$work/skewed.bmp"
for op in autodensity deskew crop descreen; do
  check "apply-$op" 0 apply "$op" "$step" "$work/step-$op.bmp" &&
    if cmp -s "$step" "$work/step-$op.bmp"; then
      echo "FAIL apply-$op: the page did not change"; failures=$((failures + 1))
    else passes=$((passes + 1)); fi
  step="$work/step-$op.bmp"
done
check correct-all 0 correct "$work/skewed.bmp" "$work/skewed-out.bmp" &&
  if cmp -s "$step" "$work/skewed-out.bmp"; then passes=$((passes + 1)); else
    echo "FAIL correct-all: the replay differs from the four operations in turn"
    failures=$((failures + 1)); fi
# --ops runs the same pipeline without the settings file, which stays as it was.
cp "$ini" "$work/ini-before"
check correct-ops 0 correct --ops autodensity,deskew,crop,descreen "$work/skewed.bmp" \
  "$work/skewed-ops.bmp" &&
  if cmp -s "$work/skewed-out.bmp" "$work/skewed-ops.bmp" && cmp -s "$ini" "$work/ini-before"
  then passes=$((passes + 1)); else
    echo "FAIL correct-ops: differs from the saved selection's replay, or touched it"
    failures=$((failures + 1)); fi
# A settings file of six operations (more than the dialog saves) runs all six,
# as select prints them.
printf '[Selected Functions]\r\nTotalOperations=6\r\nOperation0=101\r\nOperation1=103\r\nOperation2=102\r\nOperation3=104\r\nOperation4=104\r\nOperation5=101\r\n' >"$ini"
six=autodensity,deskew,crop,descreen,descreen,autodensity
check select-six 0 select && expect_text select-six "$work/out" "$six"
check correct-six 0 correct "$work/skewed.bmp" "$work/skewed-six.bmp" &&
  check correct-six-ops 0 correct --ops "$six" "$work/skewed.bmp" "$work/skewed-six-ops.bmp" &&
  if cmp -s "$work/skewed-six.bmp" "$work/skewed-six-ops.bmp" &&
     ! cmp -s "$work/skewed-six.bmp" "$work/skewed-out.bmp"; then passes=$((passes + 1))
  else echo "FAIL correct-six: the replay is not the six operations"; failures=$((failures + 1)); fi
cp "$work/ini-before" "$ini"
# Each page's passes on any number of threads give the bytes of one thread
# (the saved selection's replay runs on one, in the library module).
run_tool "$make_page" "$work/skewed-rgb.bmp" angle=-3 width=310 height=290 bits=24 >/dev/null
for threads in 1 2 7; do
  check "correct-ops-threads-$threads" 0 correct --ops autodensity,deskew,crop,descreen \
    --threads "$threads" "$work/skewed.bmp" "$work/skewed-t$threads.bmp" &&
    if cmp -s "$work/skewed-out.bmp" "$work/skewed-t$threads.bmp"; then
      passes=$((passes + 1))
    else echo "FAIL correct-ops-threads-$threads: differs from one thread"; failures=$((failures + 1)); fi
  check "colour-threads-$threads" 0 correct --ops crop,deskew,autodensity,descreen \
    --threads "$threads" "$work/skewed-rgb.bmp" "$work/rgb-t$threads.bmp"
  check "sharpen-threads-$threads" 0 apply unsharp=200 --threads "$threads" \
    "$work/skewed-rgb.bmp" "$work/rgb-u$threads.bmp"
done
for threads in 2 7; do
  if cmp -s "$work/rgb-t1.bmp" "$work/rgb-t$threads.bmp" &&
    cmp -s "$work/rgb-u1.bmp" "$work/rgb-u$threads.bmp"; then passes=$((passes + 1))
  else echo "FAIL colour-threads-$threads: differs from one thread"; failures=$((failures + 1)); fi
done
check threads-bad 2 apply descreen --threads 0 "$work/skewed.bmp" "$work/x.bmp"
check correct-ops-unknown 2 correct --ops crop,sharpen "$work/skewed.bmp" "$work/x.bmp" &&
  expect_text correct-ops-unknown "$work/err" "unknown operation 'sharpen'"

# Quarter turns move the pixels exactly: there and back again is the page,
# and a full turn leaves it as it is.
for pair in 90:-90 180:180 -90:90 270:90 360:0; do
  there=${pair%%:*} back=${pair##*:}
  check "rotate-$there" 0 apply "rotate=$there" "$work/rgb.bmp" "$work/q-$there.bmp" && {
    if [ "$back" = 0 ]; then cp "$work/q-$there.bmp" "$work/q-$there-back.bmp"
    else run apply "rotate=$back" "$work/q-$there.bmp" "$work/q-$there-back.bmp" 2>/dev/null; fi
    if same_pixels "$work/rgb.bmp" "$work/q-$there-back.bmp"; then passes=$((passes + 1)); else
      echo "FAIL rotate-$there: rotate=$back does not give the page back"; failures=$((failures + 1)); fi
  }
done
check rotate-90-size 0 info "$work/q-90.bmp" && expect_text rotate-90-size "$work/out" "size: 19 x 37"

# Progress names the operation that runs, and each stage of sharpen.
check progress-apply 0 apply rotate=3 "$work/gray.bmp" "$work/gray-turned.bmp" &&
  expect_text progress-apply "$work/err" "Rotate 100%"
check progress-sharpen 0 sharpen "$work/gray.bmp" "$work/gray-sharp.bmp" &&
  expect_text progress-sharpen "$work/err" "Unsharpen Mask 0%" &&
  expect_text progress-sharpen-ad "$work/err" "Auto Density 100%" &&
  expect_text progress-sharpen-ds "$work/err" "Descreen 100%"

# The angle skew prints turns the page as deskew does.
angle="$(run skew "$work/skewed.bmp" | tr -d '\r')"
check rotate-by-skew 0 apply "rotate=$angle" "$work/skewed.bmp" "$work/by-angle.bmp" &&
  check deskew-alone 0 apply deskew "$work/skewed.bmp" "$work/by-deskew.bmp" &&
  if cmp -s "$work/by-angle.bmp" "$work/by-deskew.bmp"; then passes=$((passes + 1)); else
    echo "FAIL rotate-by-skew: rotate=$angle differs from deskew"; failures=$((failures + 1)); fi

# Numbers are checked: a bad or out-of-range value is a usage error naming the range.
for bad in unsharp=abc unsharp=2000 unsharp=1.5 rotate=abc rotate=400 rotate= rotate=nan crop=3 \
           rotate; do
  check "bad-$bad" 2 apply "$bad" "$work/gray.bmp" "$work/x.bmp" &&
    expect_text "bad-$bad" "$work/err" "lumivo: "
done
expect_text bad-range "$work/err" "rotate"
check bad-unsharp-range 2 apply unsharp=2000 "$work/gray.bmp" "$work/x.bmp" &&
  expect_text bad-unsharp-range "$work/err" "from -1000 to 1000"
# The resolution the library's header holds, and no more: 40000 dpi would come
# out as another figure.
check dpi-too-high 2 apply autodensity --dpi 40000 "$work/gray.bmp" "$work/x.bmp" &&
  expect_text dpi-too-high "$work/err" "--dpi must be a number from 1 to 32767, not '40000'"
check dpi-highest 0 apply autodensity --dpi 32767 "$work/gray.bmp" "$work/dpi-high.bmp" &&
  check dpi-highest-info 0 info "$work/dpi-high.bmp" &&
  expect_text dpi-highest "$work/out" "resolution: 32767 x 32767 dpi"
check man-ranges 0 help --man-page && expect_text man-ranges "$work/out" "resolution (1 to 32767)"
[ ! -e "$work/x.bmp" ] && passes=$((passes + 1)) || { echo "FAIL bad-numbers: wrote"; failures=$((failures + 1)); }

# A blank page has nothing to crop: it passes unchanged, with a note.
make fullgray 40 30 "$work/plain.bmp"
python3 - "$work/plain.bmp" <<'PY'
import struct, sys
p = sys.argv[1]; d = bytearray(open(p, "rb").read())
off = struct.unpack_from("<I", d, 10)[0]
d[off:] = b"\xff" * (len(d) - off)
open(p, "wb").write(d)
PY
check blank-crop 0 apply crop "$work/plain.bmp" "$work/blank-out.bmp" &&
  expect_text blank-crop "$work/err" "nothing to crop" &&
  if same_pixels "$work/plain.bmp" "$work/blank-out.bmp"; then passes=$((passes + 1)); else
    echo "FAIL blank-crop: pixels changed"; failures=$((failures + 1)); fi

# Temporary files of large pages go to --temp-dir, else to TMPDIR when it is a
# directory. Names of other processes (here all 65536 four-digit ones) leave
# the page its own; where every name the process could take exists, none can
# be made: a page that needs them gives exit 3 and the reason (Linux build,
# which can hold its memory short).
check temp-dir-missing 2 --temp-dir "$work/no-such-dir" info "$work/gray.bmp"
if [ "$windows" != "ON" ]; then
  mkdir -p "$work/spare" "$work/taken"
  python3 -c 'import sys
for i in range(65536): open("%s/~plb%04x.tmp" % (sys.argv[1], i), "w").close()' "$work/taken"
  for dir in spare taken; do
    check temp-dir-$dir 0 --temp-dir "$work/$dir" --memory-limit 270K correct --overwrite \
      "$work/skewed.bmp" "$work/skewed-limited.bmp" &&
      if cmp -s "$work/skewed-out.bmp" "$work/skewed-limited.bmp" &&
         [ "$(ls -A "$work/$dir" | wc -l)" -eq "$(ls -A "$work/$dir" | grep -c '^~plb....\.tmp$')" ]
      then passes=$((passes + 1)); else
        echo "FAIL temp-dir-$dir: output differs or files left"; failures=$((failures + 1)); fi
  done
  names_taken_in="$work/taken" check temp-dir-all-taken 3 --temp-dir "$work/taken" \
    --memory-limit 270K correct "$work/skewed.bmp" "$work/kept.bmp" &&
    expect_text temp-dir-all-taken "$work/err" "a temporary file could not be created or written"
  TMPDIR="$work/taken" names_taken_in="$work/taken" check tmpdir-all-taken 3 --memory-limit 270K \
    correct "$work/skewed.bmp" "$work/kept.bmp"
  TMPDIR="$work/no-such-dir" check tmpdir-missing 0 --memory-limit 270K correct --overwrite \
    "$work/skewed.bmp" "$work/skewed-limited.bmp"
  rm -rf "$work/taken"
fi

# A page under a white lid (the surround as bright as the paper): the border
# walk finds nothing real there, so skew and deskew go by the text lines.
run_tool "$make_page" "$work/lid.bmp" angle=3 width=600 height=720 page=520x640 scale=1.2 \
  margin=30 surround=232 samples=2 >/dev/null
run_tool "$make_page" "$work/blank.bmp" width=200 height=240 surround=232 text=0 >/dev/null
near() { # near NAME FILE VALUE: the printed angle lies within 0.05 of VALUE
  if awk -v want="$3" '/^angle:/ { d = $2 - want; ok = (d < 0.05 && d > -0.05) } END { exit !ok }' "$2"
  then passes=$((passes + 1)); else echo "FAIL $1: angle not near $3:"; cat "$2"; failures=$((failures + 1)); fi
}
check skew-content 0 skew --method content "$work/lid.bmp" && near skew-content "$work/out" 3
check skew-auto 0 skew --method auto "$work/lid.bmp" &&
  expect_text skew-auto "$work/out" "method: content" && near skew-auto "$work/out" 3
check skew-border 0 skew --method border "$work/lid.bmp" &&
  expect_text skew-border "$work/out" "confidence: 0.000"
check skew-method-bad 2 skew --method hough "$work/lid.bmp"
check deskew-lid 0 apply deskew "$work/lid.bmp" "$work/lid-straight.bmp"
check skew-straightened 0 skew --method auto "$work/lid-straight.bmp" &&
  near skew-straightened "$work/out" 0
# An operation with nothing to do writes the page unchanged, with its reason;
# -v says what each operation measured and did.
check deskew-blank 0 apply deskew "$work/blank.bmp" "$work/blank-deskewed.bmp" &&
  expect_text deskew-blank "$work/err" "deskew left the page as it was: " &&
  if same_pixels "$work/blank.bmp" "$work/blank-deskewed.bmp"; then passes=$((passes + 1)); else
    echo "FAIL deskew-blank: pixels changed"; failures=$((failures + 1)); fi
check deskew-report 0 -v -y apply deskew "$work/lid.bmp" "$work/x.bmp" &&
  expect_text deskew-report "$work/err" "deskew: turned +" &&
  expect_text deskew-report-measured "$work/err" "content +"
check deskew-method 0 -v -y apply deskew --deskew-method border "$work/lid.bmp" "$work/x.bmp" &&
  expect_text deskew-method "$work/err" "deskew: left the page: the border is no evidence"
check deskew-confidence 0 -v correct -y --ops crop,deskew --min-confidence 1 "$work/lid.bmp" \
  "$work/x.bmp" && expect_text deskew-confidence "$work/err" "crop: kept " &&
  expect_text deskew-confidence-left "$work/err" "deskew: left the page"
check deskew-method-bad 2 apply deskew --deskew-method hough "$work/lid.bmp" "$work/x.bmp"
check confidence-bad 2 apply deskew --min-confidence 2 "$work/lid.bmp" "$work/x.bmp"
check saved-no-method 2 correct --deskew-method border "$work/lid.bmp" "$work/x.bmp"
check trim 0 apply trim "$work/lid-straight.bmp" "$work/lid-trim.bmp"
check trim-margin 0 apply trim --margin 8 "$work/skewed.bmp" "$work/skewed-trim.bmp"
check trim-margin-bad 2 apply trim --margin -3 "$work/skewed.bmp" "$work/x.bmp"
check trim-nothing 0 apply trim -y "$work/blank.bmp" "$work/x.bmp" &&
  expect_text trim-nothing "$work/err" "trim left the page as it was"
# Trim joins a host's list (the whole job in one run) but no saved selection.
check ops-trim 0 correct --ops deskew,trim "$work/lid.bmp" "$work/lid-ops-trim.bmp" &&
  if cmp -s "$work/lid-trim.bmp" "$work/lid-ops-trim.bmp"; then passes=$((passes + 1)); else
    echo "FAIL ops-trim: differs from apply deskew, then apply trim"; failures=$((failures + 1)); fi
check select-trim 2 select trim && expect_text select-trim "$work/err" "one of autodensity, crop, deskew, descreen)"

# A failed page leaves the output it would have replaced as it was.
echo keep > "$work/kept.bmp"
if [ "$windows" = "ON" ]; then
  check refused-type 1 correct -y "$work/c4.bmp" "$work/kept.bmp" &&
    expect_text refused-type "$work/err" "Cannot support this image type"
else
  check converted-type 0 correct "$work/c4.bmp" "$work/c4-out.bmp" &&
    check converted-info 0 info "$work/c4-out.bmp" && expect_text converted-type "$work/out" "IT_RGB24"
fi
expect_text output-kept "$work/kept.bmp" "keep"
check truncated 2 correct --overwrite "$work/truncated.bmp" "$work/kept.bmp" &&
  expect_text truncated "$work/err" "truncated.bmp"
check notbmp 2 info "$work/notbmp.bmp"
check missing 2 info "$work/does-not-exist.bmp" &&
  expect_text missing "$work/err" "does-not-exist.bmp: No such file or directory"
expect_text output-kept-2 "$work/kept.bmp" "keep"
check unknown-command 2 frobnicate

restore
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
