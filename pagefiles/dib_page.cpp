/*
 * Moves pixels between top-first rows of grey or R, G, B bytes and packed DIBs in global memory.
 * Outward, DibOfRows sizes one block and fills it from a row callback, which both DibOfPage forms
 * supply; the form for a page given up also returns memory as rows are taken, and so relies on the
 * bottom row being asked for first. Inward, DibRows::Open checks the header and works out what
 * CopyRow needs, and PageOfDib runs both over a locked block.
 */
#include "pagefiles/dib_page.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

#include "api/working_copy.h"
#include "image/dib_image.h"
#include "pagefiles/red_blue_swap.h"

namespace {

const size_t kHeaderBytes = sizeof(BITMAPINFOHEADER);

} // namespace

LONG PelsPerMeterOfPageDpi(double dpi) {
    // The negated comparison makes NaN give 0 as well. At 0.5 lround still gives 1; anything less
    // would round to no dots at all.
    if (!(dpi >= 0.5) || dpi > 65535)
        return 0;
    return PelsPerMeterOfDpi(static_cast<LONG>(std::lround(dpi)));
}

unsigned long long DibBlockBytesOfPage(int width, int height, int channels) {
    const unsigned long long bytes = DibBytesOfPage(width, height, channels);
    // The mark for a page of no size is passed on untouched, since adding the room to it could
    // wrap round to a small figure.
    if (bytes == ~0ull)
        return bytes;
    // With room to become the library's working copy where the host hands
    // the block over.
    return bytes + RoomForWorkingCopy(kHeaderBytes + (channels == 1 ? 1024u : 0u));
}

HGLOBAL DibOfRows(int width, int height, int channels, double xDpi, double yDpi,
                  const std::function<const uint8_t*(int y)>& row, std::string& error,
                  bool* outOfMemory, HGLOBAL reuse) {
    if (outOfMemory != nullptr)
        *outOfMemory = false;
    const bool grey = channels == 1;
    // Rows are padded to whole 4-byte units: a colour row of 5 pixels has 120 bits and takes 16
    // bytes, 15 of pixels and 1 of padding.
    const unsigned long long stride =
        ((static_cast<unsigned long long>(width) * (grey ? 8u : 24u) + 31u) / 32u) * 4u;
    const unsigned long long image = stride * static_cast<unsigned long long>(height);
    const unsigned long long bytes = DibBytesOfPage(width, height, channels);
    const unsigned long long blockBytes = DibBlockBytesOfPage(width, height, channels);
    const bool fits = PageFitsLibrary(width, height, channels) &&
                      blockBytes <= std::numeric_limits<size_t>::max();
    // The block is freed even when the page itself is refused. With the failure path below doing
    // the same, no return leaves the caller still owning reuse, unless it comes back as the
    // result.
    if (reuse != nullptr && (!fits || GlobalSize(reuse) != blockBytes)) {
        GlobalFree(reuse);
        reuse = nullptr;
    }
    if (!fits) {
        error = "the page is too large for the library";
        return nullptr;
    }
    // Every byte is written below (the rows' padding and the room too), so
    // the block is not cleared first: clearing would touch each page once
    // more.
    HGLOBAL block =
        reuse != nullptr ? reuse : GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(blockBytes));
    unsigned char* dib =
        block != nullptr ? static_cast<unsigned char*>(GlobalLock(block)) : nullptr;
    if (dib == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        error = "not enough memory for the page";
        if (outOfMemory != nullptr)
            *outOfMemory = true;
        return nullptr;
    }
    BITMAPINFOHEADER header;
    std::memset(&header, 0, sizeof header);
    header.biSize = kHeaderBytes;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = grey ? 8 : 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(image);
    header.biXPelsPerMeter = PelsPerMeterOfPageDpi(xDpi);
    header.biYPelsPerMeter = PelsPerMeterOfPageDpi(yDpi);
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
    const size_t rowBytes = static_cast<size_t>(width) * (grey ? 1u : 3u);
    const size_t padding = static_cast<size_t>(stride) - rowBytes;
    // TailRelease counts on this order: when row(y) is called, the rows below y have already been
    // copied. With height 3, y runs 2, 1, 0 into stored rows 0, 1, 2.
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* src = row(y);
        unsigned char* dst = rows + stride * static_cast<unsigned long long>(height - 1 - y);
        if (grey)
            std::memcpy(dst, src, rowBytes);
        else
            SwapRedBlue(src, dst, static_cast<size_t>(width));
        std::memset(dst + rowBytes, 0, padding);
    }
    std::memset(dib + bytes, 0, static_cast<size_t>(blockBytes - bytes));
    GlobalUnlock(block);
    return block;
}

