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
