#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "ops/descreen.h"
#include "ops/unsharp_mask.h"
#include "sample_image.h"
#include "test_support.h"

namespace {

using Table = std::array<BYTE, 512>;
using Window = std::array<int, 5>; // rows two above, one above, current, below, two below

Table WeightTable(int n) {
    Table table;
    BuildDescreenTable(table.data(), 45, 30, 67, n);
    return table;
}

// The rows the window holds at each output row: filled with rows 1, 1, 1, 0, 1
// (row 0 standing in for a missing row 1), then per row the top row leaves,
// its slot comes in at the bottom and gets row j + 2 where there is one.
std::vector<Window> WindowRows(int height) {
    int second = height > 1 ? 1 : 0;
    Window slots = {second, second, second, 0, second};
    std::vector<Window> out;
    for (int j = 0; j < height; ++j) {
        std::rotate(slots.begin(), slots.begin() + 1, slots.end());
        if (j + 2 < height)
            slots[4] = j + 2;
        out.push_back(slots);
    }
    return out;
}

// The smoothing alone, sample by sample, columns outside the row replaced by
// the edge pixel.
SampleBytes ReferenceSmoothing(const SampleBytes& in, int width, int height, int g, int n) {
    Table table = WeightTable(n);
    std::vector<Window> windows = WindowRows(height);
    SampleBytes out(in.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < g; ++c) {
                auto at = [&](int dx, int dy) {
                    int row = windows[y][2 + dy];
                    int column = std::min(std::max(x + dx, 0), width - 1);
                    return static_cast<int>(
                        in[(static_cast<size_t>(row) * width + column) * g + c]);
                };
                int s = at(0, 0);
                int gradient = std::abs(at(0, -1) - at(0, 1)) + std::abs(at(-1, 0) - at(1, 0));
                int w = table[gradient];
                int sum = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        int distance = std::abs(dx) + std::abs(dy);
                        if (distance == 1 || distance == 2)
                            sum += at(dx, dy);
                    }
                out[(static_cast<size_t>(y) * width + x) * g + c] =
                    static_cast<BYTE>((sum * w / 12 + s * (256 - w)) >> 8);
            }
    return out;
}

// Smoothing with amplitude n, then the library's unsharp mask at the amount
// for resolution r.
SampleBytes ReferenceDescreen(ImageType type, int width, int height, const SampleBytes& in, int n,
                              int r) {
    SampleBytes smoothed = ReferenceSmoothing(in, width, height, BytesPerPixel(type), n);
    DibImage* image = ImageFromBytes(type, width, height, smoothed);
    EXPECT_EQ(UnsharpMask(image, 45000 / (r + 300), RecordPercent, 0), 1);
    SampleBytes out = ImageRows(image);
    delete image;
    return out;
}

SampleBytes Descreened(ImageType type, int width, int height, const SampleBytes& in, LONG xppm) {
    DibImage* image = ImageFromBytes(type, width, height, in, xppm);
    RecordedPercents().clear();
    EXPECT_EQ(Descreen(image, RecordPercent), 1);
    SampleBytes out = ImageRows(image);
    delete image;
    return out;
}

SampleBytes Page(ImageType type, int width, int height, unsigned seed) {
    return NoisyBytes(static_cast<size_t>(width) * height * BytesPerPixel(type), seed);
}

} // namespace

TEST(DescreenTable, TellingEntries) {
    struct Entry {
        int n, index, value;
    };
    const Entry entries[] = {
        // 300 dpi
        {433, 0, 141},
        {433, 10, 220},
        {433, 15, 255},
        {433, 45, 255},
        {433, 114, 255},
        {433, 120, 232},
        {433, 140, 159},
        {433, 160, 100},
        {433, 180, 57},
        {433, 200, 30},
        {433, 220, 15},
        {433, 250, 5},
        // 100 dpi
        {250, 0, 82},
        {250, 45, 251},
        {250, 100, 179},
        {250, 200, 18},
        {250, 250, 3},
        // 600 dpi: nothing floored
        {613, 511, 1},
    };
    for (const Entry& e : entries)
        EXPECT_EQ(WeightTable(e.n)[e.index], e.value) << "n " << e.n << " entry " << e.index;

    Table at100 = WeightTable(250);
    EXPECT_EQ(std::max_element(at100.begin(), at100.end()) - at100.begin(), 45);
}

