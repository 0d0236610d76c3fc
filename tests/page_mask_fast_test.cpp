// The page mask's fast median and convolution against their plain versions,
// on masks of every small size and a few large ones.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "memory/buffer_registry.h"
#include "ops/deskew/page_extremes.h"
#include "ops/deskew/page_mask.h"
#include "ops/deskew/page_mask_rows.h"
#include "band_threads.h"
#include "page_test_images.h"
#include "sample_image.h"

namespace {

// A mask of this size is width * height bytes with no padding between rows. The tests widen both
// sides to size_t before multiplying.
struct MaskSize {
    LONG width, height;
};

// Small sizes on both sides of the sixteen-row bands, and a few large ones.
std::vector<MaskSize> MaskSizes() {
    std::vector<MaskSize> sizes;
    // Widths 1 and 2 leave no pixel with neighbours on both sides. Of the heights, 17, 18 and 19
    // have 15, 16 and 17 rows with a row above and below, just around one band of sixteen, and 35
    // has 33, one more than two bands.
    for (LONG w = 1; w <= 40; ++w)
        for (LONG h : {1, 2, 3, 4, 17, 18, 19, 35, 40})
            sizes.push_back({w, h});
    // One narrow width at every height up to 40 covers each remainder a height can leave after
    // whole bands. Some sizes repeat the loop above, but the callers advance the seed, so the
    // noise is drawn anew.
    for (LONG h = 1; h <= 40; ++h)
        sizes.push_back({7, h});
    sizes.push_back({2480, 37});
    sizes.push_back({517, 300});
    sizes.push_back({64, 1000});
    return sizes;
}

// Noise with flat stretches and jumps, or two-level blotches, or few levels,
// so that ties between block values are common.
std::vector<BYTE> MaskContent(size_t n, unsigned seed, int kind) {
    std::vector<BYTE> bytes = NoisyBytes(n, seed);
    for (BYTE& b : bytes) {
        // Kind 0 keeps the noise as it is. Kind 1 sends 128 to 0 and 129 to 255. Kind 2 leaves the
        // levels 0, 60, 120 and 180: 200 / 64 is 3, which gives 180.
        if (kind == 1)
            b = b > 128 ? 255 : 0;
        else if (kind == 2)
            b = static_cast<BYTE>(b / 64 * 60);
    }
    return bytes;
}

TEST(PageMaskFastPaths, MedianMatchesThePlainMedian) {
    unsigned seed = 1;
    for (const MaskSize& size : MaskSizes()) {
        for (int kind = 0; kind < 3; ++kind) {
            size_t n = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
            std::vector<BYTE> fast = MaskContent(n, ++seed, kind);
            // The filters overwrite the mask they are given, so the copy has to be taken before
            // the first one runs.
            std::vector<BYTE> plain = fast;
            MedianFilter3x3(fast.data(), size.width, size.height);
            MedianFilter3x3Plain(plain.data(), size.width, size.height);
            ASSERT_EQ(fast, plain) << size.width << " x " << size.height << " kind " << kind;
        }
    }
}

TEST(PageMaskFastPaths, ConvolutionMatchesThePlainConvolution) {
    // The edge kernel's weights add up to 0, while its raw sum can run from -1020 to 1020 (4 * 255
    // either way). The comparison therefore also covers how both versions bring such sums back
    // into a byte.
    const LONG kernels[][9] = {
        {-1, 0, -1, 0, 4, 0, -1, 0, -1}, // the edge kernel
        {1, 2, 1, 2, 4, 2, 1, 2, 1},
        {-14, 14, -3, 7, 14, -14, 0, 1, -9},
        {0, 0, 0, 0, 1, 0, 0, 0, 0},
        {15, 0, 0, 0, 0, 0, 0, 0, -15}, // too large for 16 bits: the plain road
    };
    unsigned seed = 100;
    for (const MaskSize& size : MaskSizes()) {
        for (const LONG* kernel : kernels) {
            size_t n = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
            std::vector<BYTE> fast = MaskContent(n, ++seed, 0);
            std::vector<BYTE> plain = fast;
            // Both calls must report 1 before the bytes are compared, since two runs that gave up
            // early would leave equal, untouched masks.
            ASSERT_EQ(Convolve(fast.data(), size.width, size.height, 3, 1, kernel), 1);
            ASSERT_EQ(ConvolvePlain(plain.data(), size.width, size.height, 3, 1, kernel), 1);
            // The first weight is enough to name the kernel in a failure, as the five differ
            // there: -1, 1, -14, 0 and 15.
            ASSERT_EQ(fast, plain) << size.width << " x " << size.height << " kernel " << kernel[0];
        }
    }
}

TEST(PageMaskFastPaths, ConvolutionOnThreadsMatchesOneThread) {
    const LONG edge[9] = {-1, 0, -1, 0, 4, 0, -1, 0, -1};
    unsigned seed = 700;
    for (const MaskSize& size : MaskSizes()) {
        size_t n = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
        std::vector<BYTE> original = MaskContent(n, ++seed, 0);
        std::vector<BYTE> one = original;
        // The reference is made before any BandThreads object of this test exists. Later runs
        // start from a fresh copy of the original because Convolve works in place.
        ASSERT_EQ(Convolve(one.data(), size.width, size.height, 3, 1, edge), 1);
        for (int threads : kBandThreadCounts) {
            // This has to be a named object: it lives to the end of the loop body and so spans the
            // Convolve call, where a temporary would be gone at once.
            BandThreads bands(threads);
            std::vector<BYTE> many = original;
            ASSERT_EQ(Convolve(many.data(), size.width, size.height, 3, 1, edge), 1);
            ASSERT_EQ(many, one) << size.width << " x " << size.height << " on " << threads;
        }
    }
}

// Where two masks with guards first differ, as mask row and column.
std::string FirstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b, LONG width) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) {
            // Rows are counted in storage order, not through MaskRow. At width 23, index 114 is 50
            // bytes past the 64 guard bytes, so row 2, column 4. A difference in the front guard
            // shows as a negative column or row.
            long at = static_cast<long>(i) - static_cast<long>(TestMask::kGuard);
            return "mask row " + std::to_string(at / width) + " column " +
                   std::to_string(at % width) + ": " + std::to_string(a[i]) + " against " +
                   std::to_string(b[i]) + ";";
        }
    return "";
}

