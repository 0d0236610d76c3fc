/*
 * Checks that whole rows, spans of columns and row windows of an image read and write the right
 * bytes. Rows count from the top while storage begins with the bottom one, and spans are packed
 * from the first bit of the caller's buffer whatever column they start at. Small packed-pixel
 * helpers, written apart from the image code, act as the reference for 1- and 4-bit rows. The last
 * test repeats row access with the image in memory and in its temporary file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "image/row_window.h"
#include "memory/buffer_registry.h"
#include "test_support.h"

namespace {

// Pixel x of a packed 1- or 4-bit buffer, leftmost pixel in the high bits.
int GetPacked(const BYTE* buffer, int bits, int x) {
    int per = 8 / bits;
    // The shift brings the pixel down to bit 0: for 4 bits and x = 3 it is 8 - 4 * 2 = 0, the low
    // nibble of byte 1; for 1 bit and x = 10 it is 8 - 3 = 5 in byte 1.
    int shift = 8 - bits * (x % per + 1);
    return (buffer[x / per] >> shift) & ((1 << bits) - 1);
}

// Clears the pixel's bits before putting the new ones in, so its neighbours in the byte stay. The
// value must fit in the given bits: it is not masked, and a larger one would spill into the pixel
// to the left.
void SetPacked(BYTE* buffer, int bits, int x, int value) {
    int per = 8 / bits;
    int shift = 8 - bits * (x % per + 1);
    int mask = ((1 << bits) - 1) << shift;
    buffer[x / per] = static_cast<BYTE>((buffer[x / per] & ~mask) | (value << shift));
}

} // namespace

TEST(RowAccess, RowZeroIsTheTopRowAndTheLastInStorage) {
    DibImage* image = MakeImage(IT_GRAY256, 5, 3, 9);
    std::vector<BYTE> row(5);
    ASSERT_TRUE(image->ReadRow(0, row.data()));
    // Of three stored rows the top one comes last, two strides past the header. The offset goes by
    // the stride, since a stored row can be longer than its five pixels.
    DWORD last = static_cast<DWORD>(image->HeaderSize()) + 2u * static_cast<DWORD>(image->Stride());
    for (DWORD i = 0; i < 5; ++i)
        EXPECT_EQ(row[i], image->Storage().GetByte(last + i));
    ASSERT_TRUE(image->ReadRow(2, row.data()));
    EXPECT_EQ(row[0], image->Storage().GetByte(static_cast<DWORD>(image->HeaderSize())));
    delete image;
}

TEST(RowAccess, ReadSpanSwapsEndsAndRefusesOutsideTheImage) {
    DibImage* image = MakeImage(IT_RGB24, 10, 4, 3);
    std::vector<BYTE> a(30), b(30);
    // Both ends belong to the span: columns 2 to 7 are six pixels, 18 bytes. The rest of each
    // buffer stays zero, so comparing the whole vectors also shows a write past the span.
    ASSERT_TRUE(image->ReadSpan(2, 7, 1, a.data()));
    ASSERT_TRUE(image->ReadSpan(7, 2, 1, b.data()));
    EXPECT_EQ(a, b);
    std::vector<BYTE> untouched(30, 0xAB);
    std::vector<BYTE> buffer = untouched;
    // With ten columns the last is 9, so an end at 10 is refused outright, not cut back to the
    // edge. The marker bytes show that a refused read stores nothing.
    EXPECT_FALSE(image->ReadSpan(0, 10, 0, buffer.data()));
    EXPECT_FALSE(image->ReadSpan(10, 3, 0, buffer.data()));
    EXPECT_FALSE(image->ReadSpan(0, 3, -1, buffer.data()));
    EXPECT_FALSE(image->ReadSpan(0, 3, 4, buffer.data()));
    EXPECT_EQ(buffer, untouched);
    EXPECT_FALSE(image->WriteSpan(0, 10, 0, buffer.data()));
    EXPECT_FALSE(image->WriteSpan(0, 3, 4, buffer.data()));
    delete image;
}

TEST(RowAccess, OneBitSpanPacksFromTheFirstBitAndKeepsTheRest) {
    DibImage image;
    ASSERT_TRUE(image.Create(IT_MONO, 16, 1, 0, nullptr, 1, 1, 3));
    const BYTE row[2] = {0xB5, 0x3C}; // 1011 0101 0011 1100
    ASSERT_TRUE(image.WriteRow(0, row));
    BYTE span[2] = {0x00, 0x15};
    ASSERT_TRUE(image.ReadSpan(3, 12, 0, span));
    // Pixels 3..10 are 1010 1001, pixels 11 and 12 are 1 and 1; the low six
    // bits of byte 1 keep their old value 01 0101.
    EXPECT_EQ(span[0], 0xA9);
    EXPECT_EQ(span[1], 0xD5);

    // All 16 source bits are set although the span takes ten, so pixels 14 and 15 would turn to 1
    // if the surplus bits got through.
    const BYTE ones[2] = {0xFF, 0xFF};
    ASSERT_TRUE(image.WriteSpan(3, 12, 0, ones));
    BYTE back[2];
    ASSERT_TRUE(image.ReadRow(0, back));
    EXPECT_EQ(back[0], 0xBF); // pixels 0..2 kept (101), 3..7 set
    EXPECT_EQ(back[1], 0xFC); // pixels 8..12 set, 13..15 kept (100)
}

TEST(RowAccess, FourBitSinglePixelAtAnOddPositionChangesOnlyItsNibble) {
    DibImage image;
    ASSERT_TRUE(image.Create(IT_COLOR16, 6, 1, 0, nullptr, 1, 1, 3));
    const BYTE row[3] = {0x12, 0x34, 0x56};
    ASSERT_TRUE(image.WriteRow(0, row));
    // The source pixel sits in the high nibble, as the first of its span, and must move to the low
    // nibble of byte 1: 0x34 becomes 0x3F.
    const BYTE value[1] = {0xF0};
    ASSERT_TRUE(image.WriteSpan(3, 3, 0, value));
    BYTE back[3];
    ASSERT_TRUE(image.ReadRow(0, back));
    EXPECT_EQ(back[0], 0x12);
    EXPECT_EQ(back[1], 0x3F);
    EXPECT_EQ(back[2], 0x56);
}

// Every span of 1- and 4-bit rows against a model of the packed pixels.
TEST(RowAccess, PackedSpansMatchAPixelModel) {
    // A fixed seed makes a failing span come up again on the next run.
    std::mt19937 random(7);
    for (int bits : {1, 4}) {
        // 37 pixels end inside a byte at both depths: 4 bytes and 5 bits, or 18 bytes and a
        // nibble.
        const int width = 37;
        DibImage image;
        ASSERT_TRUE(image.Create(bits == 1 ? IT_MONO : IT_COLOR16, width, 1, 0, nullptr, 1, 1, 3));
        std::vector<int> model(width);
        std::vector<BYTE> row(static_cast<size_t>(image.Stride()));
        for (int x = 0; x < width; ++x) {
            model[x] = static_cast<int>(random() % (1u << bits));
            SetPacked(row.data(), bits, x, model[x]);
        }
        ASSERT_TRUE(image.WriteRow(0, row.data()));
        // Every pair of ends is tried, 37 * 38 / 2 = 703 spans for each depth, so each start and
        // end position within a byte occurs.
        for (int x0 = 0; x0 < width; ++x0) {
            for (int x1 = x0; x1 < width; ++x1) {
                // Read: the span from the first bit, the bits after it untouched.
                std::vector<BYTE> span(24, 0x5A);
                ASSERT_TRUE(image.ReadSpan(x0, x1, 0, span.data()));
                int n = x1 - x0 + 1;
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(GetPacked(span.data(), bits, i), model[x0 + i])
                        << bits << " " << x0 << " " << x1;
                // Bytes the span touches, rounded up. Ten 1-bit pixels use (10 + 7) / 8 = 2 bytes,
                // so pixels 10 to 15 of the buffer must still show the filler.
                int used = (n * bits + 7) / 8;
                std::vector<BYTE> pattern(24, 0x5A);
                for (int i = n; i < used * 8 / bits; ++i)
                    ASSERT_EQ(GetPacked(span.data(), bits, i), GetPacked(pattern.data(), bits, i));

                // Write new values and check that only the span changed.
                std::vector<BYTE> source(24, 0);
                for (int i = 0; i < n; ++i) {
                    int value = static_cast<int>(random() % (1u << bits));
                    SetPacked(source.data(), bits, i, value);
                    // The model takes the new values too and is carried into the next span, so
                    // each read is checked against all the writes before it.
                    model[x0 + i] = value;
                }
                ASSERT_TRUE(image.WriteSpan(x0, x1, 0, source.data()));
                std::vector<BYTE> whole(static_cast<size_t>(image.Stride()));
                ASSERT_TRUE(image.ReadRow(0, whole.data()));
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(GetPacked(whole.data(), bits, x), model[x])
                        << bits << " " << x0 << " " << x1 << " at " << x;
            }
        }
    }
}

TEST(RowAccess, SpanByteCountByDepth) {
    struct Case {
        ImageType type;
        // For columns 0 to 99: three bytes, one byte or half a byte a pixel, and 100 bits rounded
        // up to 13 bytes. The 16- and 32-bit types give 0.
        SHORT expected;
    } cases[] = {{IT_RGB24, 300}, {IT_GRAY256, 100}, {IT_COLOR16, 50},
                 {IT_MONO, 13},   {IT_RGB16, 0},     {IT_RGB32, 0}};
    for (const Case& c : cases) {
        DibImage image;
        ASSERT_TRUE(image.Create(c.type, 120, 1, 0, nullptr, 1, 1, 3));
        EXPECT_EQ(image.SpanByteCount(0, 99), c.expected) << c.type;
        EXPECT_EQ(image.SpanByteCount(99, 0), c.expected) << c.type;
        // A span wholly to the right of the 120 columns counts no bytes.
        EXPECT_EQ(image.SpanByteCount(120, 130), 0) << c.type;
    }
    DibImage narrow;
    ASSERT_TRUE(narrow.Create(IT_GRAY256, 50, 1, 0, nullptr, 1, 1, 3));
    // An end past the last column is cut back here, leaving columns 0 to 49, unlike ReadSpan,
    // which refuses such a span.
    EXPECT_EQ(narrow.SpanByteCount(0, 99), 50);
}

TEST(ShiftBits, ShiftsAcrossBytesWithAndWithoutCarry) {
    const BYTE src[3] = {0x81, 0xC3, 0xFF};
    BYTE dst[3] = {0, 0, 0};
    // The run is two bytes long; the third source byte lies after it and matters only to the
    // carrying form.
    ShiftBitsLeft(dst, src, 2, 3);
    EXPECT_EQ(dst[0], 0x0E); // 1000 0001 << 3 | 110 from the next byte
    EXPECT_EQ(dst[1], 0x18); // vacated bits are 0
    ShiftBitsLeftCarry(dst, src, 2, 3);
    // 0xC3 << 3 leaves 0x18, and the top three bits of 0xFF add 0x07.
    EXPECT_EQ(dst[1], 0x1F); // takes its low bits from the byte after the run
    // An empty run must write nothing: shifting even one byte would leave 0x08 in dst[0], without
    // the carried bits.
    ShiftBitsLeft(dst, src, 0, 3);
    EXPECT_EQ(dst[0], 0x0E);
}

// A row window gives each row as ReadRow reads it and keeps what is written
// through it, the rows in memory (pointers into the block, the buffer
// untouched) and in the temporary file (the buffer, written back).
TEST(RowAccess, RowWindowReadsAndWritesEveryRowInBothStorageStates) {
    for (ImageType type : {IT_GRAY256, IT_RGB24})
        for (bool swapped : {false, true}) {
            SCOPED_TRACE(std::string(type == IT_RGB24 ? "colour" : "grey") +
                         (swapped ? ", in its file" : ", in memory"));
            DibImage* image = MakeImage(type, 7, 5, 3);
            std::vector<BYTE> before = ImageRows(image);
            if (swapped) {
                ASSERT_TRUE(SwapOut(&image->Storage()));
            }
            const size_t w = image->RowByteCount();
            std::vector<BYTE> buffer(w, 0x5A);
            RowWindow window(*image, buffer.data());
            EXPECT_EQ(window.InMemory(), !swapped);
            for (LONG y = 0; y < image->Height(); ++y) {
                BYTE* row = window.Row(y);
                // The row pointer is the caller's buffer exactly when the image is in its file;
                // otherwise it points into the image's own block.
                EXPECT_EQ(row == buffer.data(), swapped);
                EXPECT_TRUE(
                    std::equal(row, row + w, before.begin() + static_cast<ptrdiff_t>(y * w)));
                // Inverting changes every byte whatever its value, so a write that gets lost
                // cannot go unnoticed.
                for (size_t k = 0; k < w; ++k)
                    row[k] = static_cast<BYTE>(~row[k]);
                // Must come before the next Row call: in the file case one buffer serves all rows,
                // and the next read would overwrite the changes.
                window.WriteBack(y);
            }
            if (!swapped) {
                EXPECT_EQ(buffer, std::vector<BYTE>(w, 0x5A));
            }
            std::vector<BYTE> after = ImageRows(image);
            ASSERT_EQ(after.size(), before.size());
            for (size_t k = 0; k < after.size(); ++k)
                EXPECT_EQ(after[k], static_cast<BYTE>(~before[k])) << "byte " << k;
            delete image;
        }
}
