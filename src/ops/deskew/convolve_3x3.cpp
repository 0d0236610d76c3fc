// Convolution of the page mask. A 3 x 3 kernel with a divisor of 1 and small
// coefficients takes a road of its own: every sum then fits 16 bits, which
// the compiler turns into wide vector code, and no division is needed; and
// only the three rows of copies each band works from are taken, not a copy
// of the whole mask. Every other kernel goes the plain way, over a copy of
// the whole mask.
#include "ops/deskew/page_mask.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "memory/work_buffer.h"
#include "ops/deskew/page_mask_rows.h"
#include "ops/row_bands.h"
#include "ops/row_kernels.h"

namespace {

constexpr LONG kFastSize = 3;
constexpr LONG kFastDivisor = 1;
// With coefficients of at most this size a sum of nine bytes fits 16 bits.
constexpr LONG kLargestFastCoefficient = 14;

BYTE ClampedByte(int16_t v) {
    return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

int16_t Sum3x3(const BYTE* up, const BYTE* at, const BYTE* down, const int16_t* k, size_t c) {
    return static_cast<int16_t>(k[0] * up[c - 1] + k[1] * up[c] + k[2] * up[c + 1] +
                                k[3] * at[c - 1] + k[4] * at[c] + k[5] * at[c + 1] +
                                k[6] * down[c - 1] + k[7] * down[c] + k[8] * down[c + 1]);
}

} // namespace

bool FitsSixteenBitSums(const LONG* coefficients) {
    for (int i = 0; i < kFastSize * kFastSize; ++i)
        if (coefficients[i] > kLargestFastCoefficient || coefficients[i] < -kLargestFastCoefficient)
            return false;
    return true;
}

void ConvolveRow(const BYTE* up, const BYTE* at, const BYTE* down, const int16_t* k, size_t w,
                 BYTE* __restrict out) {
    const int16_t kernel[9] = {k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8]};
    for (size_t c = 1; c + 1 < w; ++c)
        out[c] = ClampedByte(Sum3x3(up, at, down, kernel, c));
}

namespace {

// The row bodies, compiled once for the SSE2 baseline and once for AVX2,
// which the processor is asked for at run time.
#define LUMIVO_KERNEL_BODY inline __attribute__((always_inline))

// Columns 1 ... w - 2 through the threshold, for a bound within 1 ... 255:
// a clamped value is below the bound exactly when the sum is.
LUMIVO_KERNEL_BODY void GeneralThresholdBody(const BYTE* up, const BYTE* at, const BYTE* down,
                                             const int16_t* k, size_t w, int16_t bound,
                                             BYTE* __restrict out) {
    const int16_t kernel[9] = {k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8]};
    for (size_t c = 1; c + 1 < w; ++c)
        out[c] = Sum3x3(up, at, down, kernel, c) < bound ? 0 : 255;
}

// The same for a kernel that weighs only the centre and, alike, the four
// diagonal neighbours, as the edge kernel does.
LUMIVO_KERNEL_BODY void DiagonalThresholdBody(const BYTE* up, const BYTE* at, const BYTE* down,
                                              int16_t centre, int16_t diagonal, size_t w,
                                              int16_t bound, BYTE* __restrict out) {
    for (size_t c = 1; c + 1 < w; ++c) {
        int16_t sum = static_cast<int16_t>(
            centre * at[c] + diagonal * (up[c - 1] + up[c + 1] + down[c - 1] + down[c + 1]));
        out[c] = sum < bound ? 0 : 255;
    }
}

void GeneralThresholdBaseline(const BYTE* up, const BYTE* at, const BYTE* down, const int16_t* k,
                              size_t w, int16_t bound, BYTE* out) {
    GeneralThresholdBody(up, at, down, k, w, bound, out);
}

void DiagonalThresholdBaseline(const BYTE* up, const BYTE* at, const BYTE* down, int16_t centre,
                               int16_t diagonal, size_t w, int16_t bound, BYTE* out) {
    DiagonalThresholdBody(up, at, down, centre, diagonal, w, bound, out);
}

#if defined(__x86_64__) || defined(__i386__)
#define LUMIVO_HAVE_AVX2_KERNELS 1

__attribute__((target("avx2"))) void GeneralThresholdAvx2(const BYTE* up, const BYTE* at,
                                                          const BYTE* down, const int16_t* k,
                                                          size_t w, int16_t bound, BYTE* out) {
    GeneralThresholdBody(up, at, down, k, w, bound, out);
}

