// Descreen: every sample is blended between itself and the mean of its twelve
// nearest neighbours (all samples of the same channel whose column and row
// distances add up to 1 or 2). The blend weight comes from a table indexed by
// the local gradient |up - down| + |left - right|: a two-sided Gaussian around
// gradient 45 whose height n grows with the square root of the resolution, so
// that screen patterns are smoothed while strong edges keep their contrast. A
// light unsharp mask follows.
//
// The rows pass through a window of five padded rows (two above, the current
// one, two below) with a margin of two pixels, copied from a row window
// wherever the image's rows are. Near the top and bottom the window holds
// whichever rows its rotation left there. The closing unsharp mask follows
// the filter row by row: a row's sharpening needs only the filtered row above
// it and the row itself, and the filter never reads a row it has written (the
// window holds copies of the rows as they were), so the sharpened row goes
// straight back into the image and a second sweep over the page is saved. For
// the same reason bands of rows in memory can be descreened at once, each
// from copies of the rows around it.
#include "ops/descreen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/row_window.h"
#include "memory/work_buffer.h"
#include "ops/row_bands.h"
#include "ops/row_kernels.h"

namespace {

constexpr int kTableEntries = kDescreenTableEntries;
constexpr int kTableCentre = 45;
constexpr int kTableLeftWidth = 30;
constexpr int kTableRightWidth = 67;
constexpr int kWindowRows = kDescreenWindowRows;
constexpr int kMargin = kDescreenMargin;
constexpr int kUnknownResolution = 300;
// The closing unsharp mask's amount: 45000 / (resolution + 300).
constexpr int kUnsharpScale = 45000;
constexpr int kUnsharpOffset = 300;
// The amplitude's scale: the single-precision value nearest 1 / 39900.
constexpr DWORD kAmplitudeScaleBits = 0x37D23DA5u;
// The amplitude is sqrt(resolution x scale) times this.
constexpr double kAmplitudeFactor = 5000.0;
// The filtered rows carry the unsharp mask's margin of one pixel.
constexpr int kUnsharpMargin = 1;

float AmplitudeScale() {
    DWORD bits = kAmplitudeScaleBits;
    float k;
    std::memcpy(&k, &bits, sizeof k);
    return k;
}

// Repeats the first and last pixel of the row at buffer + g into its margin.
void PadInPlace(BYTE* buffer, DWORD w, DWORD g) {
    for (DWORD k = 0; k < g; ++k) {
        buffer[k] = buffer[g + k];
        buffer[g + w + k] = buffer[w + k];
    }
}

// Each band's lines: its window, its filtered rows above and at the current
// one, and copies of the two rows below it.
constexpr int kBelowRows = 2;
constexpr int kBandLines = kWindowRows + 2 + kBelowRows;
constexpr LONG kMinBandRows = 5;
struct BandLines {
    BYTE* slots[kWindowRows];
    BYTE* filteredAbove;
    BYTE* filtered;
    BYTE* below[kBelowRows];
};

// Filters the window's middle row into out + g and pads it.
void FilterWindow(BYTE* const* slots, const BYTE* table, DWORD w, DWORD g, DWORD margin,
                  BYTE* out) {
    const BYTE* window[kWindowRows];
    for (int s = 0; s < kWindowRows; ++s)
        window[s] = slots[s] + margin;
    DescreenRowFast(window, table, w, g, out + g);
    PadInPlace(out, w, g);
}

} // namespace

void BuildDescreenTable(BYTE* table, int centre, int leftWidth, int rightWidth, int n) {
    const int floorWeight = n / 5;
    bool floored = false;
    for (int i = 0; i < kTableEntries; ++i) {
        int v = floorWeight;
        if (!floored) {
            int d = i - centre;
            int sigma = i <= centre ? leftWidth : rightWidth;
            double e = std::exp(-static_cast<double>(d * d) / (2.0 * sigma * sigma));
            v = static_cast<int>(n * e + 1.0);
            if (v >= 256)
                v = 255;
            if (i > n && v < floorWeight) {
                v = floorWeight;
                floored = true;
            }
        }
        table[i] = static_cast<BYTE>(v);
    }
}

// Resolution in whole dots per inch, 300 when the header gives none.
int DescreenResolution(const DibImage* image) {
    int dpi = DpiOfPelsPerMeter(image->Header()->biXPelsPerMeter);
    return dpi > 0 ? dpi : kUnknownResolution;
}

int DescreenAmplitude(int resolution) {
    return static_cast<int>(
        std::sqrt(static_cast<double>(resolution) * static_cast<double>(AmplitudeScale())) *
        kAmplitudeFactor);
}

int DescreenUnsharpAmount(int resolution) {
    return kUnsharpScale / (resolution + kUnsharpOffset);
}

void BuildDescreenWeights(BYTE* table, int resolution) {
    BuildDescreenTable(table, kTableCentre, kTableLeftWidth, kTableRightWidth,
                       DescreenAmplitude(resolution));
}

