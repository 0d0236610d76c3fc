/*
 * Sharpens or smooths image rows byte by byte, with a baseline and an AVX2 form of each kernel
 * that give the same bytes. The kernels read neighbours beyond both ends of a row, so such rows
 * need margins, which CopyPaddedRow fills with repeated edge pixels. Sharpening needs an
 * UnsharpQuotients built from the amount beforehand, which then serves any number of rows;
 * descreening looks its weights up in the caller's table. The two Fast functions only dispatch on
 * the set they are given, and the work goes through blocks on the stack, so nothing is allocated.
 */
#include "ops/row_kernels.h"

#include <cstddef>
#include <cstring>

namespace {

// Samples per block: the intermediate arrays stay in the first-level cache.
constexpr ptrdiff_t kBlock = 512;
constexpr int kAmountDivisor = 400;
// A step of 256 already drives any byte to 0 or 255, so clamping there changes no result and keeps
// byte plus step within 16 bits.
constexpr int kQuotientLimit = 256;
constexpr uint16_t kNeighbourCount = 12;
constexpr uint16_t kWeightOne = 256;
constexpr int kWeightBits = 8;

uint16_t Distance(BYTE a, BYTE b) {
    return static_cast<uint16_t>(a > b ? a - b : b - a);
}

} // namespace

// The buffer must hold w + 2 * p * g bytes and not overlap row, and w must be at least g. With g =
// 3 and p = 2, six bytes on each side repeat the first and the last three-byte pixel.
void CopyPaddedRow(const BYTE* row, DWORD w, DWORD g, int p, BYTE* buffer) {
    DWORD margin = static_cast<DWORD>(p) * g;
    BYTE* pixels = buffer + margin;
    std::memcpy(pixels, row, w);
    for (DWORD k = 0; k < margin; ++k) {
        buffer[k] = row[k % g];
        pixels[w + k] = row[w - g + k % g];
    }
}

UnsharpQuotients::UnsharpQuotients(int amount) {
    // Past this limit even h = 1 gives a quotient of 256, so holding the amount here leaves the
    // sharpened bytes unchanged and lets UnsharpRowDividing multiply in 32 bits.
    heldAmount = amount > kAmountDivisor * kQuotientLimit    ? kAmountDivisor * kQuotientLimit
                 : amount < -kAmountDivisor * kQuotientLimit ? -kAmountDivisor * kQuotientLimit
                                                             : amount;
    for (int h = -kLargestHighPass; h <= kLargestHighPass; ++h) {
        // The product is taken in 64 bits because amount is not yet limited here. Division
        // truncates toward zero: amount 200 with h = -31 gives -15.
        long long q = static_cast<long long>(amount) * h / kAmountDivisor;
        q = q > kQuotientLimit ? kQuotientLimit : (q < -kQuotientLimit ? -kQuotientLimit : q);
        values[h + kLargestHighPass] = static_cast<int16_t>(q);
    }
}

