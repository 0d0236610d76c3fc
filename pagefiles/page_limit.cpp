/*
 * Computes a packed DIB's size in 64-bit arithmetic, so that an oversized page is refused by
 * comparison instead of overflowing.
 */
#include "pagefiles/page_limit.h"

#include "image/dib_image.h"

unsigned long long DibBytesOfPage(long long width, long long height, int channels) {
    if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return ~0ull;
    const bool grey = channels == 1;
    // Rows are padded to a multiple of four bytes: 5 grey pixels take 8 bytes, 5 colour pixels 16.
    const unsigned long long stride =
        ((static_cast<unsigned long long>(width) * (grey ? 8u : 24u) + 31u) / 32u) * 4u;
    return sizeof(BITMAPINFOHEADER) + (grey ? 1024u : 0u) +
           stride * static_cast<unsigned long long>(height);
}

bool PageFitsLibrary(long long width, long long height, int channels) {
    return width > 0 && height > 0 && DibBytesOfPage(width, height, channels) <= kMaxDibBytes;
}
