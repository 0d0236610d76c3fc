#!/usr/bin/env bash
# The Linux CLI's files and batches end to end: every format in and out with
# its resolution, a folder of mixed scans through one command, a batch
# interrupted and resumed, the safe handling of outputs, the manual page and
# the completion. Fixtures are made with the page generator and ImageMagick.
# Arguments: the CLI, the page generator, the build folder.
set -uo pipefail
cli="$1"
make_page="$2"
build="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

if ! command -v convert >/dev/null; then
  echo "SKIP: ImageMagick's convert is not installed (scripts/setup installs it)"; exit 0
fi

check() { # check NAME EXPECTED_CODE COMMAND...
  local name="$1" expected="$2"
  shift 2
  "$cli" "$@" >"$work/out" 2>"$work/err"
  local code=$?
  if [ "$code" -ne "$expected" ]; then
    echo "FAIL $name: exit $code, expected $expected"; cat "$work/err"; failures=$((failures + 1))
    return 1
  fi
  passes=$((passes + 1))
}
ok() { passes=$((passes + 1)); }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
expect_text() { # expect_text NAME FILE TEXT
  if grep -qF -- "$3" "$2"; then ok; else fail "$1: '$3' not in $(cat "$2")"; fi
}
# The format of a file from its first bytes, as file(1) would say it.
kind() { file -b "$1" | cut -d' ' -f1; }
# "resolution:" and "page:" lines of a file, the pages it holds.
shape() { "$cli" info "$1" | grep -E '^(resolution|page):'; }
no_temporaries() { # no_temporaries NAME DIR: no half-written file is left
  if [ -z "$(find "$2" -name '.*' -type f)" ]; then ok; else
    fail "$1: temporary files left: $(find "$2" -name '.*' -type f)"; fi
}

"$make_page" "$work/p1.bmp" angle=2 width=300 height=400 bits=8 seed=1 >/dev/null
"$make_page" "$work/p2.bmp" angle=-1.5 width=320 height=380 bits=24 seed=2 >/dev/null
"$make_page" "$work/p3.bmp" angle=3 width=280 height=360 bits=8 seed=3 >/dev/null
dpi() { echo "-density $1 -units PixelsPerInch"; }

# --- the folder of the usual scans -------------------------------------------
mkdir "$work/scans"
convert "$work/p1.bmp" "$work/p2.bmp" "$work/p3.bmp" -threshold 55% -type bilevel \
  -compress Group4 $(dpi 300) "$work/scans/archive.tif"
convert "$work/p2.bmp" -quality 90 $(dpi 200) "$work/scans/photo.jpg"
convert "$work/p1.bmp" $(dpi 300) "$work/scans/page.png"
convert "$work/p3.bmp" -colorspace Gray -type Palette -compress RLE $(dpi 300) \
  "$work/scans/grey.bmp"
convert "$work/p2.bmp" $(dpi 150) "$work/scans/colour.bmp"
convert -size 300x400 xc:white $(dpi 300) "$work/scans/blank.png"
"$cli" info "$work/scans/grey.bmp" >"$work/info"; expect_text fixture-rle "$work/info" "RLE8"
"$cli" info "$work/scans/colour.bmp" >"$work/info"; expect_text fixture-v5 "$work/info" "24-bit RGB"
[ "$(od -An -tu4 -j14 -N4 "$work/scans/colour.bmp" | tr -d ' ')" = 124 ] && ok ||
  fail "fixture-v5: not a 124-byte header"

check batch 0 correct --ops crop,deskew,autodensity,descreen -j 4 "$work/scans" -o "$work/fixed"
expect_text batch-summary "$work/err" "6 of 6 files written (8 pages), 0 failed, 0 skipped"
[ "$(grep -c '^lumivo: \[' "$work/err")" = 6 ] && ok || fail "batch-lines: $(cat "$work/err")"
for f in archive.tif photo.jpg page.png grey.bmp colour.bmp blank.png; do
  if [ ! -f "$work/fixed/$f" ]; then fail "batch-$f: not written"; continue; fi
  [ "$(kind "$work/fixed/$f")" = "$(kind "$work/scans/$f")" ] && ok ||
    fail "batch-$f: $(kind "$work/fixed/$f") from $(kind "$work/scans/$f")"
  [ "$(shape "$work/fixed/$f")" = "$(shape "$work/scans/$f")" ] && ok ||
    fail "batch-$f: pages or resolution $(shape "$work/fixed/$f") from $(shape "$work/scans/$f")"
