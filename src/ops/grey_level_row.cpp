// The luminance of a row, 32 pixels at a time sorted into planes
// (bgr_planes.h): the weights of 255s add up to 65280, so the sums fit the
// vectors' 16-bit lanes.
#include "ops/bgr_planes.h"
#include "ops/grey_level.h"

void GreyLevelRow(const BYTE* bgr, size_t width, BYTE* out) {
    size_t x = 0;
#if defined(__SSE2__)
    for (; x + kBgrPlanePixels <= width; x += kBgrPlanePixels)
        WeightedGreyBlock(bgr + 3 * x, kGreyLevelBlue, kGreyLevelGreen, kGreyLevelRed,
                          kGreyLevelBits, out + x);
#endif
    for (; x < width; ++x)
        out[x] = GreyLevel(bgr + 3 * x);
}