TEST(DescreenTable, FloorFollowsTheAmplitudeNotTheCentre) {
    struct Run {
        int n, first, last, value;
    };
    const Run runs[] = {
        {433, 15, 114, 255}, {433, 279, 433, 1},  {433, 434, 511, 86},
        {250, 251, 511, 50}, {212, 213, 511, 42}, {500, 501, 511, 100},
    };
    for (const Run& run : runs) {
        Table table = WeightTable(run.n);
        for (int i = run.first; i <= run.last; ++i)
            EXPECT_EQ(table[i], run.value) << "n " << run.n << " entry " << i;
    }
    EXPECT_NE(WeightTable(433)[14], 255);
    EXPECT_NE(WeightTable(433)[115], 255);
    EXPECT_NE(WeightTable(433)[278], 1);
    EXPECT_NE(WeightTable(250)[250], 50);
    // From n = 511 on nothing is floored: the tail runs down to 1.
    EXPECT_EQ(WeightTable(511)[511], 1);
}

// The table worked out afresh in extended precision: a Gaussian of height n
// around 45, widths 30 to the left and 67 to the right, plus 1, truncated and
// held to 255; from the first entry beyond n that falls below n / 5 on, every
// entry is n / 5.
Table ReferenceTable(int n) {
    Table table;
    bool floored = false;
    for (int i = 0; i < 512; ++i) {
        long double d = i - 45;
        long double sigma = i <= 45 ? 30 : 67;
        int v = static_cast<int>(n * std::exp(-d * d / (2 * sigma * sigma)) + 1);
        if (v > 255)
            v = 255;
        if (floored || (i > n && v < n / 5)) {
            v = n / 5;
            floored = true;
        }
        table[static_cast<size_t>(i)] = static_cast<BYTE>(v);
    }
    return table;
}

TEST(DescreenTable, EveryAmplitudeMatchesTheReference) {
    // Every amplitude that a 16-bit resolution can give (25 to 4531 and the
    // neighbours). Away from the exact cases (n 0, entry 45) no value before
    // truncation lies within 3e-11 of a whole number, so a last-bit
    // difference of exp on either target cannot move an entry; any entry
    // that differs is a fault of the table's construction.
    int differing = 0;
    for (int n = 0; n <= 4600; ++n) {
        Table library = WeightTable(n);
        Table reference = ReferenceTable(n);
        for (size_t i = 0; i < library.size(); ++i) {
            if (library[i] == reference[i])
                continue;
            if (differing++ == 0)
                ADD_FAILURE() << "first difference: table n " << n << ", entry " << i << " is "
                              << int(library[i]) << ", the reference says " << int(reference[i]);
        }
    }
    EXPECT_EQ(differing, 0) << "entries differing in all";
}

TEST(DescreenWindow, RowsNearTheEdges) {
    std::vector<Window> rows = WindowRows(6);
    EXPECT_EQ(rows[0], (Window{1, 1, 0, 1, 2}));
    EXPECT_EQ(rows[1], (Window{1, 0, 1, 2, 3}));
    EXPECT_EQ(rows[2], (Window{0, 1, 2, 3, 4}));
    EXPECT_EQ(rows[4], (Window{2, 3, 4, 5, 1}));
    EXPECT_EQ(rows[5], (Window{3, 4, 5, 1, 2}));
    EXPECT_EQ(WindowRows(1)[0], (Window{0, 0, 0, 0, 0}));
}

TEST(Descreen, AmplitudeFollowsResolution) {
    const int amplitudes[][2] = {{72, 212},  {96, 245},  {100, 250}, {150, 306},
                                 {200, 353}, {300, 433}, {400, 500}, {600, 613}};
    for (ImageType type : {IT_GRAY256, IT_RGB24})
        for (const auto& a : amplitudes) {
            int r = a[0];
            int n = a[1];
            LONG xppm = PelsPerMeterOfDpi(r);
            ASSERT_EQ(DpiOfPelsPerMeter(xppm), r);
            SampleBytes in = Page(type, 40, 16, static_cast<unsigned>(r));
            SampleBytes out = Descreened(type, 40, 16, in, xppm);
            EXPECT_EQ(out, ReferenceDescreen(type, 40, 16, in, n, r)) << "dpi " << r;
            // The page tells the amplitude from its neighbours.
            EXPECT_NE(out, ReferenceDescreen(type, 40, 16, in, n + 1, r)) << "dpi " << r;
            EXPECT_NE(out, ReferenceDescreen(type, 40, 16, in, n - 1, r)) << "dpi " << r;
        }
}

