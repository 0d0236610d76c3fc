// The rotation pass for a source whose rows lie in memory: each destination
// pixel reads its two source pixels where they are, without a row cache, and
// the pixel size is fixed at compile time for 1 and 3 bytes. A destination in
// memory is written in place. The arithmetic is that of the cached pass.
//
// The rows are looked up once: nothing in the loop allocates, and the
// progress function goes to the host, which cannot call back into the
// library during a call, so neither image moves to its temporary file.
#include <cstdint>
#include <cstring>

#include "memory/work_buffer.h"
#include "ops/rotate_fixed_point.h"
#include "ops/rotate_image.h"

namespace {

// How many destination pixels ahead the source is fetched into the cache.
// Along a destination row the source row changes every few dozen pixels at
// small angles, so nearly every cache line of the source is new and its
// address hard for the processor to foresee; fetching ahead keeps several of
// those loads in flight instead of waiting for each in turn.
constexpr LONG kPrefetchAhead = 64;

// Whether destination column j of a row that starts at (fx, fy) samples
// inside the source: 0 <= xi <= width - 2, yi >= 0 and the rounded row
// yr <= height - 1, that is fy <= (height - 1) x 4096 + 2048. Each bound is
// linear in j, so the columns that pass form one run.
bool Inside(long long fx, long long fy, LONG width, LONG height) {
    return fx >= 0 && fx < static_cast<long long>(width - 1) * kFixedOne && fy >= 0 &&
           fy <= static_cast<long long>(height - 1) * kFixedOne + kFixedHalf;
}

template <int kBytes>
void RotateRow(const MemoryRows& source, LONG width, LONG height, LONG fx, LONG fy, LONG cosQ,
               LONG sinQ, LONG newWidth, BYTE* out) {
    // The run of columns that sample inside the source; the rest stay white.
    LONG first = 0;
    while (first < newWidth && !Inside(fx + static_cast<long long>(first) * cosQ,
                                       fy + static_cast<long long>(first) * sinQ, width, height))
        ++first;
    if (first == newWidth)
        return;
    LONG last = newWidth - 1;
    while (!Inside(fx + static_cast<long long>(last) * cosQ,
                   fy + static_cast<long long>(last) * sinQ, width, height))
        --last;
    fx += first * cosQ;
    fy += first * sinQ;
    out += static_cast<ptrdiff_t>(first) * kBytes;

    const uintptr_t top = reinterpret_cast<uintptr_t>(source.top);
    const long long aheadX = static_cast<long long>(cosQ) * kPrefetchAhead;
    const long long aheadY = static_cast<long long>(sinQ) * kPrefetchAhead;
    for (LONG j = first; j <= last; ++j, fx += cosQ, fy += sinQ, out += kBytes) {
        // Only a hint: an address outside the image is never read.
        long long aheadRow = (static_cast<long long>(fy) + aheadY) >> kFractionBits;
        long long aheadColumn = (static_cast<long long>(fx) + aheadX) >> kFractionBits;
        __builtin_prefetch(reinterpret_cast<const void*>(
            top + static_cast<uintptr_t>(static_cast<ptrdiff_t>(aheadRow) * source.step +
                                         static_cast<ptrdiff_t>(aheadColumn) * kBytes)));
        LONG xi = fx >> kFractionBits;
        LONG yi = fy >> kFractionBits;
        LONG xf = fx & kFractionMask;
        const BYTE* p0 = source.Row(yi) + static_cast<ptrdiff_t>(xi) * kBytes;
        const BYTE* p1 = p0 + kBytes;
        LONG w0 = kFixedOne - xf;
        for (int b = 0; b < kBytes; ++b)
            out[b] = static_cast<BYTE>((p0[b] * w0 + p1[b] * xf) >> kFractionBits);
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
    for (LONG i = 0; i < newHeight; ++i) {
        progress(static_cast<LONG>(100ull * static_cast<unsigned long long>(i) /
                                   static_cast<unsigned long long>(newHeight)));
        BYTE* out = to ? to.Row(i) : buffer;
        std::memset(out, kWhite, targetRowBytes);
        if (bits == 24)
            RotateRow<3>(from, width, height, steps.RowStartX(i), steps.RowStartY(i), steps.cosQ,
                         steps.sinQ, newWidth, out);
        else
            RotateRow<1>(from, width, height, steps.RowStartX(i), steps.RowStartY(i), steps.cosQ,
                         steps.sinQ, newWidth, out);
        if (!to)
            target->WriteRow(i, out);
    }
    progress(100);
    return 1;
}
