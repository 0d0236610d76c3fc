// The page mask's fast median and convolution against their plain versions,
// on masks of every small size and a few large ones.
#include <gtest/gtest.h>

#include <vector>

#include "ops/deskew/page_extremes.h"
#include "ops/deskew/page_mask.h"
#include "sample_image.h"

namespace {

struct MaskSize {
    LONG width, height;
};

// Small sizes on both sides of the sixteen-row bands, and a few large ones.
std::vector<MaskSize> MaskSizes() {
    std::vector<MaskSize> sizes;
    // The filters leave a one-pixel border alone, so heights 17, 18 and 19 have 15, 16 and 17
    // inner rows, and 35 has 33, one more than two bands. Widths and heights of 1 and 2 have no
    // inner pixel at all.
    for (LONG w = 1; w <= 40; ++w)
        for (LONG h : {1, 2, 3, 4, 17, 18, 19, 35, 40})
            sizes.push_back({w, h});
    // Every height up to 40 at one width, for the heights that the list above leaves out.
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
        // Kind 0 keeps the noise as it is. Kind 2 leaves the four levels 0, 60, 120 and 180: for
        // 200, 200 / 64 is 3 and 3 x 60 is 180.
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
            // The seed moves on for each mask, so no two share one, and its fixed start gives the
            // same seeds in every run.
            std::vector<BYTE> fast = MaskContent(n, ++seed, kind);
            // Both filters work in place, so the second copy has to be taken before the first
            // filter runs.
            std::vector<BYTE> plain = fast;
            MedianFilter3x3(fast.data(), size.width, size.height);
            MedianFilter3x3Plain(plain.data(), size.width, size.height);
            ASSERT_EQ(fast, plain) << size.width << " x " << size.height << " kind " << kind;
        }
    }
}

TEST(PageMaskFastPaths, ConvolutionMatchesThePlainConvolution) {
    // With the arguments used below the sum is not scaled down. The second kernel's weights add up
    // to 16, so a flat 16 already gives 256, past the top of a byte; the mixed signs of the third
    // can pass either end; the fourth gives the mask back unchanged.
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
            // The result must be 1 even for masks such as 1 x 1 that have no inner pixel.
            ASSERT_EQ(Convolve(fast.data(), size.width, size.height, 3, 1, kernel), 1);
            ASSERT_EQ(ConvolvePlain(plain.data(), size.width, size.height, 3, 1, kernel), 1);
            ASSERT_EQ(fast, plain) << size.width << " x " << size.height << " kernel " << kernel[0];
        }
    }
}

TEST(PageMaskFastPaths, GreyRowsMatchTheWeightedSum) {
    for (size_t width = 1; width <= 100; ++width) {
        std::vector<BYTE> pixels = NoisyBytes(3 * width, static_cast<unsigned>(width));
        // Every third width holds only 0 and 255, to reach the top of the sum: the weights add up
        // to 128, so three bytes of 255 give (128 x 255) >> 7 = 255.
        if (width % 3 == 0)
            for (BYTE& b : pixels)
                b = b > 128 ? 255 : 0;
        // The extra byte at the end is a guard: it must still be 0xA5 after the call, or the row
        // was written too far.
        std::vector<BYTE> grey(width + 1, 0xA5);
        GreyRow(pixels.data(), width, grey.data());
        for (size_t x = 0; x < width; ++x) {
            const BYTE* p = &pixels[3 * x];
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
            // Scaling the byte to 0 to 99 makes density a percentage: at 20, a byte of 51 gives 19
            // and is set, while 52 gives 20 and is cleared.
            for (BYTE& b : mask)
                b = b * 100 / 256 < density ? 255 : 0;
            PageExtremes fast = FindPageExtremes(mask.data(), size.width, size.height);
            PageExtremes plain = FindPageExtremesPlain(mask.data(), size.width, size.height);
            // One flat list lets a single comparison cover everything. The points and bounds are
            // compared even when found is false, so both versions must fill them alike on a mask
            // without any solid pixel.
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