HGLOBAL DibOfPage(const Page& page, std::string& error, bool* outOfMemory) {
    return DibOfRows(
        page.width, page.height, page.channels, page.xDpi, page.yDpi,
        [&page](int y) { return page.Row(y); }, error, outOfMemory);
}

namespace {

// Gives the memory of a buffer's bytes from some point to the end back to
// the system, a piece at a time, as a copy takes them from the end: whole
// memory pages only, and never the buffer's first page (the allocator's own
// words may lie beside it). The bytes given back are not read again.
class TailRelease {
public:
    TailRelease(uint8_t* data, size_t bytes) : data_(data), end_(bytes) {}

    // The bytes from done on have been taken.
    void Taken(size_t done) {
        const size_t page = PageBytes();
        // Rounded up so that no byte before done is given back: with memory pages of 4096 bytes,
        // done 10000 gives 12288.
        const size_t from = (done + page - 1) / page * page;
        // Waits until at least 1 MiB lies between from and the last release, so that narrow rows
        // do not cost a system call each.
        if (from < page || end_ < from + kPieceBytes)
            return;
        const uintptr_t base = reinterpret_cast<uintptr_t>(data_);
        // Memory pages of the buffer, counted from its address.
        const uintptr_t first = (base + from + page - 1) / page * page;
        // The start is rounded up and the end down, so a memory page that also holds bytes outside
        // the range is left alone.
        const uintptr_t last = (base + end_) / page * page;
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
        end_ = from;
    }

private:
    static constexpr size_t kPieceBytes = 1u << 20;
    static size_t PageBytes() {
        static const size_t bytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        return bytes;
    }
    uint8_t* data_;
    size_t end_;
};

} // namespace

HGLOBAL DibOfPage(Page&& page, std::string& error, bool* outOfMemory) {
    // Keeps a bare pointer into page.pixels, so the vector must not be resized until DibOfRows has
    // returned.
    TailRelease release(page.pixels.data(), page.pixels.size());
    const size_t rowBytes = page.RowBytes();
    HGLOBAL dib = DibOfRows(
        page.width, page.height, page.channels, page.xDpi, page.yDpi,
        [&](int y) {
            // The rows below y have crossed.
            release.Taken(rowBytes * static_cast<size_t>(y + 1));
            return page.Row(y);
        },
        error, outOfMemory);
    // Done on failure too: parts of the rows may already be gone, so the page cannot be tried
    // again.
    page.pixels = std::vector<uint8_t>();
    return dib;
}

