// The grey level the page analyses of the content skew, the Deskew guard and
// Trim Edges see in a 24-bit pixel: its luminance, from the stored blue, green
// and red bytes, in 256ths.
#pragma once

#include "platform/win32.h"

inline BYTE GreyLevel(const BYTE* bgr) {
    return static_cast<BYTE>((29 * bgr[0] + 150 * bgr[1] + 77 * bgr[2]) >> 8);
}