// The mask of one sweep against the steps one after the other, for images in
// memory (on 1, 2, 3 and 7 threads) and in their temporary files: noise and
// text pages, both depths, every small size around the sixteen-row stripes.
TEST(PageMaskFastPaths, SweepMatchesTheStepsOneByOne) {
    std::vector<MaskSize> sizes = MaskSizes();
    // Without their first and last rows these heights leave 48, 64 and 65 rows: exactly three
    // stripes, exactly four, and four with one row over.
    for (LONG h : {50, 66, 67})
        sizes.push_back({23, h});
    sizes.push_back({300, 83});
    unsigned seed = 900;
    for (ImageType type : {IT_GRAY256, IT_RGB24})
        for (const MaskSize& size : sizes)
            for (int content = 0; content < 2; ++content) {
                ++seed;
                auto make = [&] {
                    if (content == 1) {
                        PageLayout layout;
                        layout.width = size.width;
                        layout.height = size.height;
                        layout.bits = type == IT_RGB24 ? 24 : 8;
                        layout.angle = 2.5;
                        return MakePageImage(layout);
                    }
                    // The noise is packed pixel bytes without row padding, so a colour image takes
                    // more bytes than a grey one of the same size.
                    size_t n = static_cast<size_t>(size.width) * static_cast<size_t>(size.height) *
                               static_cast<size_t>(BytesPerPixel(type));
                    return ImageFromBytes(type, size.width, size.height, NoisyBytes(n, seed));
                };
                // The image is owned here so that a failed ASSERT, which returns from the test at
                // once, still frees it.
                std::unique_ptr<DibImage> image(make());
                TestMask steps(size.width, size.height);
                RecordedPercents().clear();
                ASSERT_EQ(BuildPageMaskInSteps(image.get(), steps.data(), RecordPercent), 1);
                // This must be a copy: the shared record is cleared before each run below, and a
                // reference would lose the expected values.
                std::vector<LONG> percents = RecordedPercents();
                for (int threads : {1, 2, 3, 7}) {
                    BandThreads bands(threads);
                    TestMask swept(size.width, size.height);
                    RecordedPercents().clear();
                    ASSERT_EQ(BuildPageMask(image.get(), swept.data(), RecordPercent), 1);
                    ASSERT_TRUE(swept.GuardsIntact());
                    // Comparing inside ASSERT_TRUE keeps gtest from printing both masks in full.
                    // FirstDifference runs only when the check fails.
                    ASSERT_TRUE(swept.bytes == steps.bytes)
                        << FirstDifference(swept.bytes, steps.bytes, size.width) << " "
                        << size.width << " x " << size.height << " type " << type << " content "
                        << content << " on " << threads;
                    ASSERT_EQ(RecordedPercents(), percents);
                }
                // This comes after the runs in memory because the same image is used and stays
                // swapped out from here on.
                ASSERT_TRUE(SwapOut(&image->Storage()));
                TestMask swapped(size.width, size.height);
                // A null callback checks that the mask does not depend on progress being reported.
                // The loop's BandThreads objects are already gone.
                ASSERT_EQ(BuildPageMask(image.get(), swapped.data(), nullptr), 1);
                ASSERT_TRUE(swapped.bytes == steps.bytes)
                    << FirstDifference(swapped.bytes, steps.bytes, size.width) << " " << size.width
                    << " x " << size.height << " type " << type << " swapped";
            }
}

