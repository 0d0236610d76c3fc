/*
 * Copies a top-down grey page into a Leptonica image, binarises it and lets Leptonica's sweep and
 * search find the skew. One entry point times the search at a fixed threshold and range; the other
 * takes both from its caller and can derive the threshold from the page's histogram. Both negate
 * the angle found and free their images before returning.
 */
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

PIX* GreyPix(const uint8_t* grey, int width, int height) {
    PIX* pix = pixCreate(width, height, 8);
    if (pix == nullptr)
        return nullptr;
    l_uint32* data = pixGetData(pix);
    l_int32 wpl = pixGetWpl(pix);
    for (int y = 0; y < height; ++y) {
        l_uint32* line = data + static_cast<size_t>(y) * wpl;
        // Leptonica packs pixels into 32-bit words, so the macro places each byte by the machine's
        // byte order; a plain row copy would scramble pixels on little-endian machines.
        for (int x = 0; x < width; ++x)
            SET_DATA_BYTE(line, x, grey[static_cast<size_t>(y) * width + x]);
    }
    return pix;
}

// Otsu's threshold of the grey rows.
int OtsuThreshold(const uint8_t* grey, size_t count) {
    double histogram[256] = {};
    for (size_t i = 0; i < count; ++i)
        histogram[grey[i]] += 1;
    double total = 0, weighted = 0;
    for (int i = 0; i < 256; ++i) {
        total += histogram[i];
        weighted += i * histogram[i];
    }
    double below = 0, belowWeighted = 0, best = -1;
    int threshold = 128;
    for (int t = 0; t < 255; ++t) {
        below += histogram[t];
        belowWeighted += t * histogram[t];
        double above = total - below;
        // An empty class has no mean to divide by. A page of a single level skips every t and
        // keeps 128.
        if (below == 0 || above == 0)
            continue;
        double gap = (weighted - belowWeighted) / above - belowWeighted / below;
        double spread = below * above * gap * gap;
        // Strictly greater, so the lowest of equal splits wins: with only levels 50 and 200, t =
        // 50 to 199 tie and the result is 51, making 50 ink and 200 paper.
        if (spread > best) {
            best = spread;
            threshold = t + 1;
        }
    }
    return threshold;
}

} // namespace

bool PeerSkew(const uint8_t* grey, int width, int height, double* angle, double* confidence,
              double* seconds) {
    PIX* pix = GreyPix(grey, width, height);
    if (pix == nullptr)
        return false;
    // The clock starts after the copy into Leptonica's format, which is therefore not timed.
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

bool ReferenceSkew(const uint8_t* grey, int width, int height, double range, int threshold,
                   double* angle, double* confidence) {
    PIX* pix = GreyPix(grey, width, height);
    if (pix == nullptr)
        return false;
    if (threshold <= 0)
        threshold = OtsuThreshold(grey, static_cast<size_t>(width) * height);
    PIX* binary = pixThresholdToBinary(pix, threshold);
    l_float32 a = 0, c = 0;
    bool found =
        binary != nullptr &&
        pixFindSkewSweepAndSearch(binary, &a, &c, kSweepReduction, kSearchReduction,
                                  static_cast<l_float32>(range), kSweepStep, kMinimumStep) == 0;
    pixDestroy(&binary);
    pixDestroy(&pix);
    *angle = -a;
    *confidence = c;
    // Unlike PeerSkew, an angle with zero confidence counts as not found; the outputs are written
    // even then.
    return found && c > 0;
}