// Only the header is copied; table_ and rows_ point into dib. A false return may leave some
// members set, so CopyRow is for use after true only.
bool DibRows::Open(const unsigned char* dib, size_t size, std::string& error) {
    if (dib == nullptr || size < kHeaderBytes) {
        error = "the library's result is not a packed bitmap";
        return false;
    }
    std::memcpy(&header_, dib, sizeof header_);
    const int bits = header_.biBitCount;
    // Widened before the sign is changed, since the lowest 32-bit value has no positive
    // counterpart.
    const long long height =
        header_.biHeight < 0 ? -static_cast<long long>(header_.biHeight) : header_.biHeight;
    // The library's 24-bit DIBs carry a colour table too: biClrUsed says.
    colours_ = header_.biClrUsed != 0 ? header_.biClrUsed : (bits == 8 ? 256u : 0u);
    stride_ =
        ((static_cast<unsigned long long>(header_.biWidth) * static_cast<unsigned>(bits) + 31u) /
         32u) *
        4u;
    const unsigned long long needed =
        header_.biSize + 4u * colours_ + stride_ * static_cast<unsigned long long>(height);
    // The stride and needed come from fields not yet checked. A negative width, for one, has
    // turned into a huge unsigned figure by now, and is refused here by its own sign.
    if ((bits != 8 && bits != 24) || header_.biWidth <= 0 || height <= 0 ||
        colours_ > (bits == 8 ? 256u : 0x10000u) || header_.biCompression != BI_RGB ||
        needed > size) {
        error = "the library's result is not an 8 or 24-bit bitmap";
        return false;
    }
    table_ = reinterpret_cast<const RGBQUAD*>(dib + header_.biSize);
    rows_ = dib + header_.biSize + 4u * colours_;
    grey_ = bits == 8;
    // Stops at the first entry whose red, green and blue differ; Channels then gives 3 and CopyRow
    // writes colour.
    for (unsigned long long i = 0; grey_ && i < colours_ && i < 256; ++i)
        grey_ = table_[i].rgbRed == table_[i].rgbGreen && table_[i].rgbGreen == table_[i].rgbBlue;
    // The library's grey table: each row is its bytes as they are.
    ramp_ = grey_ && colours_ == 256;
    // Being grey is not enough for a plain copy: a table running from 255 down to 0 is grey too,
    // but its pixels must be looked up.
    for (unsigned i = 0; ramp_ && i < 256; ++i)
        ramp_ = table_[i].rgbRed == i;
    width_ = static_cast<int>(header_.biWidth);
    height_ = static_cast<int>(height);
    return true;
}

int DibRows::XDpi() const {
    return DpiOfPelsPerMeter(header_.biXPelsPerMeter);
}

int DibRows::YDpi() const {
    return DpiOfPelsPerMeter(header_.biYPelsPerMeter);
}

void DibRows::CopyRow(int y, uint8_t* dst) const {
    // A negative height means the top row is stored first, so y serves as it is. Otherwise, with
    // height 10, row 0 is stored row 9.
    const unsigned char* src = rows_ + stride_ * static_cast<unsigned long long>(
                                                     header_.biHeight < 0 ? y : height_ - 1 - y);
    if (header_.biBitCount == 24) {
        SwapRedBlue(src, dst, static_cast<size_t>(width_));
        return;
    }
    if (ramp_) {
        std::memcpy(dst, src, static_cast<size_t>(width_));
        return;
    }
    for (int x = 0; x < width_; ++x) {
        // An index past the end of a short table becomes black instead of reading pixel bytes as
        // colours: with 16 colours, the value 20 gives 0, 0, 0.
        RGBQUAD c = src[x] < colours_ ? table_[src[x]] : RGBQUAD{0, 0, 0, 0};
        if (grey_) {
            dst[x] = c.rgbRed;
        } else {
            dst[3 * x] = c.rgbRed;
            dst[3 * x + 1] = c.rgbGreen;
            dst[3 * x + 2] = c.rgbBlue;
        }
    }
}

bool PageOfDib(HGLOBAL block, Page& page, std::string& error) {
    const size_t size = GlobalSize(block);
    const unsigned char* dib = static_cast<const unsigned char*>(GlobalLock(block));
    DibRows rows;
    if (!rows.Open(dib, size, error)) {
        if (dib != nullptr)
            GlobalUnlock(block);
        return false;
    }
    // Not touched before Open has succeeded, so a refused DIB leaves the caller's page as it was.
    page = Page();
    page.width = rows.Width();
    page.height = rows.Height();
    page.channels = rows.Channels();
    page.xDpi = rows.XDpi();
    page.yDpi = rows.YDpi();
    page.pixels.resize(page.RowBytes() * static_cast<size_t>(page.height));
    for (int y = 0; y < page.height; ++y)
        rows.CopyRow(y, page.Row(y));
    GlobalUnlock(block);
    return true;
}
