/*
 * Converts pages between tightly packed rows, top row first in grey or RGB, and packed DIBs, whose
 * rows run bottom row first in grey or BGR, padded to four bytes. One direction checks the page's
 * format, sizes and fills a new global block and hands it to the caller. The other goes through
 * one header check, which also finds where the rows start: the format is read first so that the
 * caller can size a buffer, then the pixels are copied into it. Problems are thrown as
 * LibraryFailure, with a kind that tells a bad page from a failure on the library's side.
 */
#include "page_dib.h"

#include <cstring>

#include "image/dib_image.h"
#include "library_failure.h"

namespace {

constexpr unsigned long long kHeaderBytes = sizeof(BITMAPINFOHEADER);
constexpr unsigned long long kGreyColours = 256;
// The largest packed DIB a page may become: its sizes are 32-bit fields.
constexpr unsigned long long kMostDibBytes = 0x7FFFFFFFull;

// Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes, of which the last is padding.
unsigned long long StrideOf(unsigned long long width, int bits) {
    return (width * static_cast<unsigned long long>(bits) + 31u) / 32u * 4u;
}

// Copies a row of grey pixels as it is, or of 3-byte pixels with the first and
// third byte swapped: RGB to the library's BGR and back.
void CopyRow(uint8_t* to, const uint8_t* from, size_t bytes, int channels) {
    if (channels == 1) {
        std::memcpy(to, from, bytes);
        return;
    }
    // Needs bytes to be a multiple of 3 and two separate buffers: in place, the first byte would
    // be overwritten before it is read for the third.
    for (size_t x = 0; x < bytes; x += 3) {
        to[x] = from[x + 2];
        to[x + 1] = from[x + 1];
        to[x + 2] = from[x];
    }
}

// Locks a block for the lifetime of the view.
class LockedBlock {
public:
    explicit LockedBlock(HGLOBAL block)
        : block_(block), bytes_(static_cast<uint8_t*>(GlobalLock(block))) {}
    ~LockedBlock() {
        // A lock that failed has nothing to undo, so the lock count stays balanced.
        if (bytes_ != nullptr)
            GlobalUnlock(block_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    uint8_t* Bytes() const { return bytes_; }

private:
    HGLOBAL block_;
    uint8_t* bytes_;
};

} // namespace

HGLOBAL PackedDibOfPage(const PageFormat& page, const uint8_t* pixels) {
    if (page.channels != 1 && page.channels != 3)
        throw LibraryFailure(FailureKind::Page, "a page has 1 (grey) or 3 (RGB) channels");
    if (page.width <= 0 || page.height <= 0)
        throw LibraryFailure(FailureKind::Page, "a page is at least one pixel wide and high");
    int bits = 8 * page.channels;
    unsigned long long width = static_cast<unsigned long long>(page.width);
    unsigned long long height = static_cast<unsigned long long>(page.height);
    unsigned long long stride = StrideOf(width, bits);
    unsigned long long colours = page.channels == 1 ? kGreyColours : 0;
    unsigned long long tableBytes = 4u * colours;
    // Dividing the room left by height, which is at least 1 here, tests the total without forming
    // a product that could exceed the limit.
    if (width > kMostDibBytes || height > kMostDibBytes ||
        stride > (kMostDibBytes - kHeaderBytes - tableBytes) / height)
        throw LibraryFailure(FailureKind::Page, "the page is too large for the library");
    unsigned long long imageBytes = stride * height;

    // The owner frees the block if a throw follows. Zeroed memory also leaves the padding at row
    // ends defined, since only pixel bytes are copied.
    OwnedBlock block(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT,
                                 static_cast<size_t>(kHeaderBytes + tableBytes + imageBytes)));
    if (block.Get() == nullptr)
        throw LibraryFailure(FailureKind::Library, "not enough memory for the page");
    {
        // The inner scope unlocks the block before its handle is released to the caller.
        LockedBlock view(block.Get());
        if (view.Bytes() == nullptr)
            throw LibraryFailure(FailureKind::Library, "not enough memory for the page");
        BITMAPINFOHEADER header = {};
        header.biSize = static_cast<DWORD>(kHeaderBytes);
        header.biWidth = static_cast<LONG>(width);
        header.biHeight = static_cast<LONG>(height);
        header.biPlanes = 1;
        header.biBitCount = static_cast<WORD>(bits);
        header.biCompression = BI_RGB;
        header.biSizeImage = static_cast<DWORD>(imageBytes);
        header.biXPelsPerMeter = PelsPerMeterOfDpi(page.xDpi);
        header.biYPelsPerMeter = PelsPerMeterOfDpi(page.yDpi);
        header.biClrUsed = static_cast<DWORD>(colours);
        std::memcpy(view.Bytes(), &header, sizeof header);
        uint8_t* table = view.Bytes() + kHeaderBytes;
        // Entry k is the grey (k, k, k), so a pixel's index is its brightness. A colour page has
        // no entries, and its rows start right after the header.
        for (unsigned long long k = 0; k < colours; ++k) {
            table[4 * k] = table[4 * k + 1] = table[4 * k + 2] = static_cast<uint8_t>(k);
            table[4 * k + 3] = 0;
        }
        const uint8_t* source = pixels;
        size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(page.channels);
        for (unsigned long long y = 0; y < height; ++y, source += rowBytes) {
            // Flips the row order: with height 3, source row 0 lands in stored row 2.
            CopyRow(table + tableBytes + (height - 1 - y) * stride, source, rowBytes,
                    page.channels);
        }
    }
    return block.Release();
}

namespace {

// The header of a packed DIB of a page, checked against the block's size;
// the offset of its rows in offset.
BITMAPINFOHEADER HeaderOfPage(const uint8_t* bytes, size_t size, unsigned long long& offset) {
    if (bytes == nullptr || size < kHeaderBytes)
        throw LibraryFailure(FailureKind::Library, "the library's result is not a packed bitmap");
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof header);
    int bits = header.biBitCount;
    // Positive height means bottom-up rows, which the copying relies on.
    if (header.biSize != kHeaderBytes || header.biWidth <= 0 || header.biHeight <= 0 ||
        (bits != 8 && bits != 24) || header.biCompression != BI_RGB || header.biClrUsed > 256)
        throw LibraryFailure(FailureKind::Library, "the library's result is not a page");
    unsigned long long stride = StrideOf(static_cast<unsigned long long>(header.biWidth), bits);
    offset = kHeaderBytes + 4ull * header.biClrUsed;
    // The offset is compared first because size - offset is unsigned and would wrap if the table
    // ran past the block.
    if (offset > size || stride * static_cast<unsigned long long>(header.biHeight) > size - offset)
        throw LibraryFailure(FailureKind::Library, "the library's result is truncated");
    return header;
}

} // namespace

