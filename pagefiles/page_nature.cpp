/*
 * Recovers from raw bytes what a page's file said about it, and turns and identifies pages. The
 * segment walk finds the first quantization table and hands it to the quality estimate, which
 * compares its sum with the standard table's. The segment and Exif parsers check lengths before
 * they read and fall back to 0 for a quality and 1 for an orientation when the data is cut short.
 */
#include "pagefiles/page_nature.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "pagefiles/page.h"

namespace {

// The luminance table of the JPEG standard's example, which encoders scale
// by their quality.
const uint16_t kStandardLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

uint32_t Big16(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 8) | p[1];
}

} // namespace

uint64_t PixelsHash(const Page& page) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&](const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    // The shape goes in first, so that pages of 2 x 3 and 3 x 2 with the same pixel bytes are told
    // apart.
    const int32_t shape[3] = {page.width, page.height, page.channels};
    add(reinterpret_cast<const uint8_t*>(shape), sizeof shape);
    add(page.pixels.data(),
        std::min(page.pixels.size(), page.RowBytes() * static_cast<size_t>(page.height)));
    return hash;
}

// Compares sums, which is why the order of the 64 values does not matter. A table equal to the
// standard one gives scale 100 and quality 50; half its sum gives scale 50 and quality 75; twice
// its sum gives scale 200 and quality 25.
int JpegQualityOfTable(const uint16_t* table) {
    double sum = 0, standard = 0;
    for (int i = 0; i < 64; ++i) {
        sum += table[i];
        standard += kStandardLuminance[i];
    }
    if (!(sum > 0))
        return 0;
    // Encoders scale the table by s per cent: s = 5000 / q below 50, 200 - 2q above.
    double scale = sum * 100.0 / standard;
    double quality = scale <= 100.0 ? (200.0 - scale) / 2.0 : 5000.0 / scale;
    long rounded = std::lround(quality);
    return static_cast<int>(rounded < 1 ? 1 : rounded > 100 ? 100 : rounded);
}

int JpegQualityOfSegments(const uint8_t* bytes, size_t count) {
    for (size_t at = 0; at + 4 <= count;) {
        if (bytes[at] != 0xFF) {
            ++at;
            continue;
        }
        uint8_t marker = bytes[at + 1];
        // These markers have no length after them. After 0xFF 0xFF the step is one byte, since the
        // second may begin the real marker.
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xFF ||
            (marker >= 0xD0 && marker <= 0xD7)) {
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        size_t length = Big16(bytes + at + 2);
        // The length counts its own two bytes but not the marker, so the segment ends at at + 2 +
        // length; one that runs past the data ends the search.
        if (length < 2 || at + 2 + length > count)
            return 0;
        if (marker == 0xDB && length >= 3 + 64) {
            const uint8_t* table = bytes + at + 4;
            bool wide = (table[0] >> 4) != 0;
            if (length < 3u + (wide ? 128u : 64u))
                return 0;
            uint16_t values[64];
            for (int i = 0; i < 64; ++i)
                values[i] = static_cast<uint16_t>(wide ? Big16(table + 1 + 2 * i) : table[1 + i]);
            return JpegQualityOfTable(values);
        }
        at += 2 + length;
    }
    return 0;
}

int ExifOrientation(const uint8_t* bytes, size_t count) {
    static const uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (count < 6 + 8)
        return 1;
    for (int i = 0; i < 6; ++i)
        if (bytes[i] != kExif[i])
            return 1;
    // Offsets inside the block count from the byte-order mark, not from the Exif prefix.
    const uint8_t* tiff = bytes + 6;
    const size_t size = count - 6;
    bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    auto u16 = [&](size_t at) -> uint32_t {
        return little ? tiff[at] | (static_cast<uint32_t>(tiff[at + 1]) << 8) : Big16(tiff + at);
    };
    auto u32 = [&](size_t at) -> uint32_t {
        return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
    };
    size_t ifd = u32(4);
    if (ifd + 2 > size)
        return 1;
    size_t entries = u16(ifd);
    for (size_t i = 0; i < entries; ++i) {
        size_t entry = ifd + 2 + 12 * i;
        if (entry + 12 > size)
            return 1;
        // Tag 0x0112 of type 3, a 16-bit value, which fills the first two bytes of the four-byte
        // value field in either byte order.
        if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
            uint32_t value = u16(entry + 8);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

// Fills a separate page and swaps its pixels in at the end, so the page is untouched when memory
// runs out. Fields other than size, pixels and resolution stay as they were.
bool OrientPage(Page& page, int orientation) {
    if (orientation <= 1 || orientation > 8)
        return true;
    // 5 to 8 exchange the page's width and height.
    const bool across = orientation >= 5;
    const int w = page.width, h = page.height, c = page.channels;
    Page turned;
    turned.width = across ? h : w;
    turned.height = across ? w : h;
    turned.channels = c;
    try {
        turned.pixels.resize(turned.RowBytes() * static_cast<size_t>(turned.height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int y = 0; y < turned.height; ++y) {
        uint8_t* out = turned.Row(y);
        for (int x = 0; x < turned.width; ++x) {
            // The source pixel that shows at (x, y).
            int sx = x, sy = y;
            switch (orientation) {
            case 2:
                sx = w - 1 - x;
                break;
            case 3:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 4:
                sy = h - 1 - y;
                break;
            case 5:
                sx = y;
                sy = x;
                break;
            // A quarter turn clockwise: with w = 3 and h = 2 the turned page is 2 wide and 3 high,
            // and its top left pixel (0, 0) comes from (0, 1), the bottom left of the source.
            case 6:
                sx = y;
                sy = h - 1 - x;
                break;
            case 7:
                sx = w - 1 - y;
                sy = h - 1 - x;
                break;
            case 8:
                sx = w - 1 - y;
                sy = x;
                break;
            }
            const uint8_t* in = page.Row(sy) + static_cast<size_t>(sx) * c;
            for (int k = 0; k < c; ++k)
                out[static_cast<size_t>(x) * c + k] = in[k];
        }
    }
    page.width = turned.width;
    page.height = turned.height;
    page.pixels.swap(turned.pixels);
    // The resolutions follow the sides they belong to.
    if (across) {
        double x = page.xDpi;
        page.xDpi = page.yDpi;
        page.yDpi = x;
    }
    return true;
}

bool IccFits(const std::vector<uint8_t>& icc, int channels) {
    // A profile has at least its 128-byte header and a four-byte tag count; the colour space
    // signature stands at byte 16 of the header.
    if (icc.size() < 132)
        return false;
    const uint8_t* space = icc.data() + 16;
    bool grey = space[0] == 'G' && space[1] == 'R' && space[2] == 'A' && space[3] == 'Y';
    bool rgb = space[0] == 'R' && space[1] == 'G' && space[2] == 'B' && space[3] == ' ';
    return channels == 1 ? grey : rgb;
}
