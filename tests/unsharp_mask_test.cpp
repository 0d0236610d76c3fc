/*
 * Checks the unsharp mask against hand-worked bytes and against a plain reimplementation of its
 * kernel. Sharpened builds an image from tightly packed samples, runs the operation on it and
 * reads the rows back, so each result can be compared with ReferenceUnsharp byte by byte. The
 * remaining tests cover wide rows, flat images and the progress calls, whose recorder is shared
 * and has to be cleared before each recorded run.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ops/unsharp_mask.h"
#include "sample_image.h"
#include "test_support.h"

namespace {

// The sharpened bytes, straight from the kernel: up -1, left -1, centre +4,
// right -2, every neighbour outside the image replaced by the sample itself.
SampleBytes ReferenceUnsharp(const SampleBytes& in, int width, int height, int g, int amount) {
    SampleBytes out(in.size());
    // Clamping the coordinates is what puts the sample itself in place of a missing neighbour. The
    // row number needs no lower clamp, because the kernel does not read the row below.
    auto at = [&](int x, int y, int c) {
        x = std::min(std::max(x, 0), width - 1);
        y = std::max(y, 0);
        return static_cast<long long>(in[(static_cast<size_t>(y) * width + x) * g + c]);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < g; ++c) {
                long long s = at(x, y, c);
                long long h = 4 * s - 2 * at(x + 1, y, c) - at(x - 1, y, c) - at(x, y - 1, c);
                // The 64-bit product matters: an amount of 5000000 times an h of 1020 is 5.1e9,
                // past 32 bits. The division truncates toward zero, so small negative changes
                // vanish just as small positive ones do. For 100, 100, 50 at amount 200, h is 400
                // - 100 - 100 - 100 = 100, and the middle byte becomes 100 + 20000 / 400 = 150.
                long long v = s + amount * h / 400;
                out[(static_cast<size_t>(y) * width + x) * g + c] =
                    static_cast<BYTE>(std::min<long long>(std::max<long long>(v, 0), 255));
            }
    return out;
}

SampleBytes Sharpened(ImageType type, int width, int height, const SampleBytes& in, int amount) {
    DibImage* image = ImageFromBytes(type, width, height, in);
    // The operation works in place, so the result is read from the same image. The final 0 turns
    // reporting off and leaves the recorder alone.
    EXPECT_EQ(UnsharpMask(image, amount, RecordPercent, 0), 1);
    SampleBytes out = ImageRows(image);
    delete image;
    return out;
}

} // namespace

TEST(UnsharpMask, WorkedExamples) {
    struct Case {
        SampleBytes rows; // grey, three pixels a row
        int amount;
        size_t index; // the byte looked at
        BYTE expected;
    };
    const Case cases[] = {
        {{100, 100, 50}, 200, 1, 150},                 // h = 100
        {{100, 100, 150}, 200, 1, 50},                 // h = -100
        {{100, 101, 100, 100, 100, 101}, 75, 4, 100},  // h = -3: -225 / 400 is 0
        {{100, 100, 100, 100, 100, 97}, 75, 4, 101},   // h = 6: 450 / 400 is 1
        {{0, 255, 0}, 200, 1, 255},                    // above 255
        {{255, 0, 255}, 200, 1, 0},                    // below 0
        {{100, 100, 50, 10, 200, 30}, 0, 4, 200},      // amount 0
        {{10, 10, 10, 250, 250, 250}, 200, 3, 255},    // h = 240 from the row above
        {{100, 100, 100, 250, 250, 250}, 200, 1, 100}, // top row: its own upper row,
                                                       // and the row below does not enter
        {{100, 60, 60}, 400, 0, 180},                  // first pixel: its own left (h = 80)
        {{60, 60, 100}, 400, 2, 140},                  // last pixel: its own right (h = 40)
    };
    for (const Case& c : cases) {
        // Three pixels make a row, so six bytes are two rows and index 4 is the middle of the
        // second.
        int height = static_cast<int>(c.rows.size() / 3);
        SampleBytes out = Sharpened(IT_GRAY256, 3, height, c.rows, c.amount);
        EXPECT_EQ(out[c.index], c.expected) << "amount " << c.amount << " index " << c.index;
    }
}

TEST(UnsharpMask, MatchesKernelOnGreyAndColourPages) {
    // Sizes of one row or one column make a pixel lack several neighbours at once. The amounts of
    // five million overflow 32-bit arithmetic, and their results must still clamp to 0 or 255 on
    // the right side.
    const int sizes[][2] = {{1, 1}, {2, 1}, {5, 2}, {7, 3}, {13, 6}, {1, 4}};
    const int amounts[] = {0, 75, 200, -120, 5000000, -5000000};
    for (ImageType type : {IT_GRAY256, IT_RGB24}) {
        int g = BytesPerPixel(type);
        for (const auto& size : sizes)
            for (int amount : amounts) {
                // The seed varies with width and amount. A negative sum wraps to a large unsigned
                // value, which is well defined.
                SampleBytes in = NoisyBytes(static_cast<size_t>(size[0] * size[1] * g),
                                            static_cast<unsigned>(size[0] + amount));
                EXPECT_EQ(Sharpened(type, size[0], size[1], in, amount),
                          ReferenceUnsharp(in, size[0], size[1], g, amount))
                    << "type " << type << " " << size[0] << "x" << size[1] << " amount " << amount;
            }
    }
}

TEST(UnsharpMask, RowsWiderThanSixteenBitByteCounts) {
    // 11000 pixels of 24 bits are 33000 bytes a row, past what SpanByteCount
    // can count.
    const int width = 11000;
    const int height = 3;
    SampleBytes in = NoisyBytes(static_cast<size_t>(width) * height * 3, 7);
    EXPECT_EQ(Sharpened(IT_RGB24, width, height, in, 200),
              ReferenceUnsharp(in, width, height, 3, 200));
}

// The kernel weights add up to zero (4 - 2 - 1 - 1), so h is 0 on a flat image and no amount can
// change it. The edges hold too, since a replaced neighbour has the same value.
TEST(UnsharpMask, UniformImageUnchanged) {
    for (ImageType type : {IT_GRAY256, IT_RGB24})
        for (int amount : {0, 75, 200, 5000000, -5000000}) {
            SampleBytes in(static_cast<size_t>(9 * 4 * BytesPerPixel(type)), 77);
            EXPECT_EQ(Sharpened(type, 9, 4, in, amount), in) << "amount " << amount;
        }
}

TEST(UnsharpMask, ProgressOnlyWhenReporting) {
    for (int height : {1, 3, 7}) {
        DibImage* image = MakeImage(IT_GRAY256, 5, height);
        RecordedPercents().clear();
        EXPECT_EQ(UnsharpMask(image, 200, RecordPercent, 1), 1);
        EXPECT_EQ(RecordedPercents(), RowProgress(height)) << "height " << height;
        RecordedPercents().clear();
        // The callback is still passed here, so the flag alone has to silence it.
        EXPECT_EQ(UnsharpMask(image, 200, RecordPercent, 0), 1);
        EXPECT_TRUE(RecordedPercents().empty());
        delete image;
    }
}
