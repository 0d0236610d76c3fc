#include "api/working_copy.h"

#include <new>

DibImage* MakeWorkingCopy(DibImage* source) {
    BITMAPINFOHEADER header;
    BuildHeader(&header, source->type, source->header->biWidth, source->header->biHeight,
                DpiOfPelsPerMeter(source->header->biXPelsPerMeter),
                DpiOfPelsPerMeter(source->header->biYPelsPerMeter));
    DibImage* copy = new (std::nothrow) DibImage;
    if (copy == nullptr)
        return nullptr;
    if (!copy->CreateFromHeader(&header, kStorageMemoryThenFile)) {
        delete copy;
        return nullptr;
    }
    copy->CopyRowsFrom(source);
    // The source keeps its palette handle; the copy takes the entries.
    HGDIOBJ sourcePalette = source->palette.Detach();
    copy->SetPalette(static_cast<HPALETTE>(sourcePalette));
    source->palette.Attach(sourcePalette);
    return copy;
}
