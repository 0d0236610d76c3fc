/*
 * Turns rows of file samples into the 8-bit grey or 24-bit colour rows of a Page, and page rows
 * back into grey or packed bits for output. A decoder describes its samples in a SampleLayout,
 * calls PreparePage once for the page's size and channels, then hands over each row through
 * ConvertRow (packed bytes) or ConvertValues (one integer per sample). Both grow the page's pixels
 * as far as the row before they write it, and both end in ConvertPixels unless the bytes can be
 * copied as they are. GreyRowOf and PackBilevelRow work in turn on the way out.
 */
#include "pagefiles/pixel_conversion.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "pagefiles/page_limit.h"
#include "pagefiles/page.h"

namespace {

// Scales 0 ... maxValue to 0 ... 255, rounded to the nearest: 1000 of 65535 is 3.89 and becomes 4.
// Values above maxValue become 255. The same test catches a maxValue of 0 before the division.
uint8_t ToByte(uint32_t value, uint32_t maxValue) {
    if (maxValue == 255)
        return static_cast<uint8_t>(value > 255 ? 255 : value);
    if (value >= maxValue)
        return 255;
    // In 64 bits, as a large 32-bit value times 255 would not fit in 32.
    return static_cast<uint8_t>((static_cast<uint64_t>(value) * 255u + maxValue / 2u) / maxValue);
}

// The index counts samples from the start of the row, not pixels.
uint32_t SampleAt(const uint8_t* packed, size_t index, int bits, bool bigEndian) {
    switch (bits) {
    case 8:
        return packed[index];
    case 16: {
        const uint8_t* p = packed + 2 * index;
        return bigEndian ? (static_cast<uint32_t>(p[0]) << 8) | p[1]
                         : (static_cast<uint32_t>(p[1]) << 8) | p[0];
    }
    default: {
        // Depths of 1, 2 and 4 divide a byte evenly, so no sample crosses into the next one.
        // Sample 5 of 2 bits starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4, masked with
        // 3.
        size_t bit = index * static_cast<size_t>(bits);
        unsigned shift = 8u - static_cast<unsigned>(bits) - static_cast<unsigned>(bit % 8);
        return (packed[bit / 8] >> shift) & ((1u << bits) - 1u);
    }
    }
}

} // namespace

// A palette counts as one sample, its index. ConvertPixels also takes this number as the position
// of alpha within a pixel.
int ColourSamples(SampleKind kind) {
    switch (kind) {
    case SampleKind::Rgb:
        return 3;
    case SampleKind::Cmyk:
        return 4;
    default:
        return 1;
    }
}

// A grey entry that is not fully opaque counts as colour here, so its page gets three channels. An
// empty palette counts as grey.
bool PaletteIsGrey(const std::vector<PaletteEntry>& palette) {
    for (const PaletteEntry& e : palette)
        if (e.red != e.green || e.green != e.blue || e.alpha != 255)
            return false;
    return true;
}

// One channel is enough for a grey palette, as ConvertPixels then writes just the red value, which
// equals the other two.
int PageChannelsOf(const SampleLayout& layout) {
    switch (layout.kind) {
    case SampleKind::Grey:
        return 1;
    case SampleKind::Palette:
        return PaletteIsGrey(layout.palette) ? 1 : 3;
    default:
        return 3;
    }
}

std::string DescribeLayout(const SampleLayout& layout) {
    std::string text = std::to_string(layout.bits) + "-bit ";
    switch (layout.kind) {
    case SampleKind::Grey:
        text += layout.bits == 1 && !layout.hasAlpha ? "bilevel" : "grey";
        break;
    case SampleKind::Rgb:
        text += "RGB";
        break;
    case SampleKind::Palette:
        text += PaletteIsGrey(layout.palette) ? "grey palette" : "palette colour";
        break;
    case SampleKind::Cmyk:
        text += "CMYK";
        break;
    }
    if (layout.hasAlpha)
        text += " with alpha";
    return text;
}

