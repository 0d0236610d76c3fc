// The unsharp mask's road for an image in memory. Each row is sharpened in
// place: a copy of the row (with its one-pixel margin) and of the row above
// it, as they were before sharpening, are all it keeps, so bands of rows can
// be sharpened at once. Images in their temporary files go the plain way.
#include <cstring>

#include "memory/work_buffer.h"
#include "ops/row_bands.h"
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
    // Bands past the first need two lines of their own: without them, one band.
    LONG bands = RowBandCount(height);
    GlobalBlock bandBlock;
    BYTE* bandLines = nullptr;
    unsigned long long bandBytes = 2ull * lineBytes * static_cast<unsigned long long>(bands - 1);
    if (bands > 1 && bandBytes <= 0xFFFFFFFFull)
        bandLines = AllocOptionalBuffer(bandBlock, GMEM_MOVEABLE, static_cast<DWORD>(bandBytes));
    if (bandLines == nullptr)
        bands = 1;
    // The allocations may have moved the image to its file to make room.
    MemoryRows rows = image->RowsInMemory();
    if (!rows) {
        bandBlock.Free();
        for (GlobalBlock& block : blocks)
            block.Free();
        return UnsharpMaskPlain(image, amount, progress, report);
    }
    // Any amount: the quotients are held where every sample clamps alike.
    UnsharpQuotients quotients(amount);

    // A band's two lines: the row above its current one and the current one,
    // as they were before sharpening. Each band's first upper row is the last
    // row of the band above, copied before any band writes it; the first row
    // is its own upper neighbour.
    auto bandLine = [&](LONG band, int which) {
        if (band == 0)
            return lines[which];
        return bandLines + (2u * static_cast<size_t>(band - 1) + static_cast<size_t>(which)) *
                               static_cast<size_t>(lineBytes);
    };
    CopyPaddedRow(rows.Row(0), w, g, 1, lines[0]);
    for (LONG band = 1; band < bands; ++band)
        CopyPaddedRow(rows.Row(RowBandStart(height, bands, band) - 1), w, g, 1, bandLine(band, 0));
    auto step = [&](LONG j) { progress(static_cast<LONG>(100LL * j / height)); };
    ForEachRowBand(
        height, bands,
        [&](LONG first, LONG end, RowBandTally& tally) {
            BYTE* above = bandLine(tally.Band(), 0);
            BYTE* current = bandLine(tally.Band(), 1);
            for (LONG j = first; j < end; ++j) {
                BYTE* row = rows.Row(j);
                CopyPaddedRow(row, w, g, 1, current);
                UnsharpRowFast(j == 0 ? current + g : above + g, current + g, w, g, quotients, row);
                BYTE* t = above;
                above = current;
                current = t;
                tally.RowsDone(1);
            }
        },
        report != 0 ? RowBandStep(step) : RowBandStep());
    bandBlock.Free();
    for (GlobalBlock& block : blocks)
        block.Free();
    if (report != 0)
        progress(100);
    return 1;
}