done
no_temporaries batch "$work/fixed"
# The page of the multi-page file is the page the single file gives.
convert "$work/scans/archive.tif[1]" "$work/second.png"
check second-page 0 correct --ops crop,deskew,autodensity,descreen "$work/second.png" \
  "$work/second-fixed.png"
convert "$work/fixed/archive.tif[1]" "$work/second-batch.png"
[ "$(convert "$work/second-fixed.png" -depth 8 gray:- | md5sum)" = \
  "$(convert "$work/second-batch.png" -depth 8 gray:- | md5sum)" ] && ok ||
  fail "second-page: the batch's page 2 differs from the page alone"

# --- a folder of every form keeps its nature ----------------------------------
# Each output keeps its input's format, pages, bits, compression and
# resolution; a JPEG its quality and colour profile, shown upright with no
# orientation left to apply; a page without a resolution is written without one.
mkdir "$work/forms"
convert "$work/p1.bmp" "$work/p2.bmp" "$work/p3.bmp" -threshold 55% -type bilevel \
  -compress Group4 $(dpi 300) "$work/forms/g4.tif"
convert "$work/p3.bmp" -colorspace Gray -compress LZW $(dpi 300) "$work/forms/lzw.tif"
convert "$work/p2.bmp" -compress JPEG -quality 60 $(dpi 200) "$work/forms/jpeg-in.tif"
convert "$work/p1.bmp" "$work/p2.bmp" -compress LZW $(dpi 150) "$work/forms/pages.tif"
convert "$work/p1.bmp" -threshold 55% -type bilevel $(dpi 300) "BMP3:$work/forms/mono.bmp"
convert "$work/p3.bmp" -strip "$work/forms/nophys.png"
convert "$work/p2.bmp" -rotate 90 -quality 20 $(dpi 200) "$work/plain.jpg"
# The q20 scan stored turned, with an Exif orientation (6: turn clockwise to
# show) and a colour profile.
python3 - "$work/plain.jpg" "$work/forms/q20.jpg" "$work/profile.icc" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
exif = b"Exif\0\0II*\0" + struct.pack("<IH", 8, 1) + struct.pack("<HHII", 0x112, 3, 1, 6) + b"\0\0\0\0"
header = bytearray(128)
body = b"\0\0\0\0"  # no tags
profile = bytearray(struct.pack(">I", 132) + b"none" + bytes([2, 0x10, 0, 0]) + b"mntrRGB XYZ ")
profile += bytes(36 - len(profile)) + b"acsp" + bytes(128 - 40) + body
struct.pack_into(">I", profile, 0, len(profile))
open(sys.argv[3], "wb").write(profile)
app1 = b"\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif
icc = b"ICC_PROFILE\0\x01\x01" + bytes(profile)
app2 = b"\xff\xe2" + struct.pack(">H", len(icc) + 2) + icc
open(sys.argv[2], "wb").write(data[:2] + app1 + app2 + data[2:])
PY
nature() { # the format, and per page its pixels as held, bits and resolution
  kind "$1"; "$cli" info "$1" | sed -n 's/^pixels: \([^,]*, [^,]*\).*/\1/p; s/^pixels: \([^,]*\)$/\1/p; /^resolution:/p; /^page:/p'
}
check forms 0 correct --ops crop,deskew -q "$work/forms" -o "$work/forms-out"
for f in g4.tif lzw.tif jpeg-in.tif pages.tif mono.bmp nophys.png q20.jpg; do
  [ "$(nature "$work/forms-out/$f")" = "$(nature "$work/forms/$f")" ] && ok ||
    fail "forms-$f: $(nature "$work/forms-out/$f" | tr '\n' ' ') from $(nature "$work/forms/$f" | tr '\n' ' ')"
