// Unsharp mask: every sample gets amount / 400 of a high-pass value added,
// h = 4 s - 2 r - l - u (up -1, left -1, centre +4, right -2; the row below
// does not enter). Each byte is a sample of its own; its neighbours are the
// same channel in the neighbouring pixels. The edge pixels are their own
// outer neighbours and the top row its own upper neighbour.
//
// Each row is sharpened in place over a row window, wherever the rows are: a
// copy of the row (with a margin of one pixel that repeats its first and last
// pixel) and of the row above it, as they were before sharpening, are all it
// keeps. So bands of rows of an image in memory can be sharpened at once,
// each band starting from a copy of the row above it.
#include "ops/unsharp_mask.h"

#include "image/row_window.h"
#include "memory/work_buffer.h"
#include "ops/row_bands.h"
#include "ops/row_kernels.h"

void LoadPaddedRow(DibImage*& image, LONG row, BYTE* buffer, int p) {
    DWORD g = image->BytesPerPixel();
    DWORD w = image->RowByteCount();
    DWORD margin = static_cast<DWORD>(p) * g;
    BYTE* pixels = buffer + margin;
    image->ReadRow(row, pixels);
    const BYTE* first = pixels;
    const BYTE* last = pixels + w - g;
    for (DWORD k = 0; k < margin; ++k) {
        buffer[k] = first[k % g];
        pixels[w + k] = last[k % g];
    }
}

int UnsharpMask(DibImage*& image, int amount, ProgressFunction progress, int report) {
    DWORD g = image->BytesPerPixel();
    DWORD w = image->RowByteCount();
    LONG height = image->Height();
    if (g == 0)
        return 0;
    // The rows above and at the current one as they were, and the window's
    // row for an image in its file.
    DWORD lineBytes = w + 2u * g + 1u;
    GlobalBlock blocks[3];
    BYTE* lines[3] = {};
    bool allocated = true;
    for (int b = 0; b < 3 && allocated; ++b) {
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
    // Bands past the first need two lines of their own, and the rows in
    // memory: without them, one band.
    LONG bands = image->RowsInMemory() ? RowBandCount(height) : 1;
    GlobalBlock bandBlock;
    BYTE* bandLines = nullptr;
    unsigned long long bandBytes = 2ull * lineBytes * static_cast<unsigned long long>(bands - 1);
    if (bands > 1 && bandBytes <= 0xFFFFFFFFull)
        bandLines = AllocOptionalBuffer(bandBlock, GMEM_MOVEABLE, static_cast<DWORD>(bandBytes));
    // After the last allocation, which may have moved the image to its file.
    RowWindow window(*image, lines[2]);
    if (bandLines == nullptr || !window.InMemory())
        bands = 1;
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
    for (LONG band = 1; band < bands; ++band)
        CopyPaddedRow(window.Row(RowBandStart(height, bands, band) - 1), w, g, 1,
                      bandLine(band, 0));
    auto step = [&](LONG j) { progress(static_cast<LONG>(100LL * j / height)); };
    if (w != 0) // a row of no pixels has nothing to sharpen
        ForEachRowBand(
            height, bands,
            [&](LONG first, LONG end, RowBandTally& tally) {
                BYTE* above = bandLine(tally.Band(), 0);
                BYTE* current = bandLine(tally.Band(), 1);
                for (LONG j = first; j < end; ++j) {
                    BYTE* row = window.Row(j);
                    CopyPaddedRow(row, w, g, 1, current);
                    UnsharpRowFast(j == 0 ? current + g : above + g, current + g, w, g, quotients,
                                   row);
                    window.WriteBack(j);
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
