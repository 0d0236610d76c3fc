// A page as the file formats hand it over: 8-bit grey or 24-bit colour, packed
// rows from the top, with the resolution the file states.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pagefiles/page_nature.h"

struct Page {
    int width = 0;
    int height = 0;
    int channels = 0; // 1 grey, 3 colour in R, G, B order
    double xDpi = 0;  // 0 when the file states none
    double yDpi = 0;
    std::vector<uint8_t> pixels; // height rows of width * channels bytes, top row first

    // What the file held, for messages ("1-bit bilevel", "16-bit RGB with alpha"),
    // and whether it had to be converted to become grey or colour.
    std::string source;
    bool converted = false;
    bool bilevel = false; // the file held one bit per pixel; written so, thresholded

    // The rest of what the file held (nature.bilevel stays unused: bilevel says).
    PageNature nature;

    size_t RowBytes() const { return static_cast<size_t>(width) * static_cast<size_t>(channels); }
    uint8_t* Row(int y) { return pixels.data() + RowBytes() * static_cast<size_t>(y); }
    const uint8_t* Row(int y) const { return pixels.data() + RowBytes() * static_cast<size_t>(y); }
};
