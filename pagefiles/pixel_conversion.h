// How the samples of a file become the page's grey or colour pixels: bilevel,
// grey and grey palettes become 8-bit grey, everything else 24-bit colour;
// samples of other depths are scaled to 8 bits, alpha is composited on white
// and CMYK inks are taken off white.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Page;

enum class SampleKind { Grey, Rgb, Palette, Cmyk };

struct PaletteEntry {
    uint8_t red, green, blue, alpha;
};

struct SampleLayout {
    SampleKind kind = SampleKind::Grey;
    int bits = 8;               // per sample: 1, 2, 4, 8 or 16
    int samplesPerPixel = 1;    // all samples of a pixel, extra ones included
    uint32_t maxValue = 255;    // the value of full intensity (PNM's maxval)
    bool hasAlpha = false;      // the sample after the colour ones is alpha
    bool premultiplied = false; // the colour samples are already multiplied by alpha
    bool whiteIsZero = false;   // grey samples count ink rather than light
    bool bigEndian = true;      // byte order of 16-bit samples
    std::vector<PaletteEntry> palette;
};

// The number of colour samples of a kind (grey 1, palette 1, RGB 3, CMYK 4).
int ColourSamples(SampleKind kind);

// Whether every entry of a palette is a shade of grey.
bool PaletteIsGrey(const std::vector<PaletteEntry>& palette);

// 1 when pages of this layout become grey, 3 when they become colour.
int PageChannelsOf(const SampleLayout& layout);

// What a layout holds, in words ("1-bit bilevel", "16-bit RGB with alpha").
std::string DescribeLayout(const SampleLayout& layout);

// Whether the page of this layout is a copy of the file's samples rather than
// a conversion of them.
bool LayoutIsExact(const SampleLayout& layout);

// Sets the page's size and channels and its source description for a layout;
// false with a reason when the library cannot take a page of that size
// (PageFitsLibrary). Nothing is allocated: the rows are taken as their data
// arrives (GrowPage), so that a size the file's data does not bear out costs
// no memory.
bool PreparePage(Page& page, int width, int height, const SampleLayout& layout,
                 std::string& reason);

// Makes room for the page's rows 0 ... rows - 1, keeping those there, the new
// ones zero; twice the room each time, never more than the whole page. Throws
// std::bad_alloc when memory refuses.
void GrowPage(Page& page, int rows);

// Converts one packed row of a file (samples of layout.bits, MSB first) into
// row y of the page, making room for it. Palette indices beyond the palette
// read as black.
void ConvertRow(const SampleLayout& layout, const uint8_t* packed, Page& page, int y);

// Converts one row given as sample values (one per sample, at most maxValue),
// making room for it.
void ConvertValues(const SampleLayout& layout, const uint32_t* values, Page& page, int y);

// A colour composited on white by its alpha (0 transparent, 255 opaque).
inline uint8_t OnWhite(unsigned value, unsigned alpha) {
    return static_cast<uint8_t>((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// The grey of a colour, by the usual weights of red, green and blue.
inline uint8_t GreyOf(unsigned red, unsigned green, unsigned blue) {
    return static_cast<uint8_t>((red * 299u + green * 587u + blue * 114u + 500u) / 1000u);
}

// A grey or colour page as grey, one byte per pixel, for bilevel output.
std::vector<uint8_t> GreyRowOf(const Page& page, int y);

// Packs a grey row as bilevel, MSB first: a pixel darker than the middle grey
// is ink. inkBit is the bit value written for ink.
void PackBilevelRow(const std::vector<uint8_t>& grey, int inkBit, std::vector<uint8_t>& packed);
