// Descreen's road for an image in memory. The window of five padded rows is
// filled straight from the image's rows, each row is filtered with the
// vector row kernel, and the closing unsharp mask follows the filter row by
// row: a row's sharpening needs only the filtered row above it and the row
// itself, and the filter never reads a row it has written (the window holds
// copies of the rows as they were), so the sharpened row goes straight back
// into the image and the second sweep over the page is saved. For the same
// reason bands of rows can be descreened at once, each from copies of the
// rows around it. Images in their temporary files, and calls whose buffers
// cannot be had, go the plain way.
#include <algorithm>
#include <cstring>

#include "memory/work_buffer.h"
#include "ops/descreen.h"
#include "ops/row_bands.h"
#include "ops/row_kernels.h"
#include "ops/unsharp_mask.h"

namespace {

constexpr int kWindowRows = kDescreenWindowRows;
constexpr int kMargin = kDescreenMargin;
// The filtered rows carry the unsharp mask's margin of one pixel.
constexpr int kUnsharpMargin = 1;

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

int Descreen(DibImage*& image, ProgressFunction progress) {
    DWORD g = image->BytesPerPixel();
    DWORD w = image->RowByteCount();
    LONG height = image->Height();
    if (!image->RowsInMemory() || g == 0 || w == 0)
        return DescreenPlain(image, progress);
    DWORD margin = kMargin * g;
    DWORD lineBytes = w + 2u * margin;
    DWORD filteredBytes = w + 2u * kUnsharpMargin * g;

    // Five window rows, two filtered rows, the weight table.
    GlobalBlock blocks[kWindowRows + 3];
    BYTE* buffers[kWindowRows + 3] = {};
    bool allocated = true;
    for (int b = 0; b < kWindowRows + 3 && allocated; ++b) {
        DWORD bytes = b < kWindowRows       ? lineBytes
                      : b < kWindowRows + 2 ? filteredBytes
                                            : static_cast<DWORD>(kDescreenTableEntries);
        buffers[b] = AllocOptionalBuffer(blocks[b], GMEM_MOVEABLE, bytes);
        allocated = buffers[b] != nullptr;
    }
    MemoryRows rows = image->RowsInMemory();
    if (!allocated || !rows) {
        for (GlobalBlock& block : blocks)
            block.Free();
        return DescreenPlain(image, progress);
    }
    int resolution = DescreenResolution(image);
    BYTE* table = buffers[kWindowRows + 2];
    BuildDescreenWeights(table, resolution);
    UnsharpQuotients quotients(DescreenUnsharpAmount(resolution));

    // Bands of at least kMinBandRows rows, each with a window, two filtered
    // rows and copies of the two rows below it (the next band's first two,
    // which that band writes). A band past the first starts with the window
    // the rows above it leave, rows f - 3 ... f + 1, copied before any band
    // writes, and filters row f - 1 again for its first row's sharpening.
    // The bands' lines are optional: without them, one band.
    LONG bands = std::max<LONG>(1, std::min<LONG>(RowBandCount(height), height / kMinBandRows));
    GlobalBlock bandBlock;
    BYTE* bandBytes = nullptr;
    unsigned long long extra =
        static_cast<unsigned long long>(kBandLines * (bands - 1) + kBelowRows) * lineBytes;
    if (bands > 1 && extra <= 0xFFFFFFFFull)
        bandBytes = AllocOptionalBuffer(bandBlock, GMEM_MOVEABLE, static_cast<DWORD>(extra));
    if (bandBytes == nullptr)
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
            // Rows 1, 1, 1, 0, 1 from the top slot down, as on the plain road.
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
                               quotients, rows.Row(j));
                BYTE* t = l.filteredAbove;
                l.filteredAbove = l.filtered;
                l.filtered = t;
                tally.RowsDone(1);
            }
        },
        [&](LONG j) { progress(static_cast<LONG>(100LL * j / height)); });
    progress(100);
    bandBlock.Free();
    for (GlobalBlock& block : blocks)
        block.Free();
    return 1;
}
