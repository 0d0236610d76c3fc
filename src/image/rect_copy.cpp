// Rectangle copy between two images of one pixel format, 1:1, clipped
// against both. Within one image the row order is chosen so that overlapping
// rows are read before they are overwritten.
#include "image/dib_image.h"

#include <cstring>

#include "memory/work_buffer.h"

namespace {

// Bytes per pixel the span buffer holds: three covers every format up to
// 24 bits (a packed 1-bit or 4-bit span takes less); 32-bit pixels take four.
unsigned long long SpanBufferBytesPerPixel(int bits) {
    return bits > 24 ? 4u : 3u;
}

} // namespace

BOOL DibImage::CopyRectTo(DibImage* destination, SHORT x, SHORT y, const RECT* rect) {
    if (destination == nullptr || header == nullptr || destination->header == nullptr ||
        !IsSameFormat(destination))
        return FALSE;
    // Coordinates are widened so that no step of the clipping can overflow.
    long long sourceWidth = header->biWidth;
    long long sourceHeight = header->biHeight;
    long long destinationWidth = destination->header->biWidth;
    long long destinationHeight = destination->header->biHeight;

    // The source rectangle with exclusive right and bottom.
    long long sLeft = 0, sTop = 0, sRight = sourceWidth, sBottom = sourceHeight;
    if (rect != nullptr) {
        sLeft = rect->left;
        sTop = rect->top;
        sRight = static_cast<long long>(rect->right) + 1;
        sBottom = static_cast<long long>(rect->bottom) + 1;
    }
    long long dx = x;
    long long dy = y;
    // A negative position drops the rectangle's first columns or rows.
    if (dx < 0) {
        sLeft -= dx;
        dx = 0;
    }
    if (dy < 0) {
        sTop -= dy;
        dy = 0;
    }
    if (sRight < 0 || sBottom < 0)
        return FALSE;
    // A rectangle that starts left of or above the source fails too.
    if (sTop < 0 || sTop >= sourceHeight || sLeft < 0 || sLeft >= sourceWidth)
        return FALSE;
    if (sRight > sourceWidth)
        sRight = sourceWidth;
    if (sBottom > sourceHeight)
        sBottom = sourceHeight;

    long long dLeft = dx, dTop = dy;
    long long dRight = dx + sRight - sLeft;
    long long dBottom = dy + sBottom - sTop;
    if (dx >= destinationWidth || dy >= destinationHeight || dBottom < 0 || dRight < 0)
        return FALSE;
    if (dRight > destinationWidth) {
        dRight = destinationWidth;
        sRight = sLeft + (dRight - dLeft);
    }
    if (dBottom > destinationHeight) {
        dBottom = destinationHeight;
        sBottom = sTop + (dBottom - dTop);
    }
    if (sRight <= sLeft || sBottom <= sTop)
        return FALSE;

    unsigned long long spanBytes = SpanBufferBytesPerPixel(header->biBitCount) *
                                   static_cast<unsigned long long>(sRight - sLeft);
    if (spanBytes > 0xFFFFFFFFull)
        return FALSE;
    GlobalBlock spanBlock;
    BYTE* span =
        AllocWorkBuffer(spanBlock, GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(spanBytes));
    if (span == nullptr)
        return FALSE;

    LONG x0 = static_cast<LONG>(sLeft), x1 = static_cast<LONG>(sRight - 1);
    LONG u0 = static_cast<LONG>(dLeft), u1 = static_cast<LONG>(dRight - 1);
    LONG rows = static_cast<LONG>(sBottom - sTop);
    // Two different images in memory: each span straight across.
    MemoryRows from = RowsInMemory();
    MemoryRows to = destination->RowsInMemory();
    if (from && to && destination != this) {
        DWORD g = BytesPerPixel();
        size_t bytes = static_cast<size_t>(x1 - x0 + 1) * g;
        for (LONG i = 0; i < rows; ++i)
            std::memcpy(to.Row(static_cast<LONG>(dTop) + i) + static_cast<size_t>(u0) * g,
                        from.Row(static_cast<LONG>(sTop) + i) + static_cast<size_t>(x0) * g, bytes);
        return TRUE;
    }
    if (destination == this && sBottom > dBottom) {
        // The rectangle moves up: from the top row down.
        for (LONG i = 0; i < rows; ++i) {
            ReadSpan(x0, x1, static_cast<LONG>(sTop) + i, span);
            destination->WriteSpan(u0, u1, static_cast<LONG>(dTop) + i, span);
        }
    } else {
        for (LONG i = 1; i <= rows; ++i) {
            ReadSpan(x0, x1, static_cast<LONG>(sBottom) - i, span);
            destination->WriteSpan(u0, u1, static_cast<LONG>(dBottom) - i, span);
        }
    }
    return TRUE;
}

bool DibImage::CanMoveRectInPlace(const RECT& rect, SHORT headerBytes) {
    const DWORD g = BytesPerPixel();
    if (g == 0 || storage.IsLent() || storage.ChunkHandle(1) != nullptr || !RowsInMemory() ||
        rect.left < 0 || rect.top < 0 || rect.right < rect.left || rect.bottom < rect.top ||
        rect.right >= Width() || rect.bottom >= Height())
        return false;
    // Row j from the bottom goes from headerSize + (below + j) * stride +
    // left * g to headerBytes + j * newStride; the new stride is no longer.
    const unsigned long long below = static_cast<unsigned long long>(Height() - 1 - rect.bottom);
    const unsigned long long from = static_cast<unsigned long long>(headerSize) +
                                    below * static_cast<DWORD>(stride) +
                                    static_cast<unsigned long long>(rect.left) * g;
    return static_cast<unsigned long long>(headerBytes) <= from;
}

void DibImage::MoveRectInto(DibImage* destination, const RECT& rect) {
    // This image's rows, where they lie in the block the destination holds.
    const DWORD end = RowOffset(0) + static_cast<DWORD>(stride);
    BYTE* content = destination->storage.MemoryBytes(end);
    const MemoryRows to = destination->RowsInMemory();
    const size_t g = BytesPerPixel();
    const size_t bytes = destination->RowByteCount();
    const size_t padding = static_cast<size_t>(destination->Stride()) - bytes;
    for (LONG y = destination->Height() - 1; y >= 0; --y) {
        BYTE* row = to.Row(y);
        std::memmove(row, content + RowOffset(rect.top + y) + static_cast<size_t>(rect.left) * g,
                     bytes);
        std::memset(row + bytes, 0, padding);
    }
    // The bytes after the destination's rows go back to the system.
    destination->storage.Shrink(static_cast<DWORD>(destination->headerSize) +
                                destination->header->biSizeImage);
}