// PreparePage stores the opposite of this as page.converted.
bool LayoutIsExact(const SampleLayout& layout) {
    if (layout.bits != 8 || layout.hasAlpha || layout.maxValue != 255 || layout.whiteIsZero)
        return false;
    if (layout.kind == SampleKind::Palette) { // the grey ramp of an 8-bit grey DIB
        if (layout.palette.size() != 256)
            return false;
        // Entry i must be the opaque grey i, so that looking up index 200 gives 200 again and the
        // indices are the pixels.
        for (size_t i = 0; i < 256; ++i)
            if (layout.palette[i].red != i || !PaletteIsGrey({layout.palette[i]}))
                return false;
        return true;
    }
    return layout.kind == SampleKind::Grey || layout.kind == SampleKind::Rgb;
}

// The fields are filled in before the size is checked, so they are set even when this returns
// false.
bool PreparePage(Page& page, int width, int height, const SampleLayout& layout,
                 std::string& reason) {
    page.width = width;
    page.height = height;
    page.channels = PageChannelsOf(layout);
    page.source = DescribeLayout(layout);
    page.converted = !LayoutIsExact(layout);
    page.bilevel = layout.kind == SampleKind::Grey && layout.bits == 1;
    // A page used before must start empty: GrowPage keeps the bytes it finds and would take old
    // rows for new ones.
    page.pixels.clear();
    if (width <= 0 || height <= 0) {
        reason = "the page has no pixels";
        return false;
    }
    if (!PageFitsLibrary(width, height, page.channels)) {
        reason = "the page is too large for the library (" + std::to_string(width) + " x " +
                 std::to_string(height) + ")";
        return false;
    }
    return true;
}

// Growing can move the pixels, so a row pointer taken earlier may no longer hold; callers here
// grow first and ask for the row afterwards. A row already covered returns at once, so rows may be
// converted again or out of order.
void GrowPage(Page& page, int rows) {
    const size_t rowBytes = page.RowBytes();
    const size_t need = rowBytes * static_cast<size_t>(rows);
    if (page.pixels.size() >= need)
        return;
    // Twice the room each time, up to the whole page: rows copied at most
    // once more on average, and never more room than the page takes.
    const size_t all = rowBytes * static_cast<size_t>(page.height);
    // With rows of 1000 bytes added one at a time, the room asked for is 1000, 2000, 4000, then
    // 8000 at the fifth row, until the whole page caps it.
    if (page.pixels.capacity() < need)
        page.pixels.reserve(std::min(all, std::max(need, 2 * page.pixels.capacity())));
    page.pixels.resize(need, 0);
}

namespace {

// Converts count pixels given as sample values into channels bytes each at out.
void ConvertPixels(const SampleLayout& layout, const uint32_t* values, size_t count, int channels,
                   uint8_t* out) {
    const int colours = ColourSamples(layout.kind);
    // Pixels lie this many samples apart, extra samples included, while only the colours and alpha
    // are read.
    const size_t step = static_cast<size_t>(layout.samplesPerPixel);
    const uint32_t max = layout.maxValue;
    for (size_t x = 0; x < count; ++x) {
        const uint32_t* s = values + step * x;
        // Without alpha a pixel is opaque, and the compositing below is skipped.
        unsigned alpha = layout.hasAlpha ? ToByte(s[colours], max) : 255u;
        unsigned rgb[3];
        switch (layout.kind) {
        case SampleKind::Grey: {
            unsigned v = ToByte(s[0], max);
            rgb[0] = layout.whiteIsZero ? 255u - v : v;
            break;
        }
        case SampleKind::Rgb:
            for (int c = 0; c < 3; ++c)
                rgb[c] = ToByte(s[c], max);
            break;
        // The index is used unscaled. The entry's own alpha multiplies that of the sample, if
        // there is one.
        case SampleKind::Palette: {
            PaletteEntry e =
                s[0] < layout.palette.size() ? layout.palette[s[0]] : PaletteEntry{0, 0, 0, 255};
            rgb[0] = e.red;
            rgb[1] = e.green;
            rgb[2] = e.blue;
            alpha = alpha * e.alpha / 255u;
            break;
        }
        case SampleKind::Cmyk: {
            // Each ink takes light away and black dims what is left: cyan 100 with black 55 gives
            // red 155 * 200 / 255 = 121.
            unsigned k = 255u - ToByte(s[3], max);
            for (int c = 0; c < 3; ++c)
                rgb[c] = (255u - ToByte(s[c], max)) * k / 255u;
            break;
        }
        }
        for (int c = 0; c < channels; ++c) {
            unsigned v = rgb[layout.kind == SampleKind::Grey ? 0 : c];
            // A premultiplied value needs only the white that shows through added: 50 at alpha 100
            // gives 50 + 155 = 205. The cap at 255 is for values larger than their alpha, which
            // would wrap as a byte.
            if (alpha != 255u)
                v = layout.premultiplied ? (v + 255u - alpha > 255u ? 255u : v + 255u - alpha)
                                         : OnWhite(v, alpha);
            out[c] = static_cast<uint8_t>(v);
        }
        out += channels;
    }
}

// Pixels a packed row is unpacked in at a time: the values of a row of any
// width take a bounded buffer.
constexpr size_t kPixelsAtOnce = 4096;

} // namespace

