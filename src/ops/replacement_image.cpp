#include "ops/replacement_image.h"

#include <new>

#include "memory/storage_failure.h"

DibImage* MakeReplacementImage(DibImage* source, LONG width, LONG height) {
    BITMAPINFOHEADER header;
    BuildHeader(&header, source->type, width, height,
                DpiOfPelsPerMeter(source->header->biXPelsPerMeter),
                DpiOfPelsPerMeter(source->header->biYPelsPerMeter));
    DibImage* image = new (std::nothrow) DibImage;
    if (image == nullptr) {
        RecordStorageFailure(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!image->CreateFromHeader(&header, kStorageMemoryThenFile)) {
        delete image;
        return nullptr;
    }
    image->AnalysePalette();
    HGDIOBJ palette = source->palette.Detach();
    image->SetPalette(static_cast<HPALETTE>(palette));
    source->palette.Attach(palette);
    return image;
}

void ReplaceImage(DibImage*& slot, DibImage* replacement) {
    delete slot;
    slot = replacement;
}
