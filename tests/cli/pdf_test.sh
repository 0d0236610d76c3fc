#!/usr/bin/env bash
# PDF files in and out of the Linux CLI: scanned pages (PNG and JPEG pages at
# 150, 300 and 600 dpi made by img2pdf, Group 4 pages from ImageMagick's
# TIFF, Group 3 pages of libtiff's coding, JBIG2 pages made of Group 4's)
# taken at their own pixels and resolution, a rotated page, a document of
# several pages, a page of text and drawing rendered, an encrypted and a
# truncated file refused, and batches of PDFs the same at -j 4 as one at a
# time. Pixels are compared after an operation that changes nothing: exactly
# for lossless pages, within JPEG's error for JPEG pages.
# Arguments: the CLI, the page generator.
set -uo pipefail
cli="$1"
make_page="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

for tool in img2pdf qpdf pdfimages pdftoppm convert compare tiffcp; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup installs it)"; exit 0
  fi
done

ok() { passes=$((passes + 1)); }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
check() { # check NAME EXPECTED_CODE COMMAND...
  local name="$1" expected="$2"
  shift 2
  "$cli" -q "$@" >"$work/out" 2>"$work/err"
  local code=$?
  if [ "$code" -ne "$expected" ]; then
    fail "$name: exit $code, expected $expected: $(cat "$work/err")"; return 1
  fi
  ok
}
expect_text() { # expect_text NAME FILE TEXT
  if grep -qF -- "$3" "$2"; then ok; else fail "$1: '$3' not in $(cat "$2")"; fi
}
# The pixels that differ between two pictures (ImageMagick's absolute error).
differing() { compare -metric AE "$1" "$2" null: 2>&1 >/dev/null | cut -d' ' -f1; }
same_pixels() { # same_pixels NAME A B
  local d
  d="$(differing "$2" "$3")"
  if [ "$d" = 0 ]; then ok; else fail "$1: $d pixels differ"; fi
}
# Peak signal to noise ratio in dB, at least the given figure.
psnr_at_least() { # psnr_at_least NAME A B DB
  local p
  p="$(compare -metric PSNR "$2" "$3" null: 2>&1 >/dev/null | cut -d' ' -f1)"
  if awk -v p="$p" -v min="$4" 'BEGIN { exit !(p == "inf" || p + 0 >= min) }'; then ok; else
    fail "$1: PSNR $p dB below $4"; fi
}
# One line per image of a PDF: width height colour bpc encoding x-ppi y-ppi.
images() { pdfimages -list "$1" | awk 'NR > 2 { print $4, $5, $6, $8, $9, $13, $14 }'; }
expect_images() { # expect_images NAME PDF LINES
  local got
  got="$(images "$2")"
  if [ "$got" = "$3" ]; then ok; else fail "$1: images '$got', expected '$3'"; fi
}
# The page lines of info: "page", "size", "resolution".
shape() { "$cli" info "$1" | grep -E '^(page|size|resolution):' | tr '\n' ' '; }
expect_shape() { # expect_shape NAME PDF TEXT
  local got
  got="$(shape "$2")"
  if [ "$got" = "$3" ]; then ok; else fail "$1: info '$got', expected '$3'"; fi
}

"$make_page" "$work/grey.bmp" angle=2 width=300 height=400 bits=8 seed=1 >/dev/null
"$make_page" "$work/colour.bmp" angle=-1.5 width=320 height=380 bits=24 seed=2 >/dev/null
dpi() { echo "-density $1 -units PixelsPerInch"; }

# PDF files of pages that are each one image over the whole page, written
# as they stand: write_pdf(path, [(image dictionary entries, stream data,
# (width, height) in points)], more objects, numbered after the pages').
cat >"$work/imagepdf.py" <<'PY'
import struct