void ConvertValues(const SampleLayout& layout, const uint32_t* values, Page& page, int y) {
    GrowPage(page, y + 1);
    ConvertPixels(layout, values, static_cast<size_t>(page.width), page.channels, page.Row(y));
}

// The caller must supply a whole row at packed, as no length is passed to check against.
void ConvertRow(const SampleLayout& layout, const uint8_t* packed, Page& page, int y) {
    GrowPage(page, y + 1);
    // 8-bit grey or RGB samples are the page's bytes already.
    if (layout.bits == 8 && !layout.hasAlpha && layout.maxValue == 255 && !layout.whiteIsZero &&
        (layout.kind == SampleKind::Grey || layout.kind == SampleKind::Rgb) &&
        layout.samplesPerPixel == page.channels) {
        std::memcpy(page.Row(y), packed, page.RowBytes());
        return;
    }
    // Only the samples a pixel's conversion reads (its colours, then its
    // alpha) are unpacked: a file may state any number of samples a pixel,
    // and the others would cost their time for nothing.
    const size_t step = static_cast<size_t>(layout.samplesPerPixel);
    // For RGB with five samples a pixel and no alpha, step is 5 and used is 3.
    const size_t used = std::min(step, static_cast<size_t>(ColourSamples(layout.kind)) +
                                           (layout.hasAlpha ? 1u : 0u));
    // The unpacked values lie closer together than in the file, so ConvertPixels needs a layout
    // with the smaller step.
    SampleLayout read = layout;
    read.samplesPerPixel = static_cast<int>(used);
    const size_t width = static_cast<size_t>(page.width);
    std::vector<uint32_t> values(std::min(width, kPixelsAtOnce) * used);
    uint8_t* out = page.Row(y);
    // Positions count from the start of the row: with a step of 3, the second round begins at
    // pixel 4096, sample 12288.
    for (size_t x = 0; x < width; x += kPixelsAtOnce) {
        const size_t n = std::min(kPixelsAtOnce, width - x);
        for (size_t i = 0; i < n; ++i)
            for (size_t c = 0; c < used; ++c)
                values[i * used + c] =
                    SampleAt(packed, (x + i) * step + c, layout.bits, layout.bigEndian);
        ConvertPixels(read, values.data(), n, page.channels,
                      out + x * static_cast<size_t>(page.channels));
    }
}

std::vector<uint8_t> GreyRowOf(const Page& page, int y) {
    const uint8_t* row = page.Row(y);
    if (page.channels == 1)
        return std::vector<uint8_t>(row, row + page.width);
    std::vector<uint8_t> grey(static_cast<size_t>(page.width));
    for (int x = 0; x < page.width; ++x, row += 3)
        grey[static_cast<size_t>(x)] = GreyOf(row[0], row[1], row[2]);
    return grey;
}

void PackBilevelRow(const std::vector<uint8_t>& grey, int inkBit, std::vector<uint8_t>& packed) {
    // Starts as all paper, so only ink is drawn below and the spare bits of the last byte stay
    // paper. Ten pixels take two bytes, with six spare bits.
    packed.assign((grey.size() + 7) / 8, inkBit != 0 ? 0 : 0xFF);
    for (size_t x = 0; x < grey.size(); ++x) {
        if (grey[x] >= 128)
            continue;
        // The leftmost pixel is the highest bit: pixel 9 is 0x40 of byte 1.
        uint8_t bit = static_cast<uint8_t>(0x80u >> (x % 8));
        if (inkBit != 0)
            packed[x / 8] |= bit;
        else
            packed[x / 8] &= static_cast<uint8_t>(~bit);
    }
}
