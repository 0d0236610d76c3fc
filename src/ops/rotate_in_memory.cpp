// The rotation pass for a source whose rows lie in memory: each destination
// pixel reads its two source pixels where they are, without a row cache
// (rotate_row_kernels.h), and only the columns outside the run that samples
// inside the source are painted white. A destination in memory is written in
// place. The arithmetic is that of the cached pass.
//
// The rows are looked up once: nothing in the loop allocates, and the
// progress function goes to the host, which cannot call back into the
// library during a call, so neither image moves to its temporary file. With
// both images in memory the destination rows go to row bands.
#include <cstdint>
#include <cstring>

#include "memory/work_buffer.h"
#include "ops/rotate_fixed_point.h"
#include "ops/rotate_image.h"
#include "ops/rotate_row_kernels.h"
#include "ops/row_bands.h"

namespace {

// Destination rows are turned in tiles of this many rows and columns: a
// tile reads a small patch of the source (its columns times the tangent of
// the angle, plus its rows), which stays in the cache for the tile's rows
// instead of a whole strip of source rows for every destination row.
constexpr LONG kTileRows = 32;
constexpr LONG kTileColumns = 256;

// Destination rows first ... end - 1 (at most kTileRows): white on either
// side of each row's inside run, then the runs tile by tile.
template <typename RowAt>
void RotateRows(const MemoryRows& source, LONG width, LONG height, int bytesPerPixel,
                const RotationSteps& steps, LONG newWidth, LONG first, LONG end, RowAt rowAt) {
    const size_t pixelBytes = static_cast<size_t>(bytesPerPixel);
    InsideRun runs[kTileRows];
    for (LONG i = first; i < end; ++i) {
        InsideRun& run = runs[i - first];
        run = FindInsideRun(width, height, steps.RowStartX(i), steps.RowStartY(i), steps.cosQ,
                            steps.sinQ, newWidth);
        BYTE* out = rowAt(i);
        if (run.last < run.first) {
            std::memset(out, kWhite, pixelBytes * static_cast<size_t>(newWidth));
            continue;
        }
        std::memset(out, kWhite, pixelBytes * static_cast<size_t>(run.first));
        std::memset(out + pixelBytes * static_cast<size_t>(run.last + 1), kWhite,
                    pixelBytes * static_cast<size_t>(newWidth - 1 - run.last));
    }
    for (LONG c0 = 0; c0 < newWidth; c0 += kTileColumns) {
        LONG c1 = c0 + kTileColumns - 1;
        for (LONG i = first; i < end; ++i) {
            const InsideRun& run = runs[i - first];
            LONG from = run.first > c0 ? run.first : c0;
            LONG to = run.last < c1 ? run.last : c1;
            if (from > to)
                continue;
            RotateInsideRun(source, width, bytesPerPixel, run.fx + from * steps.cosQ,
                            run.fy + from * steps.sinQ, steps.cosQ, steps.sinQ, to - from + 1,
                            rowAt(i) + pixelBytes * static_cast<size_t>(from));
        }
    }
}

} // namespace

int RotatePassInMemory(DibImage* source, DibImage* target, double angle, ProgressFunction progress,
                       int bits) {
    if (source->BitCount() != bits || target->BitCount() != bits)
        return 0;
    LONG width = source->Width();
    LONG height = source->Height();
    LONG newWidth = target->Width();
    LONG newHeight = target->Height();
    if (!FitsFixedPoint(width, height, newWidth, newHeight))
        return 0;
    DWORD targetRowBytes = target->RowByteCount();
    // The plain pass's row cache and row buffer, so that a pass short of
    // memory fares the same on both; only the row buffer serves here, for a
    // target in its file.
    GlobalBlock cacheBlock;
    GlobalBlock rowBlock;
    if (AllocWorkBuffer(cacheBlock, GMEM_MOVEABLE | GMEM_ZEROINIT, 2u * source->RowByteCount()) ==
        nullptr)
        return 0;
    BYTE* buffer = AllocWorkBuffer(rowBlock, GMEM_MOVEABLE | GMEM_ZEROINIT, targetRowBytes);
    if (buffer == nullptr)
        return 0;
    // The allocations may have moved the source to its file to make room.
    MemoryRows from = source->RowsInMemory();
    MemoryRows to = target->RowsInMemory();
    if (!from) {
        cacheBlock.Free();
        rowBlock.Free();
        return RotatePassPlain(source, target, angle, progress, bits);
    }

    RotationSteps steps(angle, width, height, newWidth, newHeight);
    const int bytesPerPixel = bits / 8;
    auto percent = [newHeight](LONG i) {
        return static_cast<LONG>(100ull * static_cast<unsigned long long>(i) /
                                 static_cast<unsigned long long>(newHeight));
    };
    if (to) {
        // Each destination row reads the source alone: bands of rows.
        ForEachRowBand(
            newHeight,
            [&](LONG first, LONG end, RowBandTally& tally) {
                for (LONG i = first; i < end; i += kTileRows) {
                    LONG tileEnd = end - i < kTileRows ? end : i + kTileRows;
                    RotateRows(from, width, height, bytesPerPixel, steps, newWidth, i, tileEnd,
                               [&to](LONG row) { return to.Row(row); });
                    tally.RowsDone(tileEnd - i);
                }
            },
            [&](LONG i) { progress(percent(i)); });
    } else {
        for (LONG i = 0; i < newHeight; ++i) {
            progress(percent(i));
            RotateRows(from, width, height, bytesPerPixel, steps, newWidth, i, i + 1,
                       [buffer](LONG) { return buffer; });
            target->WriteRow(i, buffer);
        }
    }
    progress(100);
    return 1;
}
