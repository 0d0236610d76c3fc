// Convolution of the page mask. A 3 x 3 kernel with a divisor of 1 and small
// coefficients takes a road of its own: every sum then fits 16 bits, which
// the compiler turns into wide vector code, and no division is needed. Every
// other kernel goes the plain way, over a copy of the whole mask.
#include "ops/deskew/page_mask.h"

#include <cstdint>
#include <cstring>

#include "memory/work_buffer.h"

namespace {

constexpr LONG kFastSize = 3;
constexpr LONG kFastDivisor = 1;
// With coefficients of at most this size a sum of nine bytes fits 16 bits.
constexpr LONG kLargestFastCoefficient = 14;

bool SmallCoefficients(const LONG* coefficients) {
    for (int i = 0; i < kFastSize * kFastSize; ++i)
        if (coefficients[i] > kLargestFastCoefficient || coefficients[i] < -kLargestFastCoefficient)
            return false;
    return true;
}

BYTE ClampedByte(int16_t v) {
    return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// One output row from the original rows above, at and below it.
void ConvolveRow(const BYTE* up, const BYTE* at, const BYTE* down, const int16_t* k, size_t w,
                 BYTE* out) {
    const int16_t k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3], k4 = k[4], k5 = k[5], k6 = k[6],
                  k7 = k[7], k8 = k[8];
    for (size_t c = 1; c + 1 < w; ++c) {
        int16_t sum = static_cast<int16_t>(k0 * up[c - 1] + k1 * up[c] + k2 * up[c + 1] +
                                           k3 * at[c - 1] + k4 * at[c] + k5 * at[c + 1] +
                                           k6 * down[c - 1] + k7 * down[c] + k8 * down[c + 1]);
        out[c] = ClampedByte(sum);
    }
}

} // namespace

int Convolve(BYTE* mask, LONG width, LONG height, LONG size, LONG divisor,
             const LONG* coefficients) {
    if (size != kFastSize || divisor != kFastDivisor || !SmallCoefficients(coefficients))
        return ConvolvePlain(mask, width, height, size, divisor, coefficients);
    // The block of the plain way's copy of the whole mask is taken, so that
    // a mask short of memory fares the same on both; but only its first two
    // rows are used, the original rows above and at the current one (the
    // row below is still untouched in the mask), so that the rest of a
    // freshly mapped block is never brought into memory.
    size_t w = static_cast<size_t>(width);
    size_t bytes = w * static_cast<size_t>(height);
    GlobalBlock copyBlock;
    BYTE* copy =
        AllocWorkBuffer(copyBlock, GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(bytes));
    if (copy == nullptr)
        return 0;
    if (width < 3 || height < 3)
        return 1;
    int16_t k[kFastSize * kFastSize];
    for (int i = 0; i < kFastSize * kFastSize; ++i)
        k[i] = static_cast<int16_t>(coefficients[i]);
    BYTE* above = copy;
    BYTE* current = copy + w;
    std::memcpy(above, mask, w);
    for (LONG r = 1; r + 1 < height; ++r) {
        BYTE* row = mask + static_cast<size_t>(r) * w;
        std::memcpy(current, row, w);
        ConvolveRow(above, current, row + w, k, w, row);
        BYTE* t = above;
        above = current;
        current = t;
    }
    return 1;
}
