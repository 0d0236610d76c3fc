// Helpers shared by the unit tests: packed DIBs in global blocks, a message box
// recorder, a progress recorder and the settings file beside the test program.
#pragma once

#include <string>
#include <vector>

#include "image/dib_image.h"
#include "lumivo.h"

// A packed DIB in a new movable global block: 40-byte header, colours, rows.
// Pixel bytes come from pixel(x, y, channel) for byte-sized depths.
struct DibShape {
    int width = 8;
    int height = 4;
    int bits = 24;
    std::vector<RGBQUAD> colours; // written as the colour table; biClrUsed = size
    LONG xppm = 11811;
    LONG yppm = 11811;
    bool clrUsedZero = false; // leave biClrUsed 0 although colours are written
};
HGLOBAL MakeDib(const DibShape& shape, unsigned seed = 1);
std::vector<RGBQUAD> GreyRamp();
// A page of either type the library corrects: 24-bit colour, or 8-bit grey
// with the grey ramp.
DibShape PageShape(int bits, int width, int height);
// A page as a host passes it, rows drawn by page.DrawRow(y, bgr) (3 x width
// bytes of blue, green, red for picture row y, 0 being the top): 24-bit colour,
// or 8-bit grey with the grey ramp taking byte greyChannel of each pixel.
template <typename Page> HGLOBAL DrawnPageDib(const Page& page, int bits, int greyChannel) {
    DibShape shape = PageShape(bits, page.width, page.height);
    HGLOBAL block = MakeDib(shape);
    const DWORD stride = ((static_cast<DWORD>(bits) * page.width + 31u) / 32u) * 4u;
    BYTE* rows = static_cast<BYTE*>(GlobalLock(block)) + 40 + 4 * shape.colours.size();
    std::vector<BYTE> bgr(3u * page.width);
    for (int y = 0; y < page.height; ++y) {
        page.DrawRow(y, bgr.data());
        BYTE* row = rows + static_cast<DWORD>(page.height - 1 - y) * stride;
        for (int x = 0; x < page.width; ++x) {
            if (bits == 8)
                row[x] = bgr[3u * x + greyChannel];
            else
                for (int k = 0; k < 3; ++k)
                    row[3 * x + k] = bgr[3u * x + k];
        }
    }
    GlobalUnlock(block);
    return block;
}
// The bytes of a global block.
std::vector<BYTE> BlockBytes(HGLOBAL block);
// The pixel rows of a packed DIB without their padding.
std::vector<BYTE> DibPixels(HGLOBAL block);

// An image built with Create, every row filled from a seed.
DibImage* MakeImage(ImageType type, int width, int height, unsigned seed = 1);
std::vector<BYTE> ImageRows(DibImage* image);

// Records message boxes in place of showing them.
struct MessageBoxRecord {
    std::string text;
    std::string caption;
};
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    std::vector<MessageBoxRecord> boxes;
};

// Records the host progress callback's arguments.
struct ProgressCall {
    uint32_t reserved, range, position;
    std::string name;
};
extern std::vector<ProgressCall> progressCalls;
void LUMIVO_CALL RecordProgress(uint32_t reserved, uint32_t range, uint32_t position,
                                const char* name);

// The settings file beside the test program; removed on destruction.
class SettingsFile {
public:
    SettingsFile();
    ~SettingsFile();
    void Select(const std::vector<int>& ids);
    void Set(const char* key, const char* value);
    std::string path;
};