PageFormat FormatOfPackedDib(HGLOBAL dib) {
    LockedBlock view(dib);
    unsigned long long offset = 0;
    BITMAPINFOHEADER header = HeaderOfPage(view.Bytes(), GlobalSize(dib), offset);
    PageFormat format;
    format.width = header.biWidth;
    format.height = header.biHeight;
    format.channels = header.biBitCount / 8;
    format.xDpi = DpiOfPelsPerMeter(header.biXPelsPerMeter);
    format.yDpi = DpiOfPelsPerMeter(header.biYPelsPerMeter);
    return format;
}

// Writes width * height * channels bytes to out, without row padding, so the caller must provide
// that much.
void CopyPixelsOfPackedDib(HGLOBAL dib, uint8_t* out) {
    LockedBlock view(dib);
    unsigned long long offset = 0;
    BITMAPINFOHEADER header = HeaderOfPage(view.Bytes(), GlobalSize(dib), offset);
    unsigned long long width = static_cast<unsigned long long>(header.biWidth);
    unsigned long long height = static_cast<unsigned long long>(header.biHeight);
    int channels = header.biBitCount / 8;
    unsigned long long stride = StrideOf(width, header.biBitCount);
    size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    for (unsigned long long y = 0; y < height; ++y, out += rowBytes) {
        CopyRow(out, view.Bytes() + offset + (height - 1 - y) * stride, rowBytes, channels);
    }
}
