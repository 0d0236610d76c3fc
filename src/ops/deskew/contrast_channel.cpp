/*
 * Picks the grey picture that shows a colour page's ink best, then produces it row by row.
 * ChooseContrastChannel has ContrastHistograms tally a quarter of the rows into four histograms,
 * in the fixed order luminance, blue, green, red, and compares the OtsuGap of each. ChannelOfRow
 * then turns 24-bit rows into the chosen levels. A failed read or histograms that do not split
 * fall back to luminance.
 */
#include "ops/deskew/contrast_channel.h"

#include "memory/work_buffer.h"
#include "ops/grey_level.h"
#include "ops/level_counts.h"
#include "ops/otsu_level.h"

namespace {

// Rows sampled for the choice: every this many.
constexpr LONG kRowStep = 4;
// A channel replaces the luminance when its gap is this much wider.
constexpr double kChannelAdvantage = 1.25;

// The channel whose histogram (luminance, blue, green, red) splits widest.
ContrastChannel ChannelOfHistograms(const unsigned long (&histograms)[4][256]) {
    int threshold = 0;
    const double luminance = OtsuGap(histograms[0], &threshold);
    ContrastChannel best = ContrastChannel::Luminance;
    // The handicap applies to luminance alone: with a luminance gap of 40 a channel must exceed
    // 50, but once green has 55, red wins with 56. Equal gaps keep the earlier choice.
    double bestGap = luminance * kChannelAdvantage;
    const ContrastChannel channels[3] = {ContrastChannel::Blue, ContrastChannel::Green,
                                         ContrastChannel::Red};
    for (int c = 0; c < 3; ++c) {
        double gap = OtsuGap(histograms[c + 1], &threshold);
        if (gap > bestGap) {
            bestGap = gap;
            best = channels[c];
        }
    }
    return best;
}

} // namespace

void ChannelOfRow(const BYTE* bgr, LONG width, ContrastChannel channel, BYTE* out) {
    switch (channel) {
    case ContrastChannel::Luminance:
        GreyLevelRow(bgr, static_cast<size_t>(width), out);
        return;
    case ContrastChannel::Blue:
    case ContrastChannel::Green:
    case ContrastChannel::Red: {
        // Pixels lie as blue, green, red bytes, so the channel is just an offset into each triple.
        const int offset = channel == ContrastChannel::Blue    ? 0
                           : channel == ContrastChannel::Green ? 1
                                                               : 2;
        for (LONG x = 0; x < width; ++x, bgr += 3)
            out[x] = bgr[offset];
        return;
    }
    }
}

double OtsuGap(const unsigned long (&histogram)[256], int* threshold) {
    double gap = 0;
    // A negative level means no split was found; it must not reach callers, who use the threshold
    // as a grey level.
    int level = OtsuLevel(histogram, &gap);
    *threshold = level < 0 ? 0 : level;
    return level < 0 ? 0.0 : gap;
}

bool ContrastHistograms(DibImage* image, unsigned long (&histograms)[4][256]) {
    const LONG width = image->Width();
    const MemoryRows rows = image->RowsInMemory();
    if (rows) {
        // The sampled rows where they lie, counted as auto density counts.
        if (image->Height() <= kRowStep / 2)
            return true;
        MemoryRows sampled;
        sampled.top = rows.Row(kRowStep / 2);
        sampled.step = rows.step * kRowStep;
        // Rounds up so that the last sampled row stays inside the image: height 10 gives 2 rows (2
        // and 6), height 11 gives 3 (2, 6 and 10).
        const LONG count = (image->Height() - kRowStep / 2 + kRowStep - 1) / kRowStep;
        DWORD counts[4][256] = {};
        DWORD* channels[3] = {counts[1], counts[2], counts[3]};
        CountGreyLevelsInMemory(sampled, static_cast<DWORD>(width), count, counts[0]);
        CountLevelsInMemory(sampled, static_cast<DWORD>(width), count, true, channels, nullptr);
        // Added rather than assigned, so levels the caller has already gathered are kept.
        for (int c = 0; c < 4; ++c)
            for (int v = 0; v < 256; ++v)
                histograms[c][v] += counts[c][v];
        return true;
    }
    GlobalBlock rowBlock;
    BYTE* row = AllocWorkBuffer(rowBlock, GMEM_MOVEABLE | GMEM_ZEROINIT, image->RowByteCount());
    if (row == nullptr)
        return false;
    for (LONG y = kRowStep / 2; y < image->Height(); y += kRowStep) {
        // A failure here leaves the rows read so far in the histograms, so the caller must discard
        // them on false.
        if (!image->ReadRow(y, row))
            return false;
        const BYTE* p = row;
        for (LONG x = 0; x < width; ++x, p += 3) {
            ++histograms[0][GreyLevel(p)];
            ++histograms[1][p[0]];
            ++histograms[2][p[1]];
            ++histograms[3][p[2]];
        }
    }
    return true;
}

ContrastChannel ChooseContrastChannel(DibImage* image) {
    // ContrastHistograms does not check the type itself and steps three bytes a pixel, so other
    // types must be turned away here.
    if (image == nullptr || image->Header() == nullptr || image->Type() != IT_RGB24)
        return ContrastChannel::Luminance;
    // Luminance, blue, green, red.
    unsigned long histograms[4][256] = {};
    if (!ContrastHistograms(image, histograms))
        return ContrastChannel::Luminance;
    return ChannelOfHistograms(histograms);
}
