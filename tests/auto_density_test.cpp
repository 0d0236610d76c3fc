/*
 * Holds AutoDensity to hand-worked pages and to ReferenceStretch, a second reckoning of the same
 * stretch from level counts. Stretched builds an image, runs the operation on it in place and
 * returns its rows. It also empties the recorded percents first, so a test that checks progress
 * must read them before its next Stretched call. Most pages have 100 pixels, which makes one pixel
 * exactly one percent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "ops/auto_density.h"
#include "sample_image.h"
#include "test_support.h"

namespace {

// The stretch in whole numbers: low is the first level with more than a
// hundredth of the pixels at or below it, high the first from the top with at
// least a hundredth at or above it; the channels of a colour page share the
// widest range.
SampleBytes ReferenceStretch(const SampleBytes& in, int g) {
    long long pixels = static_cast<long long>(in.size()) / g;
    // Both start outside the levels, so the first channel's finds replace them; further channels
    // can then only widen the range.
    int low = 256;
    int high = -1;
    for (int c = 0; c < g; ++c) {
        std::array<long long, 256> count = {};
        for (size_t k = static_cast<size_t>(c); k < in.size(); k += static_cast<size_t>(g))
            ++count[in[k]];
        long long below = 0;
        // Multiplying by 100 keeps the test exact. On a page of fewer than 100 pixels a single
        // pixel passes it: with 21 pixels, 1 * 100 > 21, so low is the darkest level present.
        for (int i = 0; i < 256; ++i)
            if ((below += count[i]) * 100 > pixels) {
                low = std::min(low, i);
                break;
            }
        long long above = 0;
        for (int j = 255; j >= 0; --j)
            if ((above += count[j]) * 100 >= pixels) {
                high = std::max(high, j);
                break;
            }
    }
    if (g == 3) {
        low = std::min(low, 255);
        high = std::max(high, 0);
    }
    // Equal thresholds would divide by zero below. On a page with pixels low never exceeds high,
    // as at least 99 % of a channel lies at or above its own low.
    if ((low == 0 && high == 255) || low == high)
        return in;
    SampleBytes out(in.size());
    for (size_t k = 0; k < in.size(); ++k) {
        // The division must come first: for a span of 25, 255.0 / 25 * 25 ends just under 255 and
        // is cut to 254, while multiplying first would give 255.
        int w = static_cast<int>(255.0 / (high - low) * (in[k] - low));
        // Levels outside low ... high land below 0 or above 255 and must be limited before the
        // cast, which would wrap them.
        out[k] = static_cast<BYTE>(std::min(std::max(w, 0), 255));
    }
    return out;
}

SampleBytes Stretched(ImageType type, int width, int height, const SampleBytes& in) {
    DibImage* image = ImageFromBytes(type, width, height, in);
    RecordedPercents().clear();
    // EXPECT rather than ASSERT: a function that returns a value cannot use ASSERT, and the image
    // must still be deleted after a failure.
    EXPECT_EQ(AutoDensity(image, RecordPercent), 1);
    SampleBytes out = ImageRows(image);
    delete image;
    return out;
}

// The reports of a run that finds nothing to stretch: 0 to 100 in steps of one, whatever the page
// size.
std::vector<LONG> IdleProgress() {
    std::vector<LONG> out;
    for (LONG p = 0; p < 100; ++p)
        out.push_back(p);
    out.push_back(100);
    return out;
}

// A grey page of 100 pixels, 10 by 10, most of them at one level.
SampleBytes HundredPixels(BYTE level) {
    return SampleBytes(100, level);
}

} // namespace

TEST(AutoDensity, LowerTailOfExactlyOnePercentDoesNotStopUpperTailDoes) {
    SampleBytes in = HundredPixels(130);
    in[0] = 0;   // 1 % at 0: not more than 1 %, low goes on
    in[1] = 10;  // 2 % at or below 10: low = 10
    in[2] = 196; // below the upper tail
    in[3] = 250; // 1 % at or above 250: high = 250
    SampleBytes out = Stretched(IT_GRAY256, 10, 10, in);
    // Level 0 lies below low: 255 / 240 * -10 = -10.625, limited to 0.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 197); // 255 / 240 * 186 = 197.625
    EXPECT_EQ(out[3], 255);
    EXPECT_EQ(out[4], 127); // 255 / 240 * 120 = 127.5
}

TEST(AutoDensity, ColourChannelsShareTheWidestStretch) {
    // Channel thresholds: low 10, 20, 40 and high 200, 220, 250.
    const BYTE lows[3] = {10, 20, 40};
    const BYTE highs[3] = {200, 220, 250};
    SampleBytes in(300, 100);
    for (int c = 0; c < 3; ++c) {
        // Two pixels per level, because one in 100 would not pass the lower threshold.
        in[0 * 3 + c] = in[1 * 3 + c] = lows[c];
        in[2 * 3 + c] = in[3 * 3 + c] = highs[c];
    }
    SampleBytes out = Stretched(IT_RGB24, 10, 10, in);
    // One stretch 10 ... 250 for all three: 255 / 240 per level.
    const BYTE expectedLows[3] = {0, 10, 31};
    const BYTE expectedHighs[3] = {201, 223, 255};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(out[0 * 3 + c], expectedLows[c]) << "channel " << c;
        EXPECT_EQ(out[2 * 3 + c], expectedHighs[c]) << "channel " << c;
        // Pixel 10 keeps the filler level 100: 255 / 240 * 90 = 95.625. A stretch per channel
        // would give three different values here.
        EXPECT_EQ(out[10 * 3 + c], 95) << "channel " << c;
    }
}

TEST(AutoDensity, HighMapsTo254ForSomeSpans) {
    // Level high becomes 254 where 255.0 / span * span falls short of 255.
    std::set<int> short254;
    for (int span = 1; span <= 255; ++span) {
        // The filler lies within 0 ... span, so low stays 0 and high is span.
        SampleBytes in = HundredPixels(static_cast<BYTE>(span / 2));
        in[0] = in[1] = 0;
        in[2] = in[3] = static_cast<BYTE>(span);
        SampleBytes out = Stretched(IT_GRAY256, 10, 10, in);
        EXPECT_EQ(out[0], 0) << "span " << span;
        if (out[2] == 254)
            short254.insert(span);
        else
            EXPECT_EQ(out[2], 255) << "span " << span;
    }
    EXPECT_EQ(short254.size(), 32u);
    for (int span : {25, 29, 50, 53, 58, 100})
        EXPECT_EQ(short254.count(span), 1u) << "span " << span;
}

TEST(AutoDensity, NothingToDoLeavesImageAndCountsToOneHundred) {
    SampleBytes spanning = HundredPixels(128);
    // Level 0 needs two pixels to become low; at 255 one would be enough.
    spanning[0] = spanning[1] = 0;
    spanning[2] = spanning[3] = 255;
    struct Case {
        ImageType type;
        int width, height;
        SampleBytes bytes;
    };
    const Case cases[] = {
        {IT_GRAY256, 10, 10, spanning},          // low 0, high 255
        {IT_GRAY256, 7, 3, SampleBytes(21, 90)}, // low = high
        {IT_RGB24, 5, 2, SampleBytes(30, 200)},
        {IT_GRAY256, 1, 1, SampleBytes(1, 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Stretched(c.type, c.width, c.height, c.bytes), c.bytes);
        EXPECT_EQ(RecordedPercents(), IdleProgress());
    }
}

TEST(AutoDensity, StretchProgressPerRowThenOneHundred) {
    for (int height : {1, 2, 3, 7}) {
        SampleBytes in = NoisyBytes(static_cast<size_t>(3 * height), static_cast<unsigned>(height));
        // Two different levels guarantee low < high on these small pages, so a noisy page cannot
        // turn out to be of one level and report idle progress.
        in[0] = 60;
        in[1] = 70;
        Stretched(IT_GRAY256, 3, height, in);
        EXPECT_EQ(RecordedPercents(), RowProgress(height)) << "height " << height;
    }
}

TEST(AutoDensity, MatchesWholeNumberThresholdsOnPages) {
    // The first five sizes have under 100 pixels, so their thresholds are simply the darkest and
    // brightest levels; only 30 x 11 and 101 x 40 can have tails that are cut off.
    const int sizes[][2] = {{3, 1}, {2, 2}, {5, 2}, {7, 3}, {13, 6}, {30, 11}, {101, 40}};
    for (ImageType type : {IT_GRAY256, IT_RGB24}) {
        int g = BytesPerPixel(type);
        for (const auto& size : sizes)
            for (unsigned seed : {1u, 2u, 3u}) {
                SampleBytes in = NoisyBytes(static_cast<size_t>(size[0] * size[1] * g),
                                            seed + static_cast<unsigned>(size[0]));
                EXPECT_EQ(Stretched(type, size[0], size[1], in), ReferenceStretch(in, g))
                    << "type " << type << " " << size[0] << "x" << size[1] << " seed " << seed;
            }
    }
}