done
expect_text forms-g4 <("$cli" info "$work/forms-out/g4.tif") "1-bit bilevel, Group 4"
expect_text forms-jpeg-in <("$cli" info "$work/forms-out/jpeg-in.tif") "JPEG"
file -b "$work/forms-out/mono.bmp" | grep -q ' x 1,' && ok ||
  fail "forms-mono: $(file -b "$work/forms-out/mono.bmp")"
python3 - "$work/forms-out/q20.jpg" "$work/profile.icc" "$work/forms-out/nophys.png" <<'PY' && ok || fail "forms-q20: $(cat "$work/err")"
import sys
jpeg = open(sys.argv[1], "rb").read()
assert b"Exif\0\0" not in jpeg, "an orientation is left"
assert open(sys.argv[2], "rb").read() in jpeg, "the colour profile is lost"
assert b"pHYs" not in open(sys.argv[3], "rb").read(), "a resolution was made up"
PY
quality=$(identify -format '%Q' "$work/forms-out/q20.jpg")
[ "$quality" -ge 18 ] && [ "$quality" -le 22 ] && ok || fail "forms-q20: quality $quality"
# Stored turned (wider than high), shown and written upright.
[ "$(identify -format '%[fx:w<h]' "$work/forms-out/q20.jpg")" = 1 ] && ok ||
  fail "forms-q20: not upright: $(identify -format '%wx%h' "$work/forms-out/q20.jpg")"
