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
    SwapBuffer& storage = image->Storage();
    if (!(storage.State() & SwapBuffer::inMemory) && !SwapIn(&storage))
        return nullptr;
    DWORD needed = static_cast<DWORD>(image->HeaderSize()) + image->Header()->biSizeImage;
    const BYTE* bytes = storage.MemoryBytes(needed);
    if (bytes == nullptr)
        return nullptr;
    return bytes + image->HeaderSize();
}

} // namespace

void Draw(DibImage* image, HDC target, const RECT* destination, BOOL forceBackground) {
    if (image == nullptr || image->HeaderBlock() == nullptr || image->Header() == nullptr ||
        image->Storage().Size() > kMaxDrawableBytes)
        return;
    RECT place;
    CopyRect(&place, destination);
    LONG width = place.right - place.left;
    LONG height = place.bottom - place.top;

    HPALETTE palette = image->Palette().Handle();
    HPALETTE previousPalette = nullptr;
    if (palette != nullptr) {
        previousPalette = SelectPalette(target, palette, forceBackground);
        RealizePalette(target);
    }

    HDC memory = CreateCompatibleDC(target);
    HBITMAP bitmap =
        CreateCompatibleBitmap(target, image->Header()->biWidth, image->Header()->biHeight);
    const BYTE* bits = PixelBytes(image);
    if (memory != nullptr && bitmap != nullptr && bits != nullptr) {
        SetDIBits(target, bitmap, 0, static_cast<UINT>(height), bits,
                  reinterpret_cast<const BITMAPINFO*>(image->Header()), DIB_RGB_COLORS);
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
