// Shifting a run of packed pixels left by a number of bits, so that a span
// of 1- or 4-bit pixels that starts inside a byte starts on a byte boundary.
#include "image/dib_image.h"

void ShiftBitsLeft(BYTE* dst, const BYTE* src, int n, int s) {
    if (n < 1)
        return;
    for (int i = 0; i < n - 1; ++i)
        dst[i] = static_cast<BYTE>((src[i] << s) | (src[i + 1] >> (8 - s)));
    dst[n - 1] = static_cast<BYTE>(src[n - 1] << s);
}

void ShiftBitsLeftCarry(BYTE* dst, const BYTE* src, int n, int s) {
    for (int i = 0; i < n; ++i)
        dst[i] = static_cast<BYTE>((src[i] << s) | (src[i + 1] >> (8 - s)));
}
