// Colour tables of DibImage: the default palettes of the types, the GDI
// palette made from a table, taking another palette's entries, and the test
// for a grey ramp that tells the grey types from the colour ones.
#include "image/dib_image.h"

#include <cstring>

#include "memory/storage_failure.h"

namespace {

// The sixteen fixed colours as (red, green, blue).
const BYTE kFixedColors[16][3] = {{0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
                                  {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {192, 192, 192},
                                  {128, 128, 128}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                                  {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};

// Colour cube levels: steps of 51 from 50 on.
const BYTE kCubeLevels[6] = {0, 50, 101, 152, 203, 254};

void SetEntry(RGBQUAD& entry, BYTE red, BYTE green, BYTE blue) {
    entry.rgbRed = red;
    entry.rgbGreen = green;
    entry.rgbBlue = blue;
    entry.rgbReserved = 0;
}

} // namespace

// The caller's array must hold PaletteSizeOfType(type) entries, which is 256 even for the 24-bit
// type. A type outside 0 to 8 has a count of 0, so nothing is written and the result is still
// TRUE.
BOOL DefaultPalette(ImageType type, RGBQUAD* out) {
    if (out == nullptr)
        return FALSE;
    int count = PaletteSizeOfType(type);
    // Zeroing makes every entry black with a clear reserved byte; the mono type relies on it for
    // entry 0.
    std::memset(out, 0, sizeof(RGBQUAD) * static_cast<size_t>(count));
    switch (type) {
    case IT_MONO:
        break;
    case IT_GRAY16:
        // Steps of 17 spread sixteen greys over the byte range: entry 14 gets 238, and entry 15
        // would be 17 * 15 = 255, the white stored after the switch.
        for (int k = 0; k < 15; ++k)
            SetEntry(out[k], static_cast<BYTE>(17 * k), static_cast<BYTE>(17 * k),
                     static_cast<BYTE>(17 * k));
        break;
    case IT_GRAY256:
        for (int k = 0; k < 255; ++k)
            SetEntry(out[k], static_cast<BYTE>(k), static_cast<BYTE>(k), static_cast<BYTE>(k));
        break;
    case IT_COLOR16:
        for (int k = 0; k < 15; ++k)
            SetEntry(out[k], kFixedColors[k][0], kFixedColors[k][1], kFixedColors[k][2]);
        break;
    default:
        if (count < 256)
            break;
        for (int k = 0; k < 16; ++k)
            SetEntry(out[k], kFixedColors[k][0], kFixedColors[k][1], kFixedColors[k][2]);
        // Blue varies fastest. The last cube index is 16 + 36 * 5 + 6 * 5 + 5 = 231, so the grey
        // ramp can start at 232.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    SetEntry(out[16 + 36 * r + 6 * g + b], kCubeLevels[r], kCubeLevels[g],
                             kCubeLevels[b]);
        // Fills entries 232 to 254 with greys from 0 to 242, leaving 255 for white.
        for (int k = 0; k < 23; ++k)
            SetEntry(out[232 + k], static_cast<BYTE>(11 * k), static_cast<BYTE>(11 * k),
                     static_cast<BYTE>(11 * k));
        break;
    }
    // The last entry is white in all tables; the test keeps a count of 0 from writing before the
    // array.
    if (count > 0)
        SetEntry(out[count - 1], 255, 255, 255);
    return TRUE;
}

// The LOGPALETTE is assembled in workArea, overwriting what was there, so that area must have room
// for its header and count entries. The target changes only once the new palette exists; on
// failure it keeps its old one.
BOOL DibImage::BuildPalette(CPalette& target, SHORT count, const RGBQUAD* entries) {
    if (count <= 0)
        return FALSE;
    LOGPALETTE* logPalette = reinterpret_cast<LOGPALETTE*>(workArea);
    logPalette->palVersion = 0x300;
    logPalette->palNumEntries = static_cast<WORD>(count);
    for (int i = 0; i < count; ++i) {
        PALETTEENTRY& entry = logPalette->palPalEntry[i];
        entry.peRed = entries[i].rgbRed;
        entry.peGreen = entries[i].rgbGreen;
        entry.peBlue = entries[i].rgbBlue;
        entry.peFlags = 0;
    }
    HPALETTE handle = CreatePalette(logPalette);
    if (handle == nullptr) {
        // The image's colours go by its palette object: without one a copy
        // would take the wrong colours, so the call has failed for memory.
        RecordStorageFailure(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // The old GDI object has to go before Attach, since a CPalette owns one handle at a time.
    target.DeleteObject();
    target.Attach(handle);
    return TRUE;
}

BOOL DibImage::SetPalette(HPALETTE handle) {
    if (handle == nullptr)
        return FALSE;
    WORD entryCount = 0;
    // For a palette GetObject yields only a WORD, the number of entries. If the call fails the
    // count stays 0 and the function returns FALSE below.
    GetObjectA(handle, sizeof entryCount, &entryCount);
    int n = entryCount;
    // A palette larger than the colour table is cut to its capacity: 256 entries offered to a
    // 4-bit image become 16.
    if (n > PaletteSizeOfType(type))
        n = PaletteSizeOfType(type);
    if (n <= 0)
        return FALSE;
    // PALETTEENTRY starts with red and RGBQUAD with blue, so the entries are read straight into
    // the table and bytes 0 and 2 swapped. Pure red arrives as 255, 0, 0 and becomes 0, 0, 255.
    // Entries from n on keep their earlier colours.
    GetPaletteEntries(handle, 0, static_cast<UINT>(n), reinterpret_cast<PALETTEENTRY*>(colors));
    for (int i = 0; i < n; ++i) {
        BYTE* entry = reinterpret_cast<BYTE*>(&colors[i]);
        BYTE first = entry[0];
        entry[0] = entry[2];
        entry[2] = first;
    }
    BuildPalette(palette, static_cast<SHORT>(n), colors);
    // Runs after the swap because the new colours may turn a grey type into a colour type or back.
    AnalysePalette();
    return TRUE;
}

// The colour type is set first and replaced by the grey one only if every entry k matches the ramp
// exactly, so entry 5 of a 4-bit table must be 85, 85, 85. Other depths keep their type.
void DibImage::AnalysePalette() {
    DWORD clrUsed = header->biClrUsed;
    if (header->biBitCount == 4) {
        type = IT_COLOR16;
        // A biClrUsed of 0 means a full table; a partial one cannot hold the whole ramp.
        if (clrUsed != 0 && clrUsed != 16)
            return;
        for (int k = 0; k < 16; ++k)
            if (colors[k].rgbRed != 17 * k || colors[k].rgbGreen != 17 * k ||
                colors[k].rgbBlue != 17 * k)
                return;
        type = IT_GRAY16;
    } else if (header->biBitCount == 8) {
        type = IT_COLOR256;
        if (clrUsed != 0 && clrUsed != 256)
            return;
        for (int k = 0; k < 256; ++k)
            if (colors[k].rgbRed != k || colors[k].rgbGreen != k || colors[k].rgbBlue != k)
                return;
        type = IT_GRAY256;
    }
}
