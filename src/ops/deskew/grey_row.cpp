// Grey levels of a row of blue, green, red pixels, (38 b + 76 g + 14 r) >> 7.
// With SSE2, 32 pixels at a time, sorted into planes (bgr_planes.h); the
// weighted sum fits 16 bits.
#include "ops/deskew/page_mask.h"

#include "ops/bgr_planes.h"

namespace {

constexpr int kBlueWeight = 38;
constexpr int kGreenWeight = 76;
constexpr int kRedWeight = 14;
constexpr int kWeightBits = 7;

BYTE GreyOf(const BYTE* pixel) {
    return static_cast<BYTE>(
        (kBlueWeight * pixel[0] + kGreenWeight * pixel[1] + kRedWeight * pixel[2]) >> kWeightBits);
}

} // namespace

void GreyRow(const BYTE* pixels, size_t width, BYTE* out) {
    size_t x = 0;
#if defined(__SSE2__)
    for (; x + kBgrPlanePixels <= width; x += kBgrPlanePixels)
        WeightedGreyBlock(pixels + 3 * x, kBlueWeight, kGreenWeight, kRedWeight, kWeightBits,
                          out + x);
#endif
    for (; x < width; ++x)
        out[x] = GreyOf(pixels + 3 * x);
}
