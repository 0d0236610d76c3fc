// Headers of new images and the conversions between pixels per metre and
// whole dots per inch that every resolution passes through.
#include "image/dib_image.h"

SHORT DpiOfPelsPerMeter(LONG pelsPerMeter) {
    return static_cast<SHORT>((static_cast<DWORD>(pelsPerMeter) * 254u + 5000u) / 10000u);
}

LONG PelsPerMeterOfDpi(LONG dpi) {
    return static_cast<LONG>((static_cast<DWORD>(dpi) * 10000u + 127u) / 254u);
}

void BuildHeader(BITMAPINFOHEADER* out, ImageType type, LONG width, LONG height, SHORT xdpi,
                 SHORT ydpi) {
    DWORD bits = static_cast<DWORD>(BitCountOfType(type));
    out->biSize = sizeof(BITMAPINFOHEADER);
    out->biWidth = width;
    out->biHeight = height;
    out->biPlanes = 1;
    out->biBitCount = static_cast<WORD>(bits);
    out->biCompression = BI_RGB;
    out->biSizeImage =
        ((bits * static_cast<DWORD>(width) + 31u) >> 5) * 4u * static_cast<DWORD>(height);
    out->biXPelsPerMeter = PelsPerMeterOfDpi(xdpi);
    out->biYPelsPerMeter = PelsPerMeterOfDpi(ydpi);
    out->biClrUsed = bits <= 8 ? (1u << bits) : 256u;
    out->biClrImportant = 0;
}