int Descreen(DibImage*& image, ProgressFunction progress) {
    DWORD g = image->BytesPerPixel();
    DWORD w = image->RowByteCount();
    LONG height = image->Height();
    if (g == 0)
        return 0;
    DWORD margin = kMargin * g;
    DWORD lineBytes = w + 2u * margin;
    DWORD filteredBytes = w + 2u * kUnsharpMargin * g;

    // Five window rows, two filtered rows, the row window's row for an image
    // in its file, the weight table.
    constexpr int kBuffers = kWindowRows + 4;
    GlobalBlock blocks[kBuffers];
    BYTE* buffers[kBuffers] = {};
    bool allocated = true;
    for (int b = 0; b < kBuffers && allocated; ++b) {
        DWORD bytes = b < kWindowRows       ? lineBytes
                      : b < kWindowRows + 3 ? filteredBytes
                                            : static_cast<DWORD>(kDescreenTableEntries);
        buffers[b] = AllocWorkBuffer(blocks[b], GMEM_MOVEABLE, bytes);
        allocated = buffers[b] != nullptr;
    }
    if (!allocated) {
        for (GlobalBlock& block : blocks)
            block.Free();
        progress(100);
        return 0;
    }
    int resolution = DescreenResolution(image);
    BYTE* table = buffers[kWindowRows + 3];
    BuildDescreenWeights(table, resolution);
    UnsharpQuotients quotients(DescreenUnsharpAmount(resolution));

    // Bands of at least kMinBandRows rows of an image in memory, each with a
    // window, two filtered rows and copies of the two rows below it (the next
    // band's first two, which that band writes). A band past the first starts
    // with the window the rows above it leave, rows f - 3 ... f + 1, copied
    // before any band writes, and filters row f - 1 again for its first row's
    // sharpening. The bands' lines are optional: without them, one band.
    LONG bands =
        image->RowsInMemory()
            ? std::max<LONG>(1, std::min<LONG>(RowBandCount(height), height / kMinBandRows))
            : 1;
    GlobalBlock bandBlock;
    BYTE* bandBytes = nullptr;
    unsigned long long extra =
        static_cast<unsigned long long>(kBandLines * (bands - 1) + kBelowRows) * lineBytes;
    if (bands > 1 && extra <= 0xFFFFFFFFull)
        bandBytes = AllocOptionalBuffer(bandBlock, GMEM_MOVEABLE, static_cast<DWORD>(extra));
    // After the last allocation, which may have moved the image to its file.
    RowWindow rows(*image, buffers[kWindowRows + 2]);
    if (bandBytes == nullptr || !rows.InMemory())
        bands = 1;
    BandLines lines[kMaxRowBandThreads];
    for (int s = 0; s < kWindowRows; ++s)
        lines[0].slots[s] = buffers[s];
    lines[0].filteredAbove = buffers[kWindowRows];
    lines[0].filtered = buffers[kWindowRows + 1];
    BYTE* next = bandBytes;
    auto take = [&next, lineBytes] {
        BYTE* line = next;
        next += lineBytes;
        return line;
    };
    for (LONG band = 0; band < bands; ++band) {
        BandLines& l = lines[band];
        if (band > 0) {
            for (BYTE*& slot : l.slots)
                slot = take();
            l.filteredAbove = take();
            l.filtered = take();
        }
        if (band + 1 < bands)
            for (BYTE*& below : l.below)
                below = take();
        else
            l.below[0] = l.below[1] = nullptr;
    }
    for (LONG band = 0; band < bands; ++band) {
        BandLines& l = lines[band];
        LONG first = RowBandStart(height, bands, band);
        LONG end = RowBandStart(height, bands, band + 1);
        if (band == 0) {
            // Rows 1, 1, 1, 0, 1 from the top slot down. A single-row image
            // has no row 1: row 0 stands in for it, as the last rows stand in
            // for the missing rows below them further down.
            CopyPaddedRow(rows.Row(height > 1 ? 1 : 0), w, g, kMargin, l.slots[4]);
            CopyPaddedRow(rows.Row(0), w, g, kMargin, l.slots[3]);
            for (int s = 0; s < 3; ++s)
                std::memcpy(l.slots[s], l.slots[4], lineBytes);
        } else {
            for (int s = 0; s < kWindowRows; ++s)
                CopyPaddedRow(rows.Row(first - 3 + s), w, g, kMargin, l.slots[s]);
        }
        if (band + 1 < bands)
            for (int k = 0; k < kBelowRows; ++k)
                CopyPaddedRow(rows.Row(end + k), w, g, kMargin, l.below[k]);
    }

    auto step = [&](LONG j) { progress(static_cast<LONG>(100LL * j / height)); };
    ForEachRowBand(
        height, bands,
        [&](LONG first, LONG end, RowBandTally& tally) {
            BandLines& l = lines[tally.Band()];
            if (tally.Band() > 0) {
                FilterWindow(l.slots, table, w, g, margin, l.filteredAbove);
            }
            for (LONG j = first; j < end; ++j) {
                BYTE* leaving = l.slots[0];
                for (int s = 0; s + 1 < kWindowRows; ++s)
                    l.slots[s] = l.slots[s + 1];
                l.slots[4] = leaving;
                if (j + 2 < end)
                    CopyPaddedRow(rows.Row(j + 2), w, g, kMargin, l.slots[4]);
                else if (j + 2 < height)
                    std::memcpy(l.slots[4], l.below[j + 2 - end], lineBytes);
                FilterWindow(l.slots, table, w, g, margin, l.filtered);
                // The first row is its own upper neighbour.
                UnsharpRowFast(j == 0 ? l.filtered + g : l.filteredAbove + g, l.filtered + g, w, g,
                               quotients, rows.RowToWrite(j));
                rows.WriteBack(j);
                BYTE* t = l.filteredAbove;
                l.filteredAbove = l.filtered;
                l.filtered = t;
                tally.RowsDone(1);
            }
        },
        RowBandStep(step));
    progress(100);
    bandBlock.Free();
    for (GlobalBlock& block : blocks)
        block.Free();
    return 1;
}
