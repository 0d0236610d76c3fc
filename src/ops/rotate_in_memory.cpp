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

template <int kBytes>
void RotateRow(const MemoryRows& source, LONG width, LONG height, LONG fx, LONG fy, LONG cosQ,
               LONG sinQ, LONG newWidth, BYTE* out) {
    const uintptr_t top = reinterpret_cast<uintptr_t>(source.top);
    const LONG aheadX = cosQ * kPrefetchAhead;
    const LONG aheadY = sinQ * kPrefetchAhead;
    for (LONG j = 0; j < newWidth; ++j, fx += cosQ, fy += sinQ, out += kBytes) {
        // Only a hint: an address outside the image is never read.
        __builtin_prefetch(reinterpret_cast<const void*>(
            top +
            static_cast<uintptr_t>(static_cast<ptrdiff_t>((fy + aheadY) >> kFractionBits) *
                                   source.step) +
            static_cast<uintptr_t>(static_cast<ptrdiff_t>((fx + aheadX) >> kFractionBits) *
                                   kBytes)));
        LONG xi = fx >> kFractionBits;
        LONG yi = fy >> kFractionBits;
        LONG xf = fx & kFractionMask;
        LONG yf = fy & kFractionMask;
        LONG yr = yf > kFixedHalf ? yi + 1 : yi;
        if (xi < 0 || xi > width - 2 || yi < 0 || yr > height - 1)
            continue;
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
    GlobalBlock rowBlock;
    BYTE* buffer = nullptr;
    if (!target->RowsInMemory()) {
        buffer = AllocWorkBuffer(rowBlock, GMEM_MOVEABLE, targetRowBytes);
        if (buffer == nullptr)
            return 0;
    }
    // Taken after the allocation, which may have moved other buffers out.
    MemoryRows from = source->RowsInMemory();
    MemoryRows to = target->RowsInMemory();
    if (!from)
        return RotatePassPlain(source, target, angle, progress, bits);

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