// The edge step and threshold of a row, on every instruction set, against the
// plain convolution and the threshold over a mask of three rows.
TEST(PageMaskFastPaths, ConvolvedThresholdRowsMatchThePlainSteps) {
    const LONG kernels[][9] = {
        {-1, 0, -1, 0, 4, 0, -1, 0, -1}, // the edge kernel
        {2, 0, 2, 0, -14, 0, 2, 0, 2},
        {-14, 14, -3, 7, 14, -14, 0, 1, -9},
    };
    unsigned seed = 400;
    for (RowKernelSet set : kRowKernelSets) {
        // A skipped set does not advance the seed, so the noise a later set gets depends on which
        // sets this machine has.
        if (!RowKernelsAvailable(set))
            continue;
        // Levels 0 and 256 lie at the ends of the byte range: no byte is below 0 and none reaches
        // 256. Width 3 is the least with an inner pixel, and 17 and 33 are one past a multiple of
        // sixteen.
        for (const LONG* kernel : kernels)
            for (int level : {20, 1, 255, 0, 256})
                for (LONG w : {3, 4, 17, 33, 100, 517}) {
                    // Three rows are the fewest that give one row neighbours above and below, and
                    // only that middle row is compared. The plain steps work on a copy, so these
                    // rows stay unfiltered for the row function.
                    std::vector<BYTE> rows = MaskContent(3 * static_cast<size_t>(w), ++seed, 0);
                    std::vector<BYTE> plain = rows;
                    ASSERT_EQ(ConvolvePlain(plain.data(), w, 3, 3, 1, kernel), 1);
                    Threshold(plain.data(), level, w, 3);
                    int16_t k[9];
                    for (int i = 0; i < 9; ++i)
                        k[i] = static_cast<int16_t>(kernel[i]);
                    // The spare last byte is checked afterwards to catch a write past the row's
                    // end.
                    std::vector<BYTE> out(static_cast<size_t>(w) + 1, 0xA5);
                    ConvolveThresholdRow(rows.data(), rows.data() + w, rows.data() + 2 * w, k,
                                         static_cast<size_t>(w), level, out.data(), set);
                    ASSERT_EQ(std::vector<BYTE>(out.begin(), out.end() - 1),
                              std::vector<BYTE>(plain.begin() + w, plain.begin() + 2 * w))
                        << "width " << w << " level " << level << " kernel " << kernel[4];
                    ASSERT_EQ(out.back(), 0xA5);
                }
    }
}

TEST(PageMaskFastPaths, GreyRowsMatchTheWeightedSum) {
    for (size_t width = 1; width <= 100; ++width) {
        std::vector<BYTE> pixels = NoisyBytes(3 * width, static_cast<unsigned>(width));
        // Every third width holds only 0 and 255, which drives the weighted sum to its extremes.
        if (width % 3 == 0)
            for (BYTE& b : pixels)
                b = b > 128 ? 255 : 0;
        std::vector<BYTE> grey(width + 1, 0xA5);
        GreyRow(pixels.data(), width, grey.data());
        for (size_t x = 0; x < width; ++x) {
            const BYTE* p = &pixels[3 * x];
            // The weights add up to 128, so the shift by 7 divides by their total and rounds down.
            // Bytes 10, 20, 30 give 2320 >> 7 = 18, and white gives 32640 >> 7 = 255.
            ASSERT_EQ(grey[x], (38 * p[0] + 76 * p[1] + 14 * p[2]) >> 7) << width << " " << x;
        }
        EXPECT_EQ(grey[width], 0xA5);
    }
}

TEST(PageMaskFastPaths, ExtremesMatchTheFullScan) {
    unsigned seed = 300;
    for (const MaskSize& size : MaskSizes()) {
        // Sparse specks, clusters and dense content, all 0 or 255.
        for (int density : {2, 20, 60, 95}) {
            size_t n = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
            std::vector<BYTE> mask = NoisyBytes(n, ++seed);
            // The scaled value runs from 0 to 99, so density is roughly the percentage set. At 20,
            // byte 51 gives 19 and is set, while 52 gives 20 and is cleared. At density 2 a tiny
            // mask can come out empty.
            for (BYTE& b : mask)
                b = b * 100 / 256 < density ? 255 : 0;
            PageExtremes fast = FindPageExtremes(mask.data(), size.width, size.height);
            PageExtremes plain = FindPageExtremesPlain(mask.data(), size.width, size.height);
            // The fields are flattened so that one comparison covers them, and both lists must
            // keep the same order. They are compared even when nothing is found, so both scans
            // must leave the same points and bounds for an empty mask.
            std::vector<LONG> a = {fast.found,         fast.TopPoint.x,    fast.TopPoint.y,
                                   fast.BottomPoint.x, fast.BottomPoint.y, fast.LeftPoint.x,
                                   fast.LeftPoint.y,   fast.RightPoint.x,  fast.RightPoint.y,
                                   fast.bounds.left,   fast.bounds.top,    fast.bounds.right,
                                   fast.bounds.bottom};
            std::vector<LONG> b = {plain.found,         plain.TopPoint.x,    plain.TopPoint.y,
                                   plain.BottomPoint.x, plain.BottomPoint.y, plain.LeftPoint.x,
                                   plain.LeftPoint.y,   plain.RightPoint.x,  plain.RightPoint.y,
                                   plain.bounds.left,   plain.bounds.top,    plain.bounds.right,
                                   plain.bounds.bottom};
            ASSERT_EQ(a, b) << size.width << " x " << size.height << " density " << density;
        }
    }
}

} // namespace
