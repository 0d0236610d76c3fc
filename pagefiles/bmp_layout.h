// What a BMP file's headers state, read from its first bytes: the 14-byte
// file header, then the 12-byte core header or an info header of 40, 52, 56,
// 64, 108 or 124 bytes. The one reading of BMP headers: the page decoder
// (bmp_format.cpp) and the packed-DIB reader (bmp_file.cpp) both take their
// figures from it, and each judges them by what it can read.
#pragma once

#include <cstddef>
#include <cstdint>

struct BmpLayout {
    uint32_t offset = 0;      // where the rows begin, from the start of the file
    uint32_t headerBytes = 0; // the info header's size
    bool core = false;        // the 12-byte core header
    long long width = 0;
    long long height = 0; // as stated: negative for rows from the top
    int planes = 0;
    int bits = 0;
    uint32_t compression = 0; // kBmpRgb, kBmpRle8, kBmpRle4, kBmpBitFields, ...
    uint32_t colours = 0;     // the colours of the table as stated (0: as the bit count)
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
};

const uint32_t kBmpRgb = 0, kBmpRle8 = 1, kBmpRle4 = 2, kBmpBitFields = 3, kBmpAlphaBitFields = 6;
const size_t kBmpFileHeaderBytes = 14;

enum class BmpHeaders {
    Read,    // every figure of layout is read
    Cut,     // the file ends before its headers do
    Unknown, // an info header of no size listed above (layout.headerBytes)
};

// Reads the headers of the size bytes at file.
BmpHeaders ReadBmpLayout(const unsigned char* file, size_t size, BmpLayout& layout);

// Little-endian figures of a BMP.
inline uint32_t BmpU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t BmpU16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
