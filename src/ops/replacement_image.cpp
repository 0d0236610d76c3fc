// The new image that an operation changing the size builds, and the swap of
// the caller's image for it.
#include "ops/replacement_image.h"

#include <new>

#include "memory/storage_failure.h"

DibImage* MakeReplacementImage(DibImage* source, LONG width, LONG height, DibImage* blockOwner) {
    BITMAPINFOHEADER header;
    BuildHeader(&header, source->Type(), width, height,
                DpiOfPelsPerMeter(source->Header()->biXPelsPerMeter),
                DpiOfPelsPerMeter(source->Header()->biYPelsPerMeter));
    DibImage* image = new (std::nothrow) DibImage;
    if (image == nullptr) {
        RecordStorageFailure(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (blockOwner != nullptr
            ? !image->CreateOnStorageOf(&header, blockOwner, kStorageMemoryThenFile)
            : !image->CreateFromHeader(&header, kStorageMemoryThenFile)) {
        delete image;
        return nullptr;
    }
    image->AnalysePalette();
    // The handle is only borrowed: it is detached for the SetPalette call and attached again
    // straight after. A return added between the two would leave the source without its palette.
    HGDIOBJ palette = source->Palette().Detach();
    image->SetPalette(static_cast<HPALETTE>(palette));
    source->Palette().Attach(palette);
    return image;
}

void ReplaceImage(DibImage*& slot, DibImage* replacement) {
    // A null slot is harmless here, but replacement must not be the image already in the slot, and
    // other copies of the old pointer dangle afterwards.
    delete slot;
    slot = replacement;
}

SHORT ReplacementHeaderBytes(const DibImage* source) {
    BITMAPINFOHEADER header;
    // The 1 x 1 size is a placeholder, since only biClrUsed is read back: 256 colours give 40 + 4
    // x 256 = 1064 bytes, none give 40.
    BuildHeader(&header, source->Type(), 1, 1, 0, 0);
    return static_cast<SHORT>(sizeof header + 4u * header.biClrUsed);
}