size_in=$(du -cb "$work"/forms/* | tail -1 | cut -f1)
size_out=$(du -cb "$work"/forms-out/* | tail -1 | cut -f1)
echo "forms: $size_in bytes in, $size_out bytes out"
for f in "$work"/forms/*; do
  echo "  $(basename "$f"): $(stat -c %s "$f") -> $(stat -c %s "$work/forms-out/$(basename "$f")")"
done
# Crop and Deskew change the pages, not their coding: the folder does not
# grow beyond what the turned pages add.
[ "$size_out" -le $((size_in * 3 / 2)) ] && ok || fail "forms: $size_in bytes grew to $size_out"

# On a terminal the batch draws one bar, redrawn in place.
script -qec "'$cli' correct --ops crop,descreen -j 2 '$work/scans' -o '$work/tty'" /dev/null \
  >"$work/tty.log" 2>&1
bars=$(tr '\r' '\n' <"$work/tty.log" | grep -c 'pages/s')
newlines=$(grep -c 'pages/s' "$work/tty.log")
# The blank page's note (nothing to crop) stands on a line of its own above the bar.
notes=$(grep -c 'blank.png: crop left the page as it was' "$work/tty.log")
[ "$bars" -ge 1 ] && [ "$notes" -eq 1 ] && [ "$newlines" -le $((notes + 1)) ] && ok ||
  fail "tty-bar: $bars draws on $newlines lines, $notes notes"

# An operation with nothing to do on a page writes it unchanged: every file of
# the folder and every page of a multi-page file is written, with notes.
convert "$work/p1.bmp" -rotate -2 +repage -gravity center -extent 300x400 "$work/tilted.bmp"
convert "$work/tilted.bmp" -size 300x400 xc:white -type TrueColor $(dpi 300) "$work/mixed-pages.tif"
check decline-pages 0 apply deskew "$work/mixed-pages.tif" "$work/mixed-out.tif" &&
  expect_text decline-pages "$work/err" "page 2: deskew left the page as it was" &&
  [ "$("$cli" info "$work/mixed-out.tif" | grep -c '^page:')" = 2 ] && ok ||
  fail "decline-pages: not every page written"
check decline-folder 0 apply deskew -j 2 "$work/scans" -o "$work/declined" &&
  expect_text decline-folder "$work/err" "6 of 6 files written (8 pages), 0 failed"

# --- one file in, one out: formats, resolution, conversions -------------------
# Every format carries the library's result exactly: the same pixels as the BMP
# written as it comes.
for bits in 8 24; do
  "$make_page" "$work/skew$bits.bmp" angle=2.5 width=200 height=240 bits=$bits >/dev/null
  "$cli" apply deskew -q "$work/skew$bits.bmp" "$work/skew$bits-out.bmp"
  for f in png tif pnm; do
    check "exact-$bits-$f" 0 apply deskew -q "$work/skew$bits.bmp" "$work/skew$bits-out.$f" &&
      [ "$(convert "$work/skew$bits-out.bmp" -depth 8 rgb:- | md5sum)" = \
        "$(convert "$work/skew$bits-out.$f" -depth 8 rgb:- | md5sum)" ] && ok ||
      fail "exact-$bits-$f: the pixels differ from the BMP result"
  done
done
cp "$work/scans/page.png" "$work/page.png"
check png-to-tiff 0 apply autodensity "$work/page.png" "$work/page.tif" &&
  [ "$(kind "$work/page.tif")" = TIFF ] && ok || fail "png-to-tiff: $(kind "$work/page.tif")"
check bilevel 0 apply autodensity --bilevel "$work/page.png" "$work/bilevel.tif" &&
  check bilevel-info 0 info "$work/bilevel.tif" && expect_text bilevel "$work/out" "1-bit bilevel, Group 4"
check format 0 apply autodensity --format jpeg "$work/page.png" "$work/page.out" &&
  [ "$(kind "$work/page.out")" = JPEG ] && ok || fail "format: $(kind "$work/page.out")"
check dpi-override 0 apply autodensity --dpi 150 "$work/page.png" "$work/dpi.png" &&
  check dpi-info 0 info "$work/dpi.png" && expect_text dpi-override "$work/out" "150 x 150 dpi"
check multi-page 0 apply descreen "$work/scans/archive.tif" "$work/archive.tif" &&
  [ "$("$cli" info "$work/archive.tif" | grep -c '^page:')" = 3 ] && ok || fail "multi-page"
# A file of several pages into a format that holds one: refused before any
# work, unless the name numbers a file for each page.
check multi-to-png 2 apply descreen "$work/scans/archive.tif" "$work/archive.png" &&
  expect_text multi-to-png "$work/err" "archive.tif has 3 pages and $work/archive.png holds one"
[ ! -e "$work/archive.png" ] && ok || fail "multi-to-png: an output was left"
check multi-each-page 0 apply descreen -q "$work/scans/archive.tif" "$work/archive-%02d.png" &&
  [ "$(ls "$work" | grep -c '^archive-0[123]\.png$')" = 3 ] && ok ||
  fail "multi-each-page: $(ls "$work")"
check multi-each-again 2 apply descreen "$work/scans/archive.tif" "$work/archive-%02d.png" &&
  expect_text multi-each-again "$work/err" "archive-01.png exists"
check multi-to-png-batch 2 apply descreen --format png "$work/scans" -o "$work/as-png" &&
  expect_text multi-to-png-batch "$work/err" "(--format tiff)"
[ ! -e "$work/as-png" ] && ok || fail "multi-to-png-batch: work began"
echo "not a picture" >"$work/text.png"
check unreadable 2 apply crop "$work/text.png" "$work/x.png" &&
  expect_text unreadable "$work/err" "text.png: not a BMP, TIFF, PNG, JPEG, PNM or PDF file"
check no-format 1 apply crop "$work/page.png" "$work/x.xyz" && expect_text no-format "$work/err" "--format"
convert -size 4x3 xc:'rgba(255,0,0,0.5)' "PNG32:$work/alpha.png"
check alpha 0 apply descreen -v "$work/alpha.png" "$work/alpha.ppm" &&
  expect_text alpha "$work/err" "8-bit RGB with alpha, as 24-bit colour"

# Standard input and output: the output takes the input's format.
"$cli" apply autodensity - - <"$work/page.png" >"$work/piped" 2>"$work/err" &&
  [ "$(kind "$work/piped")" = PNG ] && ok || fail "pipe: $(kind "$work/piped") $(cat "$work/err")"
"$cli" apply autodensity --format tiff - - <"$work/page.png" >"$work/piped" 2>/dev/null &&
  [ "$(kind "$work/piped")" = TIFF ] && ok || fail "pipe-format: $(kind "$work/piped")"

# --- safe outputs -------------------------------------------------------------
mkdir "$work/safe"
cp "$work/page.png" "$work/safe/target.png"
ln -s target.png "$work/safe/link.png"
check link 0 apply autodensity -y "$work/page.png" "$work/safe/link.png" &&
  [ -L "$work/safe/link.png" ] && [ "$(kind "$work/safe/target.png")" = PNG ] && ok ||
  fail "link: the link was replaced"
mkdir "$work/safe/folder.png"
check folder 1 apply autodensity "$work/page.png" "$work/safe/folder.png" &&
  expect_text folder "$work/err" "folder.png: Is a directory"
[ -d "$work/safe/folder.png" ] && ok || fail "folder: the folder is gone"
check device 0 apply autodensity "$work/page.png" /dev/null &&
  [ -c /dev/null ] && ok || fail "device: /dev/null is no device any more"
echo keep >"$work/safe/kept.png"
check no-clobber 1 apply autodensity --no-clobber "$work/page.png" "$work/safe/kept.png" &&
  expect_text no-clobber "$work/err" "kept.png: File exists"
check failed-page 2 apply autodensity --overwrite "$work/text.png" "$work/safe/kept.png"
expect_text kept "$work/safe/kept.png" "keep"
cp "$work/page.png" "$work/safe/same.png"
check in-is-out 0 apply autodensity --overwrite "$work/safe/same.png" "$work/safe/same.png" &&
  check in-is-out-info 0 info "$work/safe/same.png"
no_temporaries safe "$work/safe"

# The PNM type comes from the name: .pgm grey, .ppm colour, .pbm bilevel.
for pair in pgm:P5 ppm:P6 pbm:P4; do
  check "pnm-${pair%%:*}" 0 apply autodensity "$work/scans/photo.jpg" "$work/photo.${pair%%:*}" &&
    [ "$(head -c2 "$work/photo.${pair%%:*}")" = "${pair##*:}" ] && ok ||
    fail "pnm-${pair%%:*}: $(head -c2 "$work/photo.${pair%%:*}")"
done

# --- no file replaced by surprise ---------------------------------------------
# Two scans matched by *.jpg are IN OUT: the second is an output that exists,
# and the command stops before any work.
mkdir "$work/glob"
convert "$work/p1.bmp" -quality 85 "$work/glob/a.jpg"
convert "$work/p2.bmp" -quality 85 "$work/glob/b.jpg"
cp "$work/glob/b.jpg" "$work/b-before.jpg"
(cd "$work/glob" && "$cli" correct --ops crop,deskew *.jpg) >"$work/out" 2>"$work/err"
[ $? = 2 ] && ok || fail "glob: exit $?"
expect_text glob "$work/err" "b.jpg exists (use --overwrite, or -o DIR for a batch)"
cmp -s "$work/glob/b.jpg" "$work/b-before.jpg" && [ ! -s "$work/out" ] && ok ||
  fail "glob: b.jpg was replaced"
grep -q '%' "$work/err" && fail "glob: work began before the refusal: $(cat "$work/err")" || ok
check glob-overwrite 0 correct --ops crop,deskew -y -q "$work/glob/a.jpg" "$work/glob/b.jpg" &&
  ! cmp -s "$work/glob/b.jpg" "$work/b-before.jpg" && ok || fail "glob-overwrite: not replaced"
# --in-place corrects files where they are, through a temporary file and a rename.
mkdir -p "$work/inplace/sub"
cp "$work/page.png" "$work/inplace/one.png"; cp "$work/page.png" "$work/inplace/sub/two.png"
cp "$work/glob/a.jpg" "$work/inplace/three.jpg"
ls -i "$work/inplace/one.png" >"$work/inode-before"
check in-place-one 0 apply autodensity --in-place "$work/inplace/one.png" &&
  ! cmp -s "$work/inplace/one.png" "$work/page.png" && [ "$(kind "$work/inplace/one.png")" = PNG ] &&
  ! cmp -s <(ls -i "$work/inplace/one.png") "$work/inode-before" && ok ||
  fail "in-place-one: not corrected through a new file"
check in-place-tree 0 apply descreen --in-place -r "$work/inplace" &&
  expect_text in-place-tree "$work/err" "3 of 3 files written" &&
  [ "$(kind "$work/inplace/three.jpg")" = JPEG ] && [ ! -e "$work/inplace/three.png" ] && ok ||
  fail "in-place-tree: $(ls -R "$work/inplace")"
no_temporaries in-place "$work/inplace"
check in-place-output 2 apply descreen --in-place "$work/inplace" -o "$work/x"
# A batch whose output exists stops before any work, unless --skip-existing
# leaves it out or --overwrite replaces it.
mkdir -p "$work/again" "$work/again-out"
cp "$work/page.png" "$work/again/a.png"; cp "$work/page.png" "$work/again/b.png"
echo keep >"$work/again-out/b.png"
check batch-exists 2 apply autodensity "$work/again" -o "$work/again-out" &&
  expect_text batch-exists "$work/err" "again-out/b.png exists (use --overwrite, or --skip-existing)"
[ ! -e "$work/again-out/a.png" ] && ok || fail "batch-exists: a.png was written"
check batch-skip 0 apply autodensity --skip-existing "$work/again" -o "$work/again-out" &&
  expect_text batch-skip "$work/again-out/b.png" keep && [ -f "$work/again-out/a.png" ] && ok ||
  fail "batch-skip"
check batch-overwrite 0 apply autodensity --overwrite "$work/again" -o "$work/again-out" &&
  [ "$(kind "$work/again-out/b.png")" = PNG ] && ok || fail "batch-overwrite: b.png kept"
# A folder's outputs go into a folder, never into a file of that name.
check batch-into-file 2 apply autodensity "$work/again" -o "$work/again-out/a.png" &&
  expect_text batch-into-file "$work/err" "is a file"
check batch-into-name 2 apply autodensity "$work/again" -o "$work/new.png" &&
  expect_text batch-into-name "$work/err" "names a file" && [ ! -e "$work/new.png" ] && ok ||
  fail "batch-into-name: $work/new.png was made"

# --- a batch interrupted and resumed ------------------------------------------
mkdir "$work/many"
"$make_page" "$work/big.bmp" angle=1.5 width=1400 height=1800 bits=24 >/dev/null
convert "$work/big.bmp" $(dpi 300) "$work/big.png"
for i in $(seq -w 1 24); do cp "$work/big.png" "$work/many/page$i.png"; done
"$cli" sharpen -q -j 2 "$work/many" -o "$work/resumed" &
batch=$!
for _ in $(seq 1 300); do
  [ "$(ls "$work/resumed" 2>/dev/null | wc -l)" -ge 3 ] && break
  sleep 0.05
done
kill -TERM "$batch"
wait "$batch"
code=$?
done_before=$(ls "$work/resumed" | wc -l)
[ "$code" = 143 ] && ok || fail "interrupt: exit $code, expected 143"
[ "$done_before" -ge 3 ] && [ "$done_before" -lt 24 ] && ok ||
  fail "interrupt: $done_before of 24 files written before the signal"
no_temporaries interrupt "$work/resumed"
check resume 0 sharpen --skip-existing -j 2 "$work/many" -o "$work/resumed" &&
  expect_text resume "$work/err" \
    "$((24 - done_before)) of 24 files written ($((24 - done_before)) pages), 0 failed, $done_before skipped"
check whole 0 sharpen -q -j 4 "$work/many" -o "$work/whole"
diff -r "$work/resumed" "$work/whole" >"$work/diff" 2>&1 && ok ||
  fail "resume: the files differ from an unbroken batch: $(cat "$work/diff")"

# Each stop signal, arriving while a page swaps and its output is being made
# (one file, and a batch of two), ends the CLI by that signal and leaves
# neither the hidden output nor a temporary file of the library behind.
mkdir -p "$work/signals/swap" "$work/signals/two"
cp "$work/big.bmp" "$work/signals/two/a.bmp"; cp "$work/big.bmp" "$work/signals/two/b.bmp"
python3 - "$cli" "$work/big.bmp" "$work/signals" >"$work/signals.txt" 2>&1 <<'PY'
import glob, os, signal, subprocess, sys, time
cli, page, work = sys.argv[1:]
swap = os.path.join(work, "swap")
for name in ("HUP", "INT", "QUIT", "PIPE", "TERM"):
    for batch in (False, True):
        out = os.path.join(work, "out-%s%s" % (name, "-dir" if batch else ".png"))
        args = [cli, "--temp-dir", swap, "--memory-limit", "9M", "correct", "--ops", "deskew"]
        args += [os.path.join(work, "two"), "-o", out, "-j", "2"] if batch else [page, out]
        run = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(2000):
            if glob.glob(os.path.join(swap, "~plb*")) or run.poll() is not None:
                break
            time.sleep(0.002)
        run.send_signal(getattr(signal, "SIG" + name))
        code = run.wait()
        left = glob.glob(os.path.join(swap, "~plb*")) + glob.glob(os.path.join(work, ".out-*"))
        left += glob.glob(os.path.join(out, ".*")) if batch else []
        print("%s%s %d %s" % (name, " batch" if batch else "", code, " ".join(left) or "-"))
PY
while read -r name kind code left; do
  [ "$kind" = batch ] || { left="$code"; code="$kind"; kind=""; }
  want=-$(kill -l "$name")
  [ "$code" = "$want" ] && [ "$left" = - ] && ok ||
    fail "signal $name $kind: exit $code (expected $want), left: $left"
done <"$work/signals.txt"

# Failures: reported with the reason, the batch goes on, the exit code says so.
mkdir "$work/mixed"
cp "$work/page.png" "$work/mixed/a.png"; cp "$work/text.png" "$work/mixed/b.png"
cp "$work/page.png" "$work/mixed/c.png"
check keep-going 4 apply autodensity -j 1 "$work/mixed" -o "$work/mixed-out" &&
  expect_text keep-going "$work/err" "b.png: not a BMP" &&
  expect_text keep-going "$work/err" "2 of 3 files written"
check fail-fast 4 apply autodensity -j 1 --fail-fast "$work/mixed" -o "$work/fast-out"
[ ! -e "$work/fast-out/c.png" ] && ok || fail "fail-fast: went on after the failure"
# A page whose temporary files cannot be made fails with the storage's reason:
# procfs, a file system that never has space, holds them.
mkdir -p "$work/two"
"$make_page" "$work/two/a.bmp" angle=2 width=300 height=360 bits=8 >/dev/null
cp "$work/two/a.bmp" "$work/two/b.bmp"
check storage 4 --temp-dir /proc --memory-limit 200K correct --ops deskew -j 2 "$work/two" \
  -o "$work/two-out" &&
  expect_text storage "$work/err" "a.bmp: no image: no space left for the temporary files"
# 64 workers under a budget share one folder for their temporary files: every
# page needs them (without space for them each fails) and every page is
# written, as without a budget, with no temporary file left.
mkdir -p "$work/wide" "$work/shared"
"$make_page" "$work/wide-page.bmp" angle=2 width=800 height=1000 bits=8 >/dev/null
for i in $(seq -w 1 64); do cp "$work/wide-page.bmp" "$work/wide/p$i.bmp"; done
"$cli" correct --ops deskew "$work/wide-page.bmp" "$work/wide-free.bmp" 2>/dev/null
check wide-no-space 4 --temp-dir /proc --memory-limit 1600K correct --ops deskew -j 64 \
  "$work/wide" -o "$work/wide-none" &&
  expect_text wide-no-space "$work/err" "0 of 64 files written"
check wide 0 --temp-dir "$work/shared" --memory-limit 1600K correct --ops deskew -j 64 \
  "$work/wide" -o "$work/wide-out"
differ=0
for i in $(seq -w 1 64); do cmp -s "$work/wide-out/p$i.bmp" "$work/wide-free.bmp" || differ=$((differ + 1)); done
[ "$differ" -eq 0 ] && [ -z "$(ls -A "$work/shared")" ] && ok ||
  fail "wide: $differ of 64 pages missing or different, left: $(ls -A "$work/shared" | head -3)"
mkdir -p "$work/tree/sub"
cp "$work/page.png" "$work/tree/top.png"; cp "$work/page.png" "$work/tree/sub/deep.png"
check flat 0 apply autodensity "$work/tree" -o "$work/flat"
[ -f "$work/flat/top.png" ] && [ ! -e "$work/flat/sub" ] && ok || fail "flat: subfolder taken"
check recursive 0 apply autodensity -r --format bmp "$work/tree" -o "$work/tree/out"
[ -f "$work/tree/out/sub/deep.bmp" ] && [ "$(kind "$work/tree/out/top.bmp")" = PC ] && ok ||
  fail "recursive: $(ls -R "$work/tree/out")"
# A link back up the tree is walked once: each folder's files once each.
mkdir -p "$work/looped/sub"
cp "$work/page.png" "$work/looped/top.png"; cp "$work/page.png" "$work/looped/sub/deep.png"
ln -s .. "$work/looped/sub/up"
check link-loop 0 apply autodensity -r -q "$work/looped" -o "$work/looped-out" &&
  [ "$(find "$work/looped-out" -name '*.png' | wc -l)" = 2 ] && ok ||
  fail "link-loop: $(find "$work/looped-out" | head)"
check one-into-folder 0 apply autodensity "$work/page.png" -o "$work/into"
[ -f "$work/into/page.png" ] && ok || fail "one-into-folder: $(ls -R "$work/into")"
check one-to-file 0 apply autodensity "$work/page.png" -o "$work/named.tif"
[ "$(kind "$work/named.tif")" = TIFF ] && ok || fail "one-to-file: $(kind "$work/named.tif")"
check batch-stdin 2 apply crop - -o "$work/x"
check batch-needs-output 2 apply crop "$work/page.png" "$work/text.png" "$work/x.png"

# --- the manual page and the completion come from the option table --------------
for option in $("$cli" --help | grep -oE -- '--[a-z-]+' | sort -u); do
  grep -qF -- "${option//-/\\-}" "$build/lumivo.1" || fail "man: $option missing"
  grep -qF -- "$option" "$build/lumivo.bash" || fail "completion: $option missing"
done
ok
complete_words() { # complete_words WORD...: what the completion offers for the last word
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _lumivo;
           echo "${COMPREPLY[*]}"' _ "$build/lumivo.bash" "$@" 2>/dev/null
}
[ "$(complete_words lumivo cor)" = correct ] && ok || fail "complete-command: $(complete_words lumivo cor)"
[ "$(complete_words lumivo apply ro)" = rotate= ] && ok || fail "complete-op: $(complete_words lumivo apply ro)"
[ "$(complete_words lumivo correct --sk)" = --skip-existing ] && ok ||
  fail "complete-option: $(complete_words lumivo correct --sk)"
# Every command, option and value: lists after a comma, choices, folders.
for case in "select crop,de:crop,deskew crop,descreen" "correct --ops crop,t:crop,trim" \
            "apply tr:trim" "skew --method co:content" "apply --deskew-method b:border" \
            "info --temp-dir $work/sca:$work/scans" "correct --in:--in-place"; do
  words=${case%%:*} want=${case#*:}
  # shellcheck disable=SC2086
  got=$(complete_words lumivo $words)
  [ -z "$want" ] || [ "$got" = "$want" ] && ok || fail "complete '$words': '$got', not '$want'"
done

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