def write_pdf(path, pages, more=()):
    kids = b" ".join(b"%d 0 R" % (3 + 3 * k) for k in range(len(pages)))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(pages))]
    for k, (image, data, (w, h)) in enumerate(pages):
        draw = b"q %g 0 0 %g 0 0 cm /Im0 Do Q" % (w, h)
        objects += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %g %g] /Contents %d 0 R "
                    b"/Resources << /XObject << /Im0 %d 0 R >> >> >>" % (w, h, 4 + 3 * k, 5 + 3 * k),
                    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(draw), draw),
                    b"<< /Type /XObject /Subtype /Image %s /Length %d >>\nstream\n%s\nendstream"
                    % (image, len(data), data)]
    objects += more
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (n, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    open(path, "wb").write(bytes(out))


def tiff_strip(path):
    """(width, height, Group 3 options, data) of a TIFF page of one strip."""
    data = open(path, "rb").read()
    order = "<" if data[:2] == b"II" else ">"
    ifd = struct.unpack(order + "I", data[4:8])[0]
    tags = {}
    for k in range(struct.unpack(order + "H", data[ifd:ifd + 2])[0]):
        entry = data[ifd + 2 + 12 * k:ifd + 14 + 12 * k]
        tag, kind, count = struct.unpack(order + "HHI", entry[:8])
        tags[tag] = struct.unpack(order + ("H" if kind == 3 else "I"), entry[8:10 if kind == 3 else 12])[0]
    return tags[256], tags[257], tags.get(292, 0), data[tags[273]:tags[273] + tags[279]]
PY
export PYTHONPATH="$work${PYTHONPATH:+:$PYTHONPATH}"

# --- scanned pages at their own pixels and resolution ------------------------
mkdir "$work/in"
for d in 150 300 600; do
  convert "$work/colour.bmp" -depth 8 $(dpi $d) "$work/c$d.png"
  convert "$work/grey.bmp" -depth 8 $(dpi $d) "$work/g$d.png"
  convert "$work/colour.bmp" -quality 80 $(dpi $d) "$work/j$d.jpg"
  img2pdf -o "$work/in/c$d.pdf" "$work/c$d.png"
  img2pdf -o "$work/in/g$d.pdf" "$work/g$d.png"
  img2pdf -o "$work/in/j$d.pdf" "$work/j$d.jpg"
  expect_shape "png-$d" "$work/in/c$d.pdf" "size: 320 x 380 resolution: $d x $d dpi "
  expect_shape "jpeg-$d" "$work/in/j$d.pdf" "size: 320 x 380 resolution: $d x $d dpi "
  # Read as they are: the same pixels as the pictures put in.
  check "read-png-$d" 0 apply rotate=0 "$work/in/c$d.pdf" "$work/c$d-read.png" &&
    same_pixels "read-png-$d" "$work/c$d.png" "$work/c$d-read.png"
  check "read-grey-$d" 0 apply rotate=0 "$work/in/g$d.pdf" "$work/g$d-read.png" &&
    same_pixels "read-grey-$d" "$work/g$d.png" "$work/g$d-read.png"
  check "read-jpeg-$d" 0 apply rotate=0 "$work/in/j$d.pdf" "$work/j$d-read.png" &&
    same_pixels "read-jpeg-$d" "$work/j$d.jpg" "$work/j$d-read.png"
  # Through PDF and back: lossless pages byte for byte, JPEG pages as JPEG
  # at their quality.
  check "round-png-$d" 0 apply rotate=0 "$work/in/c$d.pdf" "$work/c$d-out.pdf" &&
    expect_images "round-png-$d" "$work/c$d-out.pdf" "320 380 rgb 8 image $d $d" &&
    pdfimages -png "$work/c$d-out.pdf" "$work/c$d-x" && same_pixels "round-png-$d" \
    "$work/c$d.png" "$work/c$d-x-000.png"
  check "round-grey-$d" 0 apply rotate=0 "$work/in/g$d.pdf" "$work/g$d-out.pdf" &&
    expect_images "round-grey-$d" "$work/g$d-out.pdf" "300 400 gray 8 image $d $d" &&
    pdfimages -png "$work/g$d-out.pdf" "$work/g$d-x" && same_pixels "round-grey-$d" \
    "$work/g$d.png" "$work/g$d-x-000.png"
  check "round-jpeg-$d" 0 apply rotate=0 "$work/in/j$d.pdf" "$work/j$d-out.pdf" &&
    expect_images "round-jpeg-$d" "$work/j$d-out.pdf" "320 380 rgb 8 jpeg $d $d" &&
    pdfimages -j "$work/j$d-out.pdf" "$work/j$d-x" &&
    psnr_at_least "round-jpeg-$d" "$work/j$d.jpg" "$work/j$d-x-000.jpg" 35 &&
    q="$(identify -format %Q "$work/j$d-x-000.jpg")" &&
    if [ "$q" = 80 ]; then ok; else fail "round-jpeg-$d: quality $q, expected 80"; fi &&
    # Unchanged, the page keeps its JPEG stream as it was.
    if cmp -s "$work/j$d.jpg" "$work/j$d-x-000.jpg"; then ok; else
      fail "round-jpeg-$d: the unchanged page's JPEG was encoded again"; fi
done
# A page that an operation changed, or a quality asked for, is encoded anew.
check jpeg-turned 0 apply rotate=90 "$work/in/j300.pdf" "$work/j300-turned.pdf" &&
  pdfimages -j "$work/j300-turned.pdf" "$work/j300-turned" &&
  ! cmp -s "$work/j300.jpg" "$work/j300-turned-000.jpg" &&
  q="$(identify -format %Q "$work/j300-turned-000.jpg")" && [ "$q" = 80 ] && ok ||
  fail "jpeg-turned: not encoded anew at quality 80"
check jpeg-quality 0 --quality 50 apply rotate=0 "$work/in/j300.pdf" "$work/j300-q50.pdf" &&
  pdfimages -j "$work/j300-q50.pdf" "$work/j300-q50" &&
  q="$(identify -format %Q "$work/j300-q50-000.jpg")" && [ "$q" = 50 ] && ok ||
  fail "jpeg-quality: not encoded anew at quality 50"

# Group 4 pages stay Group 4, their pixels exact.
convert "$work/grey.bmp" -threshold 55% -type bilevel -compress Group4 $(dpi 300) "$work/g4.tif"
img2pdf -o "$work/in/g4.pdf" "$work/g4.tif"
expect_shape g4 "$work/in/g4.pdf" "size: 300 x 400 resolution: 300 x 300 dpi "
check g4-read 0 apply rotate=0 "$work/in/g4.pdf" "$work/g4-read.png" &&
  same_pixels g4-read "$work/g4.tif" "$work/g4-read.png"
check g4-round 0 apply rotate=0 "$work/in/g4.pdf" "$work/g4-out.pdf" &&
  expect_images g4-round "$work/g4-out.pdf" "300 400 gray 1 ccitt 300 300" &&
  pdfimages -png "$work/g4-out.pdf" "$work/g4-x" &&
  same_pixels g4-round "$work/g4.tif" "$work/g4-x-000.png"

# Group 3 pages (libtiff's one- and two-dimensional coding, with and without
# fill bits; one-dimensional also without end-of-line codes, rows unaligned
# and byte-aligned) are taken at their own pixels, exactly.
for c in 1d 2d 1d:fill 2d:fill; do
  tiffcp -c "g3:$c" -r 400 "$work/g4.tif" "$work/g3-${c/:/-}.tif"
done
python3 - "$work" <<'PY'
import sys
from imagepdf import tiff_strip, write_pdf


def without_end_of_lines(data, aligned):
    """The rows of one-dimensional Group 3 data (without fill bits) without
    their end-of-line codes, each on a byte boundary if aligned."""
    out = ""
    for row in "".join(f"{b:08b}" for b in data).split("000000000001")[1:]:
        out += row + "0" * (-(len(out) + len(row)) % 8 if aligned else 0)
    out += "0" * (-len(out) % 8)
    return bytes(int(out[i:i + 8], 2) for i in range(0, len(out), 8))


work = sys.argv[1]
pages = {}
for c in ["1d", "2d", "1d-fill", "2d-fill"]:
    w, h, options, data = tiff_strip(f"{work}/g3-{c}.tif")
    pages[c] = (4 if options & 1 else 0, True, bool(options & 4), data)
pages["1d-bare"] = (0, False, False, without_end_of_lines(pages["1d"][3], False))
pages["1d-bare-aligned"] = (0, False, True, without_end_of_lines(pages["1d"][3], True))
for name, (k, eol, aligned, data) in pages.items():
    write_pdf(f"{work}/g3-{name}.pdf", [(
        b"/Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
        b"/DecodeParms << /K %d /Columns %d /Rows %d /EndOfLine %s /EncodedByteAlign %s >>"
        % (w, h, k, w, h, b"true" if eol else b"false", b"true" if aligned else b"false"),
        data, (w * 72 / 300, h * 72 / 300))])
PY
for c in 1d 2d 1d-fill 2d-fill 1d-bare 1d-bare-aligned; do
  expect_shape "g3-$c" "$work/g3-$c.pdf" "size: 300 x 400 resolution: 300 x 300 dpi "
  check "g3-$c-read" 0 apply rotate=0 "$work/g3-$c.pdf" "$work/g3-$c-read.png" &&
    same_pixels "g3-$c-read" "$work/g4.tif" "$work/g3-$c-read.png"
done
"$cli" info "$work/g3-2d.pdf" >"$work/info"
expect_text g3-pixels "$work/info" "pixels: 1-bit bilevel, Group 3, as 8-bit grey"
check g3-round 0 apply rotate=0 "$work/g3-2d.pdf" "$work/g3-out.pdf" &&
  expect_images g3-round "$work/g3-out.pdf" "300 400 gray 1 ccitt 300 300"

# JBIG2 pages (no Debian tool writes JBIG2, but a generic region coded with
# MMR is Group 4's coding: the Group 4 page's strip in JBIG2's segments) are
# taken at their own pixels, exactly, also with shared segments; black and
# white swapped by /Decode; a stream cut short is refused.
tiffcp -c g4 -r 400 "$work/g4.tif" "$work/g4-strip.tif"
python3 - "$work/g4-strip.tif" "$work" <<'PY'
import struct, sys
from imagepdf import tiff_strip, write_pdf


def segment(number, kind, data):
    return struct.pack(">IBBBI", number, kind, 0, 1, len(data)) + data


w, h, _, group4 = tiff_strip(sys.argv[1])
page = segment(0, 48, struct.pack(">IIIIBH", w, h, 0, 0, 1, 0))
region = segment(1, 39, struct.pack(">IIIIB", w, h, 0, 0, 0) + b"\x01" + group4)
image = b"/Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode" % (w, h)
size = (w * 72 / 300, h * 72 / 300)
write_pdf(f"{sys.argv[2]}/jbig2.pdf", [(image, page + region, size)])
write_pdf(f"{sys.argv[2]}/jbig2-swapped.pdf", [(image + b" /Decode [1 0]", page + region, size)])
write_pdf(f"{sys.argv[2]}/jbig2-cut.pdf", [(image, page + region[:len(region) // 2], size)])
# Shared segments in /JBIG2Globals (object 6): a comment.
comment = struct.pack(">I", 0x20000000) + b"made by\0pdf test\0\0"
shared = struct.pack(">IBBBI", 0, 62, 0, 0, len(comment)) + comment
write_pdf(f"{sys.argv[2]}/jbig2-globals.pdf", [
    (image + b" /DecodeParms << /JBIG2Globals 6 0 R >>",
     segment(1, 48, page[11:]) + segment(2, 39, region[11:]), size)],
    [b"<< /Length %d >>\nstream\n%s\nendstream" % (len(shared), shared)])
PY
expect_shape jbig2 "$work/jbig2.pdf" "size: 300 x 400 resolution: 300 x 300 dpi "
"$cli" info "$work/jbig2.pdf" >"$work/info"
expect_text jbig2-pixels "$work/info" "pixels: 1-bit bilevel, JBIG2, as 8-bit grey"
check jbig2-read 0 apply rotate=0 "$work/jbig2.pdf" "$work/jbig2-read.png" &&
  same_pixels jbig2-read "$work/g4.tif" "$work/jbig2-read.png"
convert "$work/g4.tif" -negate "$work/g4-negated.png"
check jbig2-swapped 0 apply rotate=0 "$work/jbig2-swapped.pdf" "$work/jbig2-swapped.png" &&
  same_pixels jbig2-swapped "$work/g4-negated.png" "$work/jbig2-swapped.png"
check jbig2-round 0 apply rotate=0 "$work/jbig2.pdf" "$work/jbig2-out.pdf" &&
  expect_images jbig2-round "$work/jbig2-out.pdf" "300 400 gray 1 ccitt 300 300"
check jbig2-globals 0 apply rotate=0 "$work/jbig2-globals.pdf" "$work/jbig2-globals.png" &&
  same_pixels jbig2-globals "$work/g4.tif" "$work/jbig2-globals.png"
check jbig2-cut 2 apply rotate=0 "$work/jbig2-cut.pdf" "$work/x.png" &&
  expect_text jbig2-cut "$work/err" "jbig2-cut.pdf: the JBIG2 image ends early"

# A page turned by /Rotate is read as it is shown.
qpdf --rotate=+90 "$work/in/c300.pdf" "$work/in/turned.pdf"
convert "$work/c300.png" -rotate 90 "$work/c300-turned.png"
expect_shape rotated "$work/in/turned.pdf" "size: 380 x 320 resolution: 300 x 300 dpi "
check rotated-read 0 apply rotate=0 "$work/in/turned.pdf" "$work/turned-read.png" &&
  same_pixels rotated-read "$work/c300-turned.png" "$work/turned-read.png"

# A scan with the hidden text layer of an OCR tool is still taken at its own
# pixels; the same text shown makes it a page to render.
qpdf --qdf --object-streams=disable "$work/in/c300.pdf" "$work/open300.pdf"
python3 - "$work/open300.pdf" "$work/ocr-raw.pdf" "$work/shown-raw.pdf" <<'PY'
import sys
d = open(sys.argv[1], "rb").read()
d = d.replace(b"  /Resources <<", b"  /Resources <<\n"
              b"    /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>", 1)
hidden = d.replace(b"/Im0 Do\nQ\n", b"/Im0 Do\nQ\nBT 3 Tr /F1 10 Tf 5 40 Td (hidden words) Tj ET\n", 1)
open(sys.argv[2], "wb").write(hidden)
open(sys.argv[3], "wb").write(hidden.replace(b" 3 Tr ", b" 0 Tr "))
PY
fix-qdf "$work/ocr-raw.pdf" >"$work/in/ocr.pdf"
fix-qdf "$work/shown-raw.pdf" >"$work/shown.pdf"
check ocr-read 0 apply rotate=0 "$work/in/ocr.pdf" "$work/ocr-read.png" &&
  same_pixels ocr-read "$work/c300.png" "$work/ocr-read.png"
"$cli" info "$work/shown.pdf" >"$work/info"
expect_text shown-text "$work/info" "rendered at 300 dpi"

# A JPEG stored turned with an Exif orientation and a colour profile: img2pdf
# turns the page by /Rotate and leaves the samples as they are, so the page
# is read as the PDF shows it, and the profile stays with it.
convert "$work/c300.png" -rotate 90 -quality 80 $(dpi 300) "$work/turned.jpg"
python3 - "$work/turned.jpg" "$work/exif.jpg" "$work/profile.icc" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
exif = b"Exif\0\0II*\0" + struct.pack("<IH", 8, 1) + struct.pack("<HHII", 0x112, 3, 1, 6) + b"\0\0\0\0"
profile = bytearray(struct.pack(">I", 132) + b"none" + bytes([2, 0x10, 0, 0]) + b"mntrRGB XYZ ")
profile += bytes(36 - len(profile)) + b"acsp" + bytes(128 - 40) + b"\0\0\0\0"
struct.pack_into(">I", profile, 0, len(profile))
open(sys.argv[3], "wb").write(profile)
app1 = b"\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif
icc = b"ICC_PROFILE\0\x01\x01" + bytes(profile)
app2 = b"\xff\xe2" + struct.pack(">H", len(icc) + 2) + icc
open(sys.argv[2], "wb").write(data[:2] + app1 + app2 + data[2:])
PY
img2pdf -o "$work/in/exif.pdf" "$work/exif.jpg" 2>/dev/null
convert "$work/c300.png" -rotate 180 "$work/c300-shown.png"
expect_shape exif "$work/in/exif.pdf" "size: 320 x 380 resolution: 300 x 300 dpi "
check exif-read 0 apply rotate=0 "$work/in/exif.pdf" "$work/exif.tif" &&
  psnr_at_least exif-read "$work/c300-shown.png" "$work/exif.tif" 30
check exif-round 0 apply rotate=0 "$work/in/exif.pdf" "$work/exif-out.pdf" &&
  python3 - "$work/exif-out.pdf" "$work/profile.icc" <<'PY' && ok || fail "exif-round: profile lost"
import sys
pdf = open(sys.argv[1], "rb").read()
assert b"/ICCBased" in pdf and open(sys.argv[2], "rb").read() in pdf
PY

# A page of text and a drawing is rendered at --dpi (300 without it), as
# Poppler's own pdftoppm renders it.
cat >"$work/raw.pdf" <<'EOF'
%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 288 216] /Contents 4 0 R
  /Resources << /Font << /F1 5 0 R >> >> >> endobj
4 0 obj << >> stream
BT /F1 24 Tf 20 150 Td (Lumivo page) Tj ET
4 w 0 0 1 RG 20 20 m 260 120 l S
1 0 0 rg 200 30 60 60 re f
endstream endobj
5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj
trailer << /Size 6 /Root 1 0 R /Info << /Title (Vector page) /Author (Lumivo tests)
  /CreationDate (D:20240102030405Z) >> >>
EOF
qpdf "$work/raw.pdf" "$work/in/drawing.pdf" 2>/dev/null # mends the missing cross-references
expect_shape drawing "$work/in/drawing.pdf" "size: 1200 x 900 resolution: 300 x 300 dpi "
check drawing-150 0 --dpi 150 apply rotate=0 "$work/in/drawing.pdf" "$work/drawing.png" &&
  pdftoppm -r 150 -png "$work/in/drawing.pdf" "$work/drawing-poppler" &&
  same_pixels drawing-150 "$work/drawing-poppler-1.png" "$work/drawing.png"
# Its document information stays.
check drawing-info 0 apply rotate=0 "$work/in/drawing.pdf" "$work/drawing-out.pdf" &&
  pdfinfo "$work/drawing-out.pdf" >"$work/pdfinfo" &&
  expect_text drawing-title "$work/pdfinfo" "Vector page" &&
  expect_text drawing-author "$work/pdfinfo" "Lumivo tests" &&
  expect_text drawing-date "$work/pdfinfo" "2024"

# A document of several pages gives one of as many, each page its own size
# and resolution.
qpdf --empty --pages "$work/in/c150.pdf" "$work/in/g4.pdf" "$work/in/j600.pdf" \
  "$work/in/drawing.pdf" -- "$work/in/multi.pdf"
expect_shape multi "$work/in/multi.pdf" "page: 1 of 4 size: 320 x 380 resolution: 150 x 150 dpi \
page: 2 of 4 size: 300 x 400 resolution: 300 x 300 dpi \
page: 3 of 4 size: 320 x 380 resolution: 600 x 600 dpi \
page: 4 of 4 size: 1200 x 900 resolution: 300 x 300 dpi "
check multi-round 0 apply rotate=0 "$work/in/multi.pdf" "$work/multi-out.pdf" &&
  expect_images multi-round "$work/multi-out.pdf" "320 380 rgb 8 image 150 150
300 400 gray 1 ccitt 300 300
320 380 rgb 8 jpeg 600 600
1200 900 rgb 8 image 300 300"
check multi-tiff 0 apply rotate=0 "$work/in/multi.pdf" "$work/multi.tif" &&
  expect_shape multi-tiff "$work/multi.tif" "$(shape "$work/in/multi.pdf")"

# --- files refused, naming the file and the page -----------------------------
qpdf --encrypt secret owner 256 -- "$work/in/c300.pdf" "$work/locked.pdf"
check encrypted 2 apply rotate=0 "$work/locked.pdf" "$work/x.pdf" &&
  expect_text encrypted "$work/err" "locked.pdf: the PDF file is encrypted and needs a password"
size=$(stat -c %s "$work/in/multi.pdf")
head -c $((size * 2 / 3)) "$work/in/multi.pdf" >"$work/cut.pdf"
check truncated 2 apply rotate=0 "$work/cut.pdf" "$work/x.pdf" &&
  expect_text truncated "$work/err" "cut.pdf: not a readable PDF file"
# A page whose image data is damaged: the file and the page are named.
qpdf --object-streams=disable --stream-data=preserve "$work/in/multi.pdf" "$work/open.pdf"
python3 - "$work/open.pdf" "$work/damaged.pdf" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
# Page 1 holds the first Flate image.
at = data.index(b"/FlateDecode")
at = data.index(b"stream\n", at) + 7
data[at:at + 64] = b"\x00" * 64
open(sys.argv[2], "wb").write(bytes(data))
PY
check damaged 2 apply rotate=0 "$work/damaged.pdf" "$work/x.pdf" &&
  expect_text damaged "$work/err" "damaged.pdf: page 1: damaged PDF file"
# An image that claims more than 2 GiB is refused before anything is allocated.
python3 - "$work/open.pdf" "$work/huge-raw.pdf" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(data.replace(b"/Width 320", b"/Width 99999", 1)
                              .replace(b"/Height 380", b"/Height 99999", 1))
PY
qpdf "$work/huge-raw.pdf" "$work/huge.pdf" 2>/dev/null # mends the cross-references
check huge 2 apply rotate=0 "$work/huge.pdf" "$work/x.pdf" &&
  expect_text huge "$work/err" "huge.pdf: page 1: the page's image is larger than 2 GiB"
[ ! -e "$work/x.pdf" ] && ok || fail "refused files: an output was written"

# info describes a scanned page from the file's structure, without decoding
# its image: pages whose image data cannot be decoded (Flate that is not, a
# JPEG cut short in its scan) are listed; reading them fails, naming the page.
python3 - "$work/j300.jpg" "$work/undecodable.pdf" <<'PY'
import sys
from imagepdf import write_pdf
jpeg = open(sys.argv[1], "rb").read()
write_pdf(sys.argv[2], [
    (b"/Width 100 /Height 50 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
     b"not Flate data, not at all", (72, 36)),
    (b"/Width 320 /Height 380 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
     jpeg[:jpeg.index(b"\xff\xda") + 200], (76.8, 91.2))])
PY
expect_shape undecodable "$work/undecodable.pdf" "page: 1 of 2 size: 100 x 50 resolution: 100 x 100 dpi \
page: 2 of 2 size: 320 x 380 resolution: 300 x 300 dpi "
"$cli" info "$work/undecodable.pdf" >"$work/info"
expect_text undecodable-flate "$work/info" "pixels: 8-bit grey, FlateDecode"
expect_text undecodable-jpeg "$work/info" "pixels: 8-bit RGB, JPEG"
check undecodable-flate-read 2 apply rotate=0 "$work/undecodable.pdf" "$work/x.tif" &&
  expect_text undecodable-flate-read "$work/err" "undecodable.pdf: page 1: "
qpdf --empty --pages "$work/undecodable.pdf" 2 -- "$work/cut-jpeg.pdf"
check undecodable-jpeg-read 2 apply rotate=0 "$work/cut-jpeg.pdf" "$work/x.tif" &&
  expect_text undecodable-jpeg-read "$work/err" "cut-jpeg.pdf: "
[ ! -e "$work/x.tif" ] && ok || fail "undecodable: an output was written"

# --- batches -------------------------------------------------------------------
check batch-parallel 0 -j 4 apply rotate=0 "$work"/in/*.pdf -o "$work/parallel"
check batch-serial 0 -j 1 apply rotate=0 "$work"/in/*.pdf -o "$work/serial"
for f in "$work"/in/*.pdf; do
  name="$(basename "$f")"
  if cmp -s "$work/parallel/$name" "$work/serial/$name"; then ok; else
    fail "batch: $name differs between -j 4 and -j 1"; fi
done
check skip-existing 0 apply rotate=0 --skip-existing "$work"/in/*.pdf -o "$work/parallel"

# In place: the PDF stays a PDF, its JPEG page JPEG.
cp "$work/in/j300.pdf" "$work/own.pdf"
check in-place 0 apply rotate=0 --in-place "$work/own.pdf" &&
  expect_images in-place "$work/own.pdf" "320 380 rgb 8 jpeg 300 300"

echo "pdf tests: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
