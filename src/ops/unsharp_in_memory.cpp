// The unsharp mask's road for an image in memory. Each row is sharpened in
// place: a copy of the row (with its one-pixel margin) and of the row above
// it, as they were before sharpening, are all it keeps. Images in their
// temporary files go the plain way.
#include <cstring>

#include "memory/work_buffer.h"
#include "ops/row_kernels.h"
#include "ops/unsharp_mask.h"

int UnsharpMask(DibImage*& image, int amount, ProgressFunction progress, int report) {
    DWORD g = image->BytesPerPixel();
    DWORD w = image->RowByteCount();
    LONG height = image->Height();
    if (!image->RowsInMemory() || g == 0 || w == 0)
        return UnsharpMaskPlain(image, amount, progress, report);
    // The plain way's four line buffers, so that a call short of memory fares
    // the same on both; two of them serve here.
    DWORD lineBytes = w + 2u * g + 1u;
    GlobalBlock blocks[4];
    BYTE* lines[4] = {};
    bool allocated = true;
    for (int b = 0; b < 4 && allocated; ++b) {
        lines[b] = AllocWorkBuffer(blocks[b], GMEM_MOVEABLE, lineBytes);
        allocated = lines[b] != nullptr;
    }
    if (!allocated) {
        for (GlobalBlock& block : blocks)
            block.Free();
        if (report != 0)
            progress(100);
        return 0;
    }
    // The allocations may have moved the image to its file to make room.
    MemoryRows rows = image->RowsInMemory();
    if (!rows) {
        for (GlobalBlock& block : blocks)
            block.Free();
        return UnsharpMaskPlain(image, amount, progress, report);
    }
    BYTE* above = lines[0];
    BYTE* current = lines[1];
    // Any amount: the quotients are held where every sample clamps alike.
    UnsharpQuotients quotients(amount);

    // The first row is its own upper neighbour.
    CopyPaddedRow(rows.Row(0), w, g, 1, above);
    for (LONG j = 0; j < height; ++j) {
        if (report != 0)
            progress(static_cast<LONG>(100LL * j / height));
        BYTE* row = rows.Row(j);
        CopyPaddedRow(row, w, g, 1, current);
        UnsharpRowFast(j == 0 ? current + g : above + g, current + g, w, g, quotients, row);
        BYTE* t = above;
        above = current;
        current = t;
    }
    for (GlobalBlock& block : blocks)
        block.Free();
    if (report != 0)
        progress(100);
    return 1;
}
