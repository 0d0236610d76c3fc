// Images and masks for the tests of the page analysis, rotation and crop:
// generated pages, images drawn from a pixel function and masks addressed in
// image coordinates (the progress recorder comes from sample_image.h).
#pragma once

#include <cstdint>
#include <vector>

#include "image/dib_image.h"
#include "ops/deskew/page_mask.h"
#include "page_generator.h"
#include "sample_image.h"
#include "test_support.h"

// A page from the generator: IT_GRAY256 for 8 bits, IT_RGB24 for 24.
inline DibImage* MakePageImage(const PageLayout& layout) {
    return ImageFromBytes(layout.bits == 24 ? IT_RGB24 : IT_GRAY256, layout.width, layout.height,
                          RenderPage(layout));
}

// A scan of a page of text at textScale type size (1.5 for 150 dpi, 3 for 300
// dpi) lying border pixels inside the image on every side, on a surround
// (232, the paper's own level, for a white lid), turned by angle degrees;
// two samples a pixel and axis keep it quick to render.
inline PageLayout TextScanLayout(int width, int height, int border, double textScale, int bits,
                                 int surround, double angle) {
    PageLayout layout;
    layout.width = width;
    layout.height = height;
    layout.pageWidth = width - 2 * border;
    layout.pageHeight = height - 2 * border;
    layout.textScale = textScale;
    layout.margin = static_cast<int>(25 * textScale);
    layout.bits = bits;
    layout.surroundLevel = surround;
    layout.angle = angle;
    layout.samples = 2;
    return layout;
}

// Rows of letters, 4 pixels wide with gaps of 2, 9 pixels high every 16
// rows, in the block (x0, y0) to (x1, y1).
inline bool InLetters(int x, int y, int x0, int y0, int x1, int y1) {
    return x >= x0 && x <= x1 && y >= y0 && y <= y1 && (y - y0) % 16 < 9 && (x - x0) % 6 < 4;
}

// A photograph with no page: things of every level with sharp outlines and
// a grain of 20 levels, under a smooth sky 60 rows high.
inline int PhotographLevel(int x, int y) {
    unsigned grain =
        ((static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u)) *
        2654435761u;
    int g = static_cast<int>(grain >> 24) % 41 - 20;
    if (y < 60)
        return 200 + g / 3;
    unsigned thing =
        (static_cast<unsigned>(x / 23) * 2654435761u) ^ (static_cast<unsigned>(y / 17) * 40503u);
    int level = 40 + static_cast<int>((thing >> 7) % 170) + g;
    return level < 0 ? 0 : level > 255 ? 255 : level;
}

// An IT_GRAY256 image whose pixel (x, y) is level(x, y).
template <typename Level> DibImage* MakeGreyImage(int width, int height, Level level) {
    DibImage* image = MakeImage(IT_GRAY256, width, height);
    std::vector<BYTE> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[static_cast<size_t>(x)] = static_cast<BYTE>(level(x, y));
        image->WriteRow(y, row.data());
    }
    return image;
}

// The bytes of pixel (x, y).
inline std::vector<BYTE> PixelAt(DibImage* image, LONG x, LONG y) {
    int bytes = image->BitCount() / 8;
    std::vector<BYTE> pixel(static_cast<size_t>(bytes));
    image->ReadSpan(x, x, y, pixel.data());
    return pixel;
}

// Pixel bytes of the inclusive block (x0, y0) to (x1, y1), row after row.
inline std::vector<BYTE> PixelBlock(DibImage* image, LONG x0, LONG y0, LONG x1, LONG y1) {
    std::vector<BYTE> out;
    for (LONG y = y0; y <= y1; ++y)
        for (LONG x = x0; x <= x1; ++x) {
            std::vector<BYTE> pixel = PixelAt(image, x, y);
            out.insert(out.end(), pixel.begin(), pixel.end());
        }
    return out;
}

// A page mask with guard bytes on either side, so that a write outside it
// shows up, addressed in image coordinates.
struct TestMask {
    static constexpr size_t kGuard = 64;
    static constexpr BYTE kGuardByte = 0xA5;

    TestMask(LONG w, LONG h)
        : width(w), height(h),
          bytes(static_cast<size_t>(w) * static_cast<size_t>(h) + 2 * kGuard, 0) {
        for (size_t i = 0; i < kGuard; ++i)
            bytes[i] = bytes[bytes.size() - 1 - i] = kGuardByte;
    }
    BYTE* data() { return bytes.data() + kGuard; }
    void Set(LONG x, LONG y, BYTE value = 255) { MaskRow(data(), width, height, y)[x] = value; }
    BYTE At(LONG x, LONG y) { return MaskRow(data(), width, height, y)[x]; }
    void Fill(BYTE value) {
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x)
                Set(x, y, value);
    }
    void SetBlock(LONG x0, LONG y0, LONG x1, LONG y1) {
        for (LONG y = y0; y <= y1; ++y)
            for (LONG x = x0; x <= x1; ++x)
                Set(x, y);
    }
    int CountSet() {
        int n = 0;
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x)
                n += At(x, y) != 0;
        return n;
    }
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes[i] != kGuardByte || bytes[bytes.size() - 1 - i] != kGuardByte)
                return false;
        return true;
    }

    LONG width, height;
    std::vector<BYTE> bytes;
};