__attribute__((target("avx2"))) void DiagonalThresholdAvx2(const BYTE* up, const BYTE* at,
                                                           const BYTE* down, int16_t centre,
                                                           int16_t diagonal, size_t w,
                                                           int16_t bound, BYTE* out) {
    DiagonalThresholdBody(up, at, down, centre, diagonal, w, bound, out);
}
#endif

bool Diagonal(const int16_t* k) {
    return k[1] == 0 && k[3] == 0 && k[5] == 0 && k[7] == 0 && k[2] == k[0] && k[6] == k[0] &&
           k[8] == k[0];
}

} // namespace

void ConvolveThresholdRow(const BYTE* up, const BYTE* at, const BYTE* down, const int16_t* k,
                          size_t w, int level, BYTE* out, RowKernelSet set) {
    // Held in a local: a byte store may alias anything, which would make the
    // compiler load a bound kept in memory again after every store.
    const int bound = level;
    out[0] = at[0] < bound ? 0 : 255;
    out[w - 1] = at[w - 1] < bound ? 0 : 255;
    if (bound <= 0 || bound > 255) {
        // Every clamped value passes, or none does.
        std::memset(out + 1, bound <= 0 ? 255 : 0, w - 2);
        return;
    }
    int16_t b = static_cast<int16_t>(bound);
    bool avx2 = HasAvx2(set);
    if (Diagonal(k)) {
#if defined(LUMIVO_HAVE_AVX2_KERNELS)
        if (avx2) {
            DiagonalThresholdAvx2(up, at, down, k[4], k[0], w, b, out);
            return;
        }
#endif
        DiagonalThresholdBaseline(up, at, down, k[4], k[0], w, b, out);
        return;
    }
#if defined(LUMIVO_HAVE_AVX2_KERNELS)
    if (avx2) {
        GeneralThresholdAvx2(up, at, down, k, w, b, out);
        return;
    }
#endif
    (void)avx2;
    GeneralThresholdBaseline(up, at, down, k, w, b, out);
}

void ThresholdRow(const BYTE* row, size_t w, int level, BYTE* out) {
    const int bound = level;
    for (size_t c = 0; c < w; ++c)
        out[c] = row[c] < bound ? 0 : 255;
}

int Convolve(BYTE* mask, LONG width, LONG height, LONG size, LONG divisor,
             const LONG* coefficients) {
    if (size != kFastSize || divisor != kFastDivisor || !FitsSixteenBitSums(coefficients))
        return ConvolvePlain(mask, width, height, size, divisor, coefficients);
    if (width < 3 || height < 3)
        return 1;
    // Rows 1 ... height - 2 in bands, each with three rows of copies: the
    // original rows above and at its current row, and the original row below
    // its last one, saved before any band writes it, since that row is the
    // next band's first. A band's own rows below its current one are still
    // untouched in the mask.
    size_t w = static_cast<size_t>(width);
    LONG rows = height - 2;
    LONG bands = std::max<LONG>(1, std::min<LONG>(RowBandCount(rows), height / 3));
    unsigned long long bytes = 3ull * w * static_cast<unsigned long long>(bands);
    GlobalBlock copyBlock;
    BYTE* copy = AllocMaskBuffer(copyBlock, bytes);
    if (copy == nullptr)
        return 0;
    int16_t k[kFastSize * kFastSize];
    for (int i = 0; i < kFastSize * kFastSize; ++i)
        k[i] = static_cast<int16_t>(coefficients[i]);
    for (LONG band = 0; band < bands; ++band) {
        BYTE* slots = copy + 3 * w * static_cast<size_t>(band);
        std::memcpy(slots, mask + static_cast<size_t>(RowBandStart(rows, bands, band)) * w, w);
        std::memcpy(slots + 2 * w,
                    mask + static_cast<size_t>(RowBandStart(rows, bands, band + 1) + 1) * w, w);
    }
    ForEachRowBand(
        rows, bands,
        [&](LONG first, LONG end, RowBandTally& tally) {
            BYTE* above = copy + 3 * w * static_cast<size_t>(tally.Band());
            BYTE* current = above + w;
            const BYTE* below = above + 2 * w;
            for (LONG r = first + 1; r <= end; ++r) {
                BYTE* row = mask + static_cast<size_t>(r) * w;
                std::memcpy(current, row, w);
                ConvolveRow(above, current, r < end ? row + w : below, k, w, row);
                BYTE* t = above;
                above = current;
                current = t;
            }
        },
        nullptr);
    return 1;
}