namespace {

// The kernels' bodies, compiled once for the SSE2 baseline and once for
// AVX2, which the processor is asked for at run time.
#define LUMIVO_KERNEL_BODY inline __attribute__((always_inline))

// Reads g bytes before and after the row at middle, but up only at its own column. Writing out
// over middle would feed sharpened bytes to the next block as left neighbours.
LUMIVO_KERNEL_BODY void UnsharpRowBody(const BYTE* up, const BYTE* middle, DWORD w, DWORD g,
                                       const UnsharpQuotients& quotients, BYTE* out) {
    const ptrdiff_t d = static_cast<ptrdiff_t>(g);
    const int16_t* quotient = quotients.At();
    int16_t high[kBlock];
    int16_t step[kBlock];
    // A block may end inside a pixel (512 is no multiple of 3); neighbours are reached through the
    // full row's pointers, so the split does not show.
    for (ptrdiff_t k0 = 0; k0 < static_cast<ptrdiff_t>(w); k0 += kBlock) {
        ptrdiff_t n =
            static_cast<ptrdiff_t>(w) - k0 < kBlock ? static_cast<ptrdiff_t>(w) - k0 : kBlock;
        const BYTE* u = up + k0;
        const BYTE* m = middle + k0;
        BYTE* o = out + k0;
        for (ptrdiff_t k = 0; k < n; ++k)
            high[k] = static_cast<int16_t>(4 * m[k] - 2 * m[k + d] - m[k - d] - u[k]);
        // The index runs from -1020 to 1020, so the table must span that range and the pointer
        // must stand at the entry for zero.
        for (ptrdiff_t k = 0; k < n; ++k)
            step[k] = quotient[high[k]];
        for (ptrdiff_t k = 0; k < n; ++k) {
            int16_t v = static_cast<int16_t>(m[k] + step[k]);
            o[k] = static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
}

// The same row with the quotient worked out in 32-bit lanes instead of
// looked up, for instruction sets that multiply and divide 32-bit lanes.
LUMIVO_KERNEL_BODY void UnsharpRowDividing(const BYTE* up, const BYTE* middle, DWORD w, DWORD g,
                                           const UnsharpQuotients& quotients, BYTE* out) {
    const ptrdiff_t d = static_cast<ptrdiff_t>(g);
    const int32_t amount = quotients.heldAmount;
    BYTE sharpened[kBlock];
    for (ptrdiff_t k0 = 0; k0 < static_cast<ptrdiff_t>(w); k0 += kBlock) {
        ptrdiff_t n =
            static_cast<ptrdiff_t>(w) - k0 < kBlock ? static_cast<ptrdiff_t>(w) - k0 : kBlock;
        const BYTE* u = up + k0;
        const BYTE* m = middle + k0;
        for (ptrdiff_t k = 0; k < n; ++k) {
            int32_t h = 4 * m[k] - 2 * m[k + d] - m[k - d] - u[k];
            // At most 102400 * 1020 = 104448000, which fits 32 bits. The division truncates like
            // the table's, so both forms agree.
            int32_t v = m[k] + amount * h / kAmountDivisor;
            sharpened[k] = static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
        std::memcpy(out + k0, sharpened, static_cast<size_t>(n));
    }
}

// The middle row needs 2 * g readable bytes on each side, the rows next to it g, and the outermost
// two none.
LUMIVO_KERNEL_BODY void DescreenRowBody(const BYTE* const rows[5], const BYTE* table, DWORD w,
                                        DWORD g, BYTE* out) {
    const ptrdiff_t d = static_cast<ptrdiff_t>(g);
    uint16_t gradient[kBlock];
    uint16_t weight[kBlock];
    // Written here first: the filter's twelve reads and a write through
    // pointers that might overlap would keep the loop scalar.
    BYTE mixedBytes[kBlock];
    for (ptrdiff_t k0 = 0; k0 < static_cast<ptrdiff_t>(w); k0 += kBlock) {
        ptrdiff_t n =
            static_cast<ptrdiff_t>(w) - k0 < kBlock ? static_cast<ptrdiff_t>(w) - k0 : kBlock;
        const BYTE* above2 = rows[0] + k0;
        const BYTE* above = rows[1] + k0;
        const BYTE* row = rows[2] + k0;
        const BYTE* below = rows[3] + k0;
        const BYTE* below2 = rows[4] + k0;
        BYTE* o = out + k0;
        for (ptrdiff_t k = 0; k < n; ++k)
            gradient[k] = static_cast<uint16_t>(Distance(above[k], below[k]) +
                                                Distance(row[k - d], row[k + d]));
        // Two byte distances add up to at most 510, so the table needs 511 entries.
        for (ptrdiff_t k = 0; k < n; ++k)
            weight[k] = table[gradient[k]];
        for (ptrdiff_t k = 0; k < n; ++k) {
            uint16_t sum = static_cast<uint16_t>(
                above2[k] + above[k - d] + above[k] + above[k + d] + row[k - 2 * d] + row[k - d] +
                row[k + d] + row[k + 2 * d] + below[k - d] + below[k] + below[k + d] + below2[k]);
            uint16_t wt = weight[k];
            // sum x wt / 12 in 16 bits: sum = 12 a + b gives a x wt + b x wt / 12.
            uint16_t a = static_cast<uint16_t>(sum / kNeighbourCount);
            // For sum = 1000 and wt = 200, a = 83 and b = 4, giving 16600 + 66 = 16666, the same
            // as 200000 / 12 truncated. The direct product could reach 780300, far beyond 16 bits.
            uint16_t b = static_cast<uint16_t>(sum - kNeighbourCount * a);
            uint16_t blend =
                static_cast<uint16_t>(a * wt + static_cast<uint16_t>(b * wt) / kNeighbourCount);
            // The two shares total at most 255 * 256 = 65280, so this cannot wrap. Weight 0
            // returns the pixel unchanged.
            uint16_t mixed = static_cast<uint16_t>(blend + row[k] * (kWeightOne - wt));
            mixedBytes[k] = static_cast<BYTE>(mixed >> kWeightBits);
        }
        std::memcpy(o, mixedBytes, static_cast<size_t>(n));
    }
}

void UnsharpRowBaseline(const BYTE* up, const BYTE* middle, DWORD w, DWORD g,
                        const UnsharpQuotients& quotients, BYTE* out) {
    UnsharpRowBody(up, middle, w, g, quotients, out);
}

void DescreenRowBaseline(const BYTE* const rows[5], const BYTE* table, DWORD w, DWORD g,
                         BYTE* out) {
    DescreenRowBody(rows, table, w, g, out);
}

#if defined(__x86_64__) || defined(__i386__)
#define LUMIVO_HAVE_AVX2_KERNELS 1

// The body must be inlined here to be compiled with AVX2; a called copy would keep the baseline
// instructions.
__attribute__((target("avx2"))) void UnsharpRowAvx2(const BYTE* up, const BYTE* middle, DWORD w,
                                                    DWORD g, const UnsharpQuotients& quotients,
                                                    BYTE* out) {
    UnsharpRowDividing(up, middle, w, g, quotients, out);
}

__attribute__((target("avx2"))) void DescreenRowAvx2(const BYTE* const rows[5], const BYTE* table,
                                                     DWORD w, DWORD g, BYTE* out) {
    DescreenRowBody(rows, table, w, g, out);
}

bool ProcessorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#else
bool ProcessorHasAvx2() {
    return false;
}
#endif

} // namespace

// The processor is asked on the first call only; initialising a local static is thread-safe, so
// bands may call this at once.
RowKernelSet ChosenRowKernels() {
    static const bool avx2 = ProcessorHasAvx2();
    return avx2 ? RowKernelSet::avx2 : RowKernelSet::baseline;
}

bool RowKernelsAvailable(RowKernelSet set) {
    return set == RowKernelSet::baseline || (set == RowKernelSet::avx2 && ProcessorHasAvx2());
}

// The set is not checked against the processor: passing avx2 where RowKernelsAvailable says false
// would execute unsupported instructions. Builds without the AVX2 kernels use the baseline for
// either value.
void UnsharpRowFast(const BYTE* up, const BYTE* middle, DWORD w, DWORD g,
                    const UnsharpQuotients& quotients, BYTE* out, RowKernelSet set) {
#if defined(LUMIVO_HAVE_AVX2_KERNELS)
    if (set == RowKernelSet::avx2) {
        UnsharpRowAvx2(up, middle, w, g, quotients, out);
        return;
    }
#endif
    UnsharpRowBaseline(up, middle, w, g, quotients, out);
}

void DescreenRowFast(const BYTE* const rows[5], const BYTE* table, DWORD w, DWORD g, BYTE* out,
                     RowKernelSet set) {
#if defined(LUMIVO_HAVE_AVX2_KERNELS)
    if (set == RowKernelSet::avx2) {
        DescreenRowAvx2(rows, table, w, g, out);
        return;
    }
#endif
    DescreenRowBaseline(rows, table, w, g, out);
}
