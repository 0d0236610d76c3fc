// The grey level the page analyses of the content skew, the Deskew guard and
// Trim Edges see in a 24-bit pixel: its luminance, from the stored blue, green
// and red bytes, in 256ths.
#pragma once

#include <cstddef>

#include "platform/win32.h"

constexpr int kGreyLevelBlue = 29;
constexpr int kGreyLevelGreen = 150;
constexpr int kGreyLevelRed = 77;
constexpr int kGreyLevelBits = 8;

inline BYTE GreyLevel(const BYTE* bgr) {
    return static_cast<BYTE>(
        (kGreyLevelBlue * bgr[0] + kGreyLevelGreen * bgr[1] + kGreyLevelRed * bgr[2]) >>
        kGreyLevelBits);
}

// The grey levels of width pixels of a 24-bit row into out: the bytes of
// GreyLevel, 32 pixels at a time with SSE2.
void GreyLevelRow(const BYTE* bgr, size_t width, BYTE* out);
