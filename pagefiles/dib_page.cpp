#include "pagefiles/dib_page.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "image/dib_image.h"

namespace {

const size_t kHeaderBytes = sizeof(BITMAPINFOHEADER);

LONG PelsPerMeterOf(double dpi) {
    if (!(dpi >= 0.5) || dpi > 65535)
        return 0;
    return PelsPerMeterOfDpi(static_cast<LONG>(std::lround(dpi)));
}

} // namespace

HGLOBAL DibOfPage(const Page& page, std::string& error) {
    const bool grey = page.channels == 1;
    const unsigned long long stride =
        ((static_cast<unsigned long long>(page.width) * (grey ? 8u : 24u) + 31u) / 32u) * 4u;
    const unsigned long long image = stride * static_cast<unsigned long long>(page.height);
    const unsigned long long bytes = kHeaderBytes + (grey ? 1024u : 0u) + image;
    if (page.width <= 0 || page.height <= 0 || image > std::numeric_limits<DWORD>::max() ||
        bytes > std::numeric_limits<size_t>::max()) {
        error = "the page is too large for the library";
        return nullptr;
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<size_t>(bytes));
    unsigned char* dib =
        block != nullptr ? static_cast<unsigned char*>(GlobalLock(block)) : nullptr;
    if (dib == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        error = "not enough memory for the page";
        return nullptr;
    }
    BITMAPINFOHEADER header;
    std::memset(&header, 0, sizeof header);
    header.biSize = kHeaderBytes;
    header.biWidth = page.width;
    header.biHeight = page.height;
    header.biPlanes = 1;
    header.biBitCount = grey ? 8 : 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(image);
    header.biXPelsPerMeter = PelsPerMeterOf(page.xDpi);
    header.biYPelsPerMeter = PelsPerMeterOf(page.yDpi);
    header.biClrUsed = grey ? 256 : 0;
    std::memcpy(dib, &header, sizeof header);
    unsigned char* rows = dib + kHeaderBytes;
    if (grey) {
        for (unsigned i = 0; i < 256; ++i) {
            RGBQUAD entry = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
            std::memcpy(rows + 4 * i, &entry, 4);
        }
        rows += 1024;
    }
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* src = page.Row(y);
        unsigned char* dst = rows + stride * static_cast<unsigned long long>(page.height - 1 - y);
        if (grey) {
            std::memcpy(dst, src, static_cast<size_t>(page.width));
        } else {
            for (int x = 0; x < page.width; ++x, src += 3, dst += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
        }
    }
    GlobalUnlock(block);
    return block;
}

bool PageOfDib(HGLOBAL block, Page& page, std::string& error) {
    size_t size = GlobalSize(block);
    const unsigned char* dib = static_cast<const unsigned char*>(GlobalLock(block));
    if (dib == nullptr || size < kHeaderBytes) {
        if (dib != nullptr)
            GlobalUnlock(block);
        error = "the library's result is not a packed bitmap";
        return false;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib, sizeof header);
    const int bits = header.biBitCount;
    const long long height =
        header.biHeight < 0 ? -static_cast<long long>(header.biHeight) : header.biHeight;
    // The library's 24-bit DIBs carry a colour table too: biClrUsed says.
    const unsigned long long colours =
        header.biClrUsed != 0 ? header.biClrUsed : (bits == 8 ? 256u : 0u);
    const unsigned long long stride =
        ((static_cast<unsigned long long>(header.biWidth) * static_cast<unsigned>(bits) + 31u) /
         32u) *
        4u;
    const unsigned long long needed =
        header.biSize + 4u * colours + stride * static_cast<unsigned long long>(height);
    if ((bits != 8 && bits != 24) || header.biWidth <= 0 || height <= 0 ||
        colours > (bits == 8 ? 256u : 0x10000u) || header.biCompression != BI_RGB ||
        needed > size) {
        GlobalUnlock(block);
        error = "the library's result is not an 8 or 24-bit bitmap";
        return false;
    }
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(dib + header.biSize);
    bool grey = bits == 8;
    for (unsigned long long i = 0; grey && i < colours && i < 256; ++i)
        grey = table[i].rgbRed == table[i].rgbGreen && table[i].rgbGreen == table[i].rgbBlue;
    page = Page();
    page.width = static_cast<int>(header.biWidth);
    page.height = static_cast<int>(height);
    page.channels = grey ? 1 : 3;
    page.xDpi = DpiOfPelsPerMeter(header.biXPelsPerMeter);
    page.yDpi = DpiOfPelsPerMeter(header.biYPelsPerMeter);
    page.pixels.resize(page.RowBytes() * static_cast<size_t>(page.height));
    const unsigned char* rows = dib + header.biSize + 4u * colours;
    for (int y = 0; y < page.height; ++y) {
        const unsigned char* src =
            rows +
            stride * static_cast<unsigned long long>(header.biHeight < 0 ? y : page.height - 1 - y);
        uint8_t* dst = page.Row(y);
        for (int x = 0; x < page.width; ++x) {
            if (bits == 24) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
                continue;
            }
            RGBQUAD c = src[x] < colours ? table[src[x]] : RGBQUAD{0, 0, 0, 0};
            if (grey) {
                dst[x] = c.rgbRed;
            } else {
                dst[3 * x] = c.rgbRed;
                dst[3 * x + 1] = c.rgbGreen;
                dst[3 * x + 2] = c.rgbBlue;
            }
        }
    }
    GlobalUnlock(block);
    return true;
}
