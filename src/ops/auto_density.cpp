// Auto density: a levels stretch. The level below which 1 % of the pixels lie
// (low) and the level above which 1 % lie (high) are found in histograms of
// the whole image, and low ... high is mapped linearly onto 0 ... 255, what
// falls outside clipped. A colour image gets one stretch for its three
// channels: the lowest low and the highest high of the three.
#include "ops/auto_density.h"

#include <cstring>

#include "memory/work_buffer.h"
#include "ops/level_counts.h"
#include "ops/row_bands.h"

namespace {

constexpr int kLevels = 256;
constexpr double kTailFraction = 0.01;
constexpr double kOutputRange = 255.0;
// Progress steps reported when the image already spans its levels.
constexpr LONG kIdleSteps = 100;

// One histogram for each byte of a 24-bit pixel, in row order, and one for
// grey images; each run of the operation counts in its own.
struct LevelHistograms {
    DWORD nHistogramA[kLevels];
    DWORD nHistogramB[kLevels];
    DWORD nHistogramC[kLevels];
    DWORD nHistogramGrey[kLevels];
};

// The first level from the bottom at which more than 1 % of the pixels lie at
// or below it; 256 when none.
int LowLevel(const DWORD* histogram, double pixels) {
    DWORD sum = 0;
    for (int i = 0; i < kLevels; ++i) {
        sum += histogram[i];
        if (sum / pixels > kTailFraction)
            return i;
    }
    return kLevels;
}

// The first level from the top at which at least 1 % of the pixels lie at or
// above it; -1 when none. An upper tail of exactly 1 % stops here, a lower
// tail of exactly 1 % does not stop LowLevel.
int HighLevel(const DWORD* histogram, double pixels) {
    DWORD sum = 0;
    for (int j = kLevels - 1; j >= 0; --j) {
        sum += histogram[j];
        if (sum / pixels >= kTailFraction)
            return j;
    }
    return -1;
}

LONG Percent(LONG row, LONG height) {
    return static_cast<LONG>(100LL * row / height);
}

} // namespace

int AutoDensity(DibImage*& image, ProgressFunction progress) {
    const BITMAPINFOHEADER* header = image->Header();
    LONG width = header->biWidth;
    LONG height = header->biHeight;
    DWORD rowBytes = image->RowByteCount();
    GlobalBlock rowBlock;
    BYTE* row = AllocWorkBuffer(rowBlock, GMEM_MOVEABLE | GMEM_ZEROINIT, rowBytes);
    if (row == nullptr)
        return 0;
    LevelHistograms counts;
    std::memset(&counts, 0, sizeof counts);
    DWORD* nHistogramA = counts.nHistogramA;
    DWORD* nHistogramB = counts.nHistogramB;
    DWORD* nHistogramC = counts.nHistogramC;
    DWORD* nHistogramGrey = counts.nHistogramGrey;

    bool colour = image->Type() == IT_RGB24;
    DWORD pixelCount = static_cast<DWORD>(width);
    // An image in memory is counted and stretched where it lies; taken after
    // the row buffer, whose allocation may have moved it out.
    MemoryRows inMemory = image->RowsInMemory();
    if (inMemory) {
        DWORD* channels[3] = {nHistogramA, nHistogramB, nHistogramC};
        CountLevelsInMemory(inMemory, pixelCount, height, colour, colour ? channels : nullptr,
                            nHistogramGrey);
    }
    for (LONG y = 0; y < height && !inMemory; ++y) {
        image->ReadRow(y, row);
        if (colour) {
            for (DWORD x = 0; x < pixelCount; ++x) {
                ++nHistogramA[row[3 * x]];
                ++nHistogramB[row[3 * x + 1]];
                ++nHistogramC[row[3 * x + 2]];
            }
        } else {
            for (DWORD x = 0; x < pixelCount; ++x)
                ++nHistogramGrey[row[x]];
        }
    }

    double pixels = static_cast<double>(width) * static_cast<double>(height);
    int low;
    int high;
    if (colour) {
        low = 255;
        high = 0;
        for (const DWORD* histogram : {nHistogramA, nHistogramB, nHistogramC}) {
            int l = LowLevel(histogram, pixels);
            int h = HighLevel(histogram, pixels);
            if (l < low)
                low = l;
            if (h > high)
                high = h;
        }
    } else {
        low = LowLevel(nHistogramGrey, pixels);
        high = HighLevel(nHistogramGrey, pixels);
    }

    if ((low == 0 && high == 255) || low == high) {
        for (LONG step = 0; step < kIdleSteps; ++step)
            progress(step);
        progress(100);
        return 1;
    }

    // Every byte of a level v becomes the truncated double product
    // factor * (v - low), clipped to 0 ... 255.
    double factor = kOutputRange / (high - low);
    BYTE map[kLevels];
    for (int v = 0; v < kLevels; ++v) {
        int w = static_cast<int>(factor * (v - low));
        map[v] = static_cast<BYTE>(w < 0 ? 0 : (w > 255 ? 255 : w));
    }
    DWORD sampleCount = colour ? 3u * pixelCount : pixelCount;
    if (inMemory) {
        ForEachRowBand(
            height,
            [&](LONG first, LONG end, RowBandTally& tally) {
                for (LONG y = first; y < end; ++y) {
                    MapLevels(inMemory.Row(y), sampleCount, map);
                    tally.RowsDone(1);
                }
            },
            [&](LONG y) { progress(Percent(y, height)); });
    }
    for (LONG y = 0; y < height && !inMemory; ++y) {
        progress(Percent(y, height));
        image->ReadRow(y, row);
        for (DWORD k = 0; k < sampleCount; ++k)
            row[k] = map[row[k]];
        image->WriteRow(y, row);
    }
    progress(100);
    return 1;
}
