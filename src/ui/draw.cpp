// Draw goes through a bitmap compatible with the target: the image's rows are
// converted into it with SetDIBits and then copied with BitBlt. Because the
// scan lines are counted from the bottom of the DIB and the copy starts at
// the bitmap's top-left, the picture is right only when the destination is as
// high as the image, which is how the thumbnail windows call it.
#include "ui/draw.h"

#include "memory/buffer_registry.h"

namespace {

// Content larger than this does not lie in one memory chunk.
constexpr DWORD kMaxDrawableBytes = 0x80000000u;

// The image's pixel rows in its first memory chunk, brought back from the
// temporary file first if the storage was swapped out; null when they cannot
// be had.
const BYTE* PixelBytes(DibImage* image) {
    SwapBuffer& storage = image->storage;
    if (!(storage.state & SwapBuffer::inMemory) && !SwapIn(&storage))
        return nullptr;
    const GlobalBlock& chunk = storage.chunks[0];
    DWORD needed = static_cast<DWORD>(image->headerSize) + image->header->biSizeImage;
    if (chunk.data == nullptr || chunk.size < needed)
        return nullptr;
    return chunk.data + image->headerSize;
}

} // namespace

void Draw(DibImage* image, HDC target, const RECT* destination, BOOL forceBackground) {
    if (image == nullptr || image->headerBlock == nullptr || image->header == nullptr ||
        image->storage.size > kMaxDrawableBytes)
        return;
    RECT place;
    CopyRect(&place, destination);
    LONG width = place.right - place.left;
    LONG height = place.bottom - place.top;

    HPALETTE palette = image->palette.Handle();
    HPALETTE previousPalette = nullptr;
    if (palette != nullptr) {
        previousPalette = SelectPalette(target, palette, forceBackground);
        RealizePalette(target);
    }

    HDC memory = CreateCompatibleDC(target);
    HBITMAP bitmap =
        CreateCompatibleBitmap(target, image->header->biWidth, image->header->biHeight);
    const BYTE* bits = PixelBytes(image);
    if (memory != nullptr && bitmap != nullptr && bits != nullptr) {
        SetDIBits(target, bitmap, 0, static_cast<UINT>(height), bits,
                  reinterpret_cast<const BITMAPINFO*>(image->header), DIB_RGB_COLORS);
        HGDIOBJ previousBitmap = SelectObject(memory, bitmap);
        BitBlt(target, place.left, place.top, width, height, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previousBitmap);
    }
    if (bitmap != nullptr)
        DeleteObject(bitmap);

    if (previousPalette != nullptr)
        SelectPalette(target, previousPalette, forceBackground);
    if (memory != nullptr)
        DeleteDC(memory);
}
