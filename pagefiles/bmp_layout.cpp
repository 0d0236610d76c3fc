/*
 * Copies the figures of a BMP's headers into one BmpLayout, checking the file's length before each
 * group of bytes is read and passing the figures on unjudged.
 */
#include "pagefiles/bmp_layout.h"

BmpHeaders ReadBmpLayout(const unsigned char* file, size_t size, BmpLayout& layout) {
    layout = BmpLayout();
    if (size < kBmpFileHeaderBytes + 4)
        return BmpHeaders::Cut;
    layout.offset = BmpU32(file + 10);
    layout.headerBytes = BmpU32(file + kBmpFileHeaderBytes);
    const uint32_t bytes = layout.headerBytes;
    layout.core = bytes == 12;
    // The size is judged before the length, so a short file with an unlisted header size is
    // Unknown, not Cut.
    if (!layout.core && bytes != 40 && bytes != 52 && bytes != 56 && bytes != 64 && bytes != 108 &&
        bytes != 124)
        return BmpHeaders::Unknown;
    if (size < kBmpFileHeaderBytes + bytes)
        return BmpHeaders::Cut;
    const unsigned char* h = file + kBmpFileHeaderBytes;
    // Core figures are unsigned 16-bit, so the height is never negative here; the resolution and
    // colours keep their zeros.
    if (layout.core) {
        layout.width = BmpU16(h + 4);
        layout.height = BmpU16(h + 6);
        layout.planes = BmpU16(h + 8);
        layout.bits = BmpU16(h + 10);
        layout.compression = kBmpRgb;
        return BmpHeaders::Read;
    }
    layout.width = static_cast<int32_t>(BmpU32(h + 4));
    layout.height = static_cast<int32_t>(BmpU32(h + 8));
    layout.planes = BmpU16(h + 12);
    layout.bits = BmpU16(h + 14);
    layout.compression = BmpU32(h + 16);
    layout.xPelsPerMeter = static_cast<int32_t>(BmpU32(h + 24));
    layout.yPelsPerMeter = static_cast<int32_t>(BmpU32(h + 28));
    layout.colours = BmpU32(h + 32);
    return BmpHeaders::Read;
}
