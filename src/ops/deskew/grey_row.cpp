// Grey levels of a row of blue, green, red pixels, (38 b + 76 g + 14 r) >> 7.
// With SSE2, 32 pixels at a time: five rounds of interleaving the six
// vectors that hold them with each other's halves sort the bytes into one
// plane per channel, in pixel order; the weighted sum then fits 16 bits.
#include "ops/deskew/page_mask.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kBlueWeight = 38;
constexpr int kGreenWeight = 76;
constexpr int kRedWeight = 14;
constexpr int kWeightBits = 7;

BYTE GreyOf(const BYTE* pixel) {
    return static_cast<BYTE>(
        (kBlueWeight * pixel[0] + kGreenWeight * pixel[1] + kRedWeight * pixel[2]) >> kWeightBits);
}

#if defined(__SSE2__)

constexpr size_t kBlockPixels = 32;

__m128i GreyOf16(__m128i b, __m128i g, __m128i r, bool high) {
    __m128i zero = _mm_setzero_si128();
    __m128i b16 = high ? _mm_unpackhi_epi8(b, zero) : _mm_unpacklo_epi8(b, zero);
    __m128i g16 = high ? _mm_unpackhi_epi8(g, zero) : _mm_unpacklo_epi8(g, zero);
    __m128i r16 = high ? _mm_unpackhi_epi8(r, zero) : _mm_unpacklo_epi8(r, zero);
    __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(b16, _mm_set1_epi16(kBlueWeight)),
                                              _mm_mullo_epi16(g16, _mm_set1_epi16(kGreenWeight))),
                                _mm_mullo_epi16(r16, _mm_set1_epi16(kRedWeight)));
    return _mm_srli_epi16(sum, kWeightBits);
}

// 32 pixels (96 bytes) into 32 grey bytes.
void GreyBlock(const BYTE* pixels, BYTE* out) {
    __m128i v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16 * i));
    for (int round = 0; round < 5; ++round) {
        __m128i t[6];
        for (int i = 0; i < 3; ++i) {
            t[2 * i] = _mm_unpacklo_epi8(v[i], v[i + 3]);
            t[2 * i + 1] = _mm_unpackhi_epi8(v[i], v[i + 3]);
        }
        for (int i = 0; i < 6; ++i)
            v[i] = t[i];
    }
    // v[0], v[1]: blue of pixels 0-15 and 16-31; v[2], v[3] green; v[4], v[5] red.
    for (int half = 0; half < 2; ++half) {
        __m128i lo = GreyOf16(v[half], v[2 + half], v[4 + half], false);
        __m128i hi = GreyOf16(v[half], v[2 + half], v[4 + half], true);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * half), _mm_packus_epi16(lo, hi));
    }
}

#endif

} // namespace

void GreyRow(const BYTE* pixels, size_t width, BYTE* out) {
    size_t x = 0;
#if defined(__SSE2__)
    for (; x + kBlockPixels <= width; x += kBlockPixels)
        GreyBlock(pixels + 3 * x, out + x);
#endif
    for (; x < width; ++x)
        out[x] = GreyOf(pixels + 3 * x);
}