TEST(Descreen, AmplitudeUsesTheSinglePrecisionScale) {
    // At 9975 dpi the single-precision scale gives n = 2499, where 1 / 39900
    // would give 2500; the two tables differ at gradient 203 (155 and 156).
    // Three equal rows of 0, s, 203 put every level s on that gradient.
    const int r = 9975;
    SampleBytes row;
    for (int s = 0; s < 256; ++s)
        row.insert(row.end(), {0, static_cast<BYTE>(s), 203});
    SampleBytes in;
    for (int y = 0; y < 3; ++y)
        in.insert(in.end(), row.begin(), row.end());
    const int width = static_cast<int>(row.size());
    SampleBytes out = Descreened(IT_GRAY256, width, 3, in, PelsPerMeterOfDpi(r));
    EXPECT_EQ(out, ReferenceDescreen(IT_GRAY256, width, 3, in, 2499, r));
    EXPECT_NE(out, ReferenceDescreen(IT_GRAY256, width, 3, in, 2500, r));
}

TEST(Descreen, ResolutionOfSixteenBitsWithDefault) {
    struct Case {
        LONG xppm;
        int r; // the resolution that results
    };
    const Case cases[] = {
        {0, 300},                        // none given
        {PelsPerMeterOfDpi(40000), 300}, // negative in 16 bits
        {PelsPerMeterOfDpi(65536), 300}, // 0 in 16 bits
        {PelsPerMeterOfDpi(65636), 100}, // wraps to 100
    };
    for (const Case& c : cases) {
        SampleBytes in = Page(IT_GRAY256, 19, 7, 3);
        SampleBytes expected =
            ReferenceDescreen(IT_GRAY256, 19, 7, in, c.r == 300 ? 433 : 250, c.r);
        EXPECT_EQ(Descreened(IT_GRAY256, 19, 7, in, c.xppm), expected) << "xppm " << c.xppm;
    }
}

TEST(Descreen, ShortAndNarrowPages) {
    for (ImageType type : {IT_GRAY256, IT_RGB24})
        for (int height = 1; height <= 7; ++height)
            for (int width : {1, 2, 3, 5, 6}) {
                SampleBytes in = Page(type, width, height, static_cast<unsigned>(width * height));
                EXPECT_EQ(Descreened(type, width, height, in, 11811),
                          ReferenceDescreen(type, width, height, in, 433, 300))
                    << "type " << type << " " << width << "x" << height;
            }
}

TEST(Descreen, SingleRowUsesItselfForTheMissingRows) {
    // Every window row is row 0: the twelve neighbours are the sample four
    // times, its left and right neighbours three times each and the pixels two
    // to either side once. A page run first leaves its bytes in freed memory
    // that the line buffers may get again.
    Descreened(IT_GRAY256, 64, 8, Page(IT_GRAY256, 64, 8, 9), 11811);
    const SampleBytes in = {10, 200, 30, 90, 90, 250, 0};
    const int width = static_cast<int>(in.size());
    Table table = WeightTable(433);
    SampleBytes smoothed(in.size());
    for (int x = 0; x < width; ++x) {
        auto at = [&](int dx) {
            return static_cast<int>(in[std::min(std::max(x + dx, 0), width - 1)]);
        };
        int w = table[std::abs(at(-1) - at(1))];
        int sum = 4 * at(0) + 3 * (at(-1) + at(1)) + at(-2) + at(2);
        smoothed[x] = static_cast<BYTE>((sum * w / 12 + at(0) * (256 - w)) >> 8);
    }
    DibImage* expected = ImageFromBytes(IT_GRAY256, width, 1, smoothed);
    UnsharpMask(expected, 75, RecordPercent, 0);
    EXPECT_EQ(Descreened(IT_GRAY256, width, 1, in, 11811), ImageRows(expected));
    delete expected;
}

TEST(Descreen, RowsWiderThanSixteenBitByteCounts) {
    const int width = 11000;
    SampleBytes in = Page(IT_RGB24, width, 3, 11);
    EXPECT_EQ(Descreened(IT_RGB24, width, 3, in, 11811),
              ReferenceDescreen(IT_RGB24, width, 3, in, 433, 300));
}

TEST(Descreen, UniformImageUnchanged) {
    for (ImageType type : {IT_GRAY256, IT_RGB24})
        for (int height : {1, 2, 3, 6}) {
            SampleBytes in(static_cast<size_t>(5 * height * BytesPerPixel(type)), 201);
            EXPECT_EQ(Descreened(type, 5, height, in, 0), in) << "height " << height;
        }
}

TEST(Descreen, ProgressEndsWithOneHundredAndNoneFromUnsharp) {
    for (int height : {1, 2, 3, 7}) {
        Descreened(IT_RGB24, 4, height, Page(IT_RGB24, 4, height, 5), 11811);
        EXPECT_EQ(RecordedPercents(), RowProgress(height)) << "height " << height;
    }
}
