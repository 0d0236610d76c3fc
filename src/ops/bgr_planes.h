// Blue, green and red planes of 32 pixels of a 24-bit row, for the grey
// kernels: five rounds of interleaving the six vectors that hold the 96 bytes
// with each other's halves sort the bytes into one plane per channel, in
// pixel order.
#pragma once

#include "platform/win32.h"

#if defined(__SSE2__)
#include <emmintrin.h>

constexpr size_t kBgrPlanePixels = 32;

// The 32 pixels at pixels into planes: planes[0] and [1] the blue of pixels
// 0-15 and 16-31, [2] and [3] the green, [4] and [5] the red.
inline void BgrPlanes(const BYTE* pixels, __m128i (&planes)[6]) {
    for (int i = 0; i < 6; ++i)
        planes[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16 * i));
    for (int round = 0; round < 5; ++round) {
        __m128i t[6];
        for (int i = 0; i < 3; ++i) {
            t[2 * i] = _mm_unpacklo_epi8(planes[i], planes[i + 3]);
            t[2 * i + 1] = _mm_unpackhi_epi8(planes[i], planes[i + 3]);
        }
        for (int i = 0; i < 6; ++i)
            planes[i] = t[i];
    }
}

// The weighted sum of one half (pixels 0-7 of the planes' 16, or 8-15) of
// blue, green and red, shifted right by shift: 16-bit lanes, for weights
// whose sum of 255s fits 16 bits.
inline __m128i WeightedHalf(__m128i b, __m128i g, __m128i r, bool high, int blue, int green,
                            int red, int shift) {
    const __m128i zero = _mm_setzero_si128();
    __m128i b16 = high ? _mm_unpackhi_epi8(b, zero) : _mm_unpacklo_epi8(b, zero);
    __m128i g16 = high ? _mm_unpackhi_epi8(g, zero) : _mm_unpacklo_epi8(g, zero);
    __m128i r16 = high ? _mm_unpackhi_epi8(r, zero) : _mm_unpacklo_epi8(r, zero);
    __m128i sum = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(b16, _mm_set1_epi16(static_cast<short>(blue))),
                      _mm_mullo_epi16(g16, _mm_set1_epi16(static_cast<short>(green)))),
        _mm_mullo_epi16(r16, _mm_set1_epi16(static_cast<short>(red))));
    return _mm_srli_epi16(sum, shift);
}

// The 32 grey levels (blue x b + green x g + red x r) >> shift of the 32
// pixels at pixels into out.
inline void WeightedGreyBlock(const BYTE* pixels, int blue, int green, int red, int shift,
                              BYTE* out) {
    __m128i v[6];
    BgrPlanes(pixels, v);
    for (int half = 0; half < 2; ++half) {
        __m128i lo =
            WeightedHalf(v[half], v[2 + half], v[4 + half], false, blue, green, red, shift);
        __m128i hi = WeightedHalf(v[half], v[2 + half], v[4 + half], true, blue, green, red, shift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * half), _mm_packus_epi16(lo, hi));
    }
}

#endif
