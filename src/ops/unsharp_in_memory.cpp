// The unsharp mask's road for an image in memory. Each row is sharpened in
// place: a copy of the row (with its one-pixel margin) and of the row above
// it, as they were before sharpening, are all it keeps. Images in their
// temporary files, and calls whose copies cannot be had, go the plain way.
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
    DWORD lineBytes = w + 2u * g;
    GlobalBlock blocks[2];
    BYTE* above = AllocOptionalBuffer(blocks[0], GMEM_MOVEABLE, lineBytes);
    BYTE* current =
        above != nullptr ? AllocOptionalBuffer(blocks[1], GMEM_MOVEABLE, lineBytes) : nullptr;
    MemoryRows rows = image->RowsInMemory();
    if (current == nullptr || !rows) {
        for (GlobalBlock& block : blocks)
            block.Free();
        return UnsharpMaskPlain(image, amount, progress, report);
    }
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
