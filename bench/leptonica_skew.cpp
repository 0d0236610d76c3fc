#include "leptonica_skew.h"

#include <chrono>
#include <leptonica/allheaders.h>

namespace {

// The peer's own defaults for reductions and steps, over our range.
constexpr l_int32 kSweepReduction = 4;
constexpr l_int32 kSearchReduction = 2;
constexpr l_float32 kRange = 15.0f;
constexpr l_float32 kSweepStep = 1.0f;
constexpr l_float32 kMinimumStep = 0.01f;

} // namespace

bool PeerSkew(const uint8_t* grey, int width, int height, double* angle, double* confidence,
              double* seconds) {
    PIX* pix = pixCreate(width, height, 8);
    if (pix == nullptr)
        return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixSetPixel(pix, x, y, grey[static_cast<size_t>(y) * width + x]);
    auto start = std::chrono::steady_clock::now();
    PIX* binary = pixConvertTo1(pix, 130);
    l_float32 a = 0, c = 0;
    bool found = binary != nullptr &&
                 pixFindSkewSweepAndSearch(binary, &a, &c, kSweepReduction, kSearchReduction,
                                           kRange, kSweepStep, kMinimumStep) == 0;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pixDestroy(&binary);
    pixDestroy(&pix);
    // The peer's angle turns the page straight; ours is the page's own skew.
    *angle = -a;
    *confidence = c;
    return found;
}
