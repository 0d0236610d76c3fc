// Descreen's road for an image in memory. The window of five padded rows is
// filled straight from the image's rows, each row is filtered with the
// vector row kernel, and the closing unsharp mask follows the filter row by
// row: a row's sharpening needs only the filtered row above it and the row
// itself, and the filter never reads a row it has written (the window holds
// copies of the rows as they were), so the sharpened row goes straight back
// into the image and the second sweep over the page is saved. Images in
// their temporary files, and calls whose buffers cannot be had, go the plain
// way.
#include <cstring>

#include "memory/work_buffer.h"
#include "ops/descreen.h"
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
    BYTE* slots[kWindowRows];
    for (int s = 0; s < kWindowRows; ++s)
        slots[s] = buffers[s];
    BYTE* filteredAbove = buffers[kWindowRows];
    BYTE* filtered = buffers[kWindowRows + 1];
    BYTE* table = buffers[kWindowRows + 2];
    int resolution = DescreenResolution(image);
    BuildDescreenWeights(table, resolution);
    UnsharpQuotients quotients(DescreenUnsharpAmount(resolution));

    // Rows 1, 1, 1, 0, 1 from the top slot down, as on the plain road.
    CopyPaddedRow(rows.Row(height > 1 ? 1 : 0), w, g, kMargin, slots[4]);
    CopyPaddedRow(rows.Row(0), w, g, kMargin, slots[3]);
    for (int s = 0; s < 3; ++s)
        std::memcpy(slots[s], slots[4], lineBytes);

    for (LONG j = 0; j < height; ++j) {
        progress(static_cast<LONG>(100LL * j / height));
        BYTE* leaving = slots[0];
        for (int s = 0; s + 1 < kWindowRows; ++s)
            slots[s] = slots[s + 1];
        slots[4] = leaving;
        if (j + 2 < height)
            CopyPaddedRow(rows.Row(j + 2), w, g, kMargin, slots[4]);

        const BYTE* window[kWindowRows];
        for (int s = 0; s < kWindowRows; ++s)
            window[s] = slots[s] + margin;
        DescreenRowFast(window, table, w, g, filtered + g);
        PadInPlace(filtered, w, g);
        // The first row is its own upper neighbour.
        UnsharpRowFast(j == 0 ? filtered + g : filteredAbove + g, filtered + g, w, g, quotients,
                       rows.Row(j));
        BYTE* t = filteredAbove;
        filteredAbove = filtered;
        filtered = t;
    }
    progress(100);
    for (GlobalBlock& block : blocks)
        block.Free();
    return 1;
}
