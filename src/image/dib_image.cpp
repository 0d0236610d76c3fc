// DibImage's lifecycle: clearing, creating blank images, adopting a host's
// packed DIB, handing the image out as one, and copying rows between images.
#include "image/dib_image.h"

#include <cstring>

#include "memory/buffer_registry.h"
#include "memory/storage_failure.h"

namespace {

unsigned long long StrideOf(unsigned long long bits, unsigned long long width) {
    return ((bits * width + 31u) / 32u) * 4u;
}

LONG ScreenPelsPerMeter(int index) {
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    int dpi = GetDeviceCaps(dc, index);
    ReleaseDC(desktop, dc);
    return PelsPerMeterOfDpi(dpi);
}

// The masks of a 16-bit or 32-bit DIB with bit fields that Windows draws as
// its own 5-5-5, 5-6-5 and 8-8-8 layouts (red, green, blue).
struct BitFieldMasks {
    WORD bits;
    DWORD red, green, blue;
};
constexpr BitFieldMasks kStandardMasks[] = {
    {16, 0x7C00u, 0x03E0u, 0x001Fu},
    {16, 0xF800u, 0x07E0u, 0x001Fu},
    {32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu},
};
constexpr DWORD kMaskBytes = 12;

// Bytes that follow the header before the colour table: the three masks of
// bit fields. Only uncompressed rows are held: any other compression, and bit
// fields other than the standard masks, are refused (false).
bool UncompressedLayout(const BITMAPINFOHEADER& host, SwapBuffer& storage, DWORD& maskBytes) {
    maskBytes = 0;
    if (host.biCompression == BI_RGB)
        return true;
    DWORD masks[3];
    if (host.biCompression != BI_BITFIELDS || storage.Size() < sizeof host + kMaskBytes ||
        !storage.ReadBytes(sizeof host, kMaskBytes, reinterpret_cast<BYTE*>(masks)))
        return false;
    for (const BitFieldMasks& standard : kStandardMasks) {
        if (host.biBitCount == standard.bits && masks[0] == standard.red &&
            masks[1] == standard.green && masks[2] == standard.blue) {
            maskBytes = kMaskBytes;
            return true;
        }
    }
    return false;
}

// A resolution as a magnitude: a negative figure is read as its absolute value.
LONG Magnitude(LONG pelsPerMeter) {
    if (pelsPerMeter >= 0)
        return pelsPerMeter;
    return pelsPerMeter == -0x7FFFFFFF - 1 ? 0x7FFFFFFF : -pelsPerMeter;
}

// Fills in a missing resolution: one axis from the other, or both from the screen.
void NormaliseResolution(LONG& xppm, LONG& yppm) {
    if (xppm != 0 && yppm != 0)
        return;
    if (xppm != 0) {
        yppm = xppm;
    } else if (yppm != 0) {
        xppm = yppm;
    } else {
        xppm = ScreenPelsPerMeter(LOGPIXELSX);
        yppm = ScreenPelsPerMeter(LOGPIXELSY);
    }
}

} // namespace

DibImage::DibImage() = default;

DibImage::~DibImage() {
    Clear();
}

void DibImage::Clear() {
    if (headerBlock != nullptr) {
        GlobalUnlock(headerBlock);
        GlobalFree(headerBlock);
    }
    palette.DeleteObject();
    storage.Release();
    type = IT_GRAY256;
    headerSize = kFullHeaderBytes;
    stride = 0;
    headerBlock = nullptr;
    header = nullptr;
    colors = nullptr;
    workArea = nullptr;
}

namespace {

// A movable, zero-filled block, locked; null with nothing taken on failure.
BYTE* TakeLockedBlock(DWORD bytes, HGLOBAL& block) {
    block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (block == nullptr)
        return nullptr;
    BYTE* data = static_cast<BYTE*>(GlobalLock(block));
    if (data == nullptr) {
        GlobalFree(block);
        block = nullptr;
    }
    return data;
}

} // namespace

BOOL DibImage::AllocateHeaderBlock() {
    DWORD workBytes = static_cast<DWORD>(stride) + 4u;
    if (workBytes < kMinWorkAreaBytes)
        workBytes = kMinWorkAreaBytes;
    // Short of memory, the header block gets the same second chance as the
    // storage and the work buffers: a balancing pass, then one more try.
    const DWORD bytes = kFullHeaderBytes + workBytes;
    HGLOBAL block = nullptr;
    BYTE* data = TakeLockedBlock(bytes, block);
    DWORD reason = ERROR_NOT_ENOUGH_MEMORY;
    if (data == nullptr) {
        reason = BalanceMemoryFor(bytes);
        data = TakeLockedBlock(bytes, block);
    }
    if (data == nullptr) {
        RecordStorageFailure(reason);
        return FALSE;
    }
    headerBlock = block;
    header = reinterpret_cast<BITMAPINFOHEADER*>(data);
    colors = reinterpret_cast<RGBQUAD*>(data + sizeof(BITMAPINFOHEADER));
    workArea = data + kFullHeaderBytes;
    return TRUE;
}

BOOL DibImage::CreateHeader(ImageType newType, LONG width, LONG height, SHORT colorCount, LONG xppm,
                            LONG yppm) {
    // An image that already holds one is left as it is: its header block,
    // palette and storage (perhaps a host's lent block) stay untouched.
    if (headerBlock != nullptr || storage.Size() != 0)
        return FALSE;
    if (width <= 0 || height <= 0)
        return FALSE;
    unsigned long long bits = static_cast<unsigned long long>(BitCountOfType(newType));
    unsigned long long rowBytes = StrideOf(bits, static_cast<unsigned long long>(width));
    DWORD clrUsed = (bits <= 8 && colorCount == 0) ? (1u << bits) : static_cast<DWORD>(colorCount);
    // Colours beyond the table's 256 entries, or a content that one block cannot
    // hand back, are refused before anything is taken.
    if (colorCount < 0 || clrUsed > 256u || rowBytes > 0x7FFFFFFFu ||
        rowBytes * static_cast<unsigned long long>(height) + 40u + 4u * clrUsed > kMaxDibBytes)
        return FALSE;

    NormaliseResolution(xppm, yppm);
    type = newType;
    stride = static_cast<LONG>(rowBytes);
    if (!AllocateHeaderBlock()) {
        Clear();
        return FALSE;
    }
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biCompression = BI_RGB;
    header->biXPelsPerMeter = xppm;
    header->biYPelsPerMeter = yppm;
    header->biClrImportant = 0;
    header->biBitCount = static_cast<WORD>(bits);
    header->biSizeImage = static_cast<DWORD>(stride) * static_cast<DWORD>(height);
    header->biClrUsed = clrUsed;
    headerSize = static_cast<SHORT>(40 + 4 * clrUsed);
    return TRUE;
}

void DibImage::TakeColours(const RGBQUAD* source) {
    if (header->biClrUsed == 0)
        return;
    if (source != nullptr)
        std::memcpy(colors, source, 4u * header->biClrUsed);
    else
        DefaultPalette(type, colors);
    BuildPalette(palette, static_cast<SHORT>(header->biClrUsed), colors);
    AnalysePalette();
}

BOOL DibImage::Create(ImageType newType, LONG width, LONG height, SHORT colorCount,
                      const RGBQUAD* source, LONG xppm, LONG yppm, WORD mode) {
    if (!CreateHeader(newType, width, height, colorCount, xppm, yppm))
        return FALSE;
    if (!storage.Allocate(header->biSizeImage + static_cast<DWORD>(headerSize), mode)) {
        Clear();
        return FALSE;
    }
    TakeColours(source);
    return TRUE;
}

namespace {

// The colour count CreateFromHeader takes a header's colours as: a table
// left unsized is the type's full one. Above 256 when the header states more.
DWORD ColourCountOf(const BITMAPINFOHEADER* hdr) {
    DWORD count = hdr->biClrUsed;
    if (count == 0 && hdr->biBitCount <= 8)
        count = static_cast<DWORD>(PaletteSizeOfType(TypeOfBitCount(hdr->biBitCount)));
    return count;
}

} // namespace

BOOL DibImage::CreateFromHeader(const BITMAPINFOHEADER* hdr, WORD mode) {
    DWORD count = ColourCountOf(hdr);
    if (count > 256u)
        return FALSE;
    return Create(TypeOfBitCount(hdr->biBitCount), hdr->biWidth, hdr->biHeight,
                  static_cast<SHORT>(count), nullptr, hdr->biXPelsPerMeter, hdr->biYPelsPerMeter,
                  mode);
}

BOOL DibImage::CreateOnStorageOf(const BITMAPINFOHEADER* hdr, DibImage* owner, WORD mode) {
    DWORD count = ColourCountOf(hdr);
    if (count > 256u ||
        !CreateHeader(TypeOfBitCount(hdr->biBitCount), hdr->biWidth, hdr->biHeight,
                      static_cast<SHORT>(count), hdr->biXPelsPerMeter, hdr->biYPelsPerMeter))
        return FALSE;
    // Asked after the header block is had, whose allocation may have moved
    // the owner's content out to its file.
    const DWORD needed = header->biSizeImage + static_cast<DWORD>(headerSize);
    SwapBuffer& theirs = owner->storage;
    const bool taken = theirs.MemoryBytes(needed) != nullptr && theirs.ChunkHandle(1) == nullptr &&
                       storage.AttachHandle(theirs.ChunkHandle(0));
    if (taken) {
        // The block stays locked by this image while the owner lets go.
        theirs.DetachHandle();
    } else if (!storage.Allocate(needed, mode)) {
        Clear();
        return FALSE;
    }
    TakeColours(nullptr);
    return TRUE;
}

BOOL DibImage::LoadDib(HGLOBAL block) {
    if (block == nullptr)
        return FALSE;
    Clear();
    if (!storage.AttachLentHandle(block))
        return FALSE;

    // The block is the host's: every figure in its header is checked against
    // the block's real size before anything is read past the header.
    unsigned long long blockBytes = storage.Size();
    BITMAPINFOHEADER host;
    bool valid = blockBytes >= sizeof(BITMAPINFOHEADER);
    unsigned long long rowBytes = 0;
    unsigned long long clrUsed = 0;
    DWORD maskBytes = 0;
    if (valid) {
        storage.ReadBytes(0, sizeof host, reinterpret_cast<BYTE*>(&host));
        type = TypeOfBitCount(host.biBitCount);
        valid = host.biSize == sizeof(BITMAPINFOHEADER) && type != IT_UNKNOWN && host.biWidth > 0 &&
                host.biHeight > 0 && UncompressedLayout(host, storage, maskBytes);
    }
    if (valid) {
        unsigned long long bits = host.biBitCount;
        rowBytes = StrideOf(bits, static_cast<unsigned long long>(host.biWidth));
        clrUsed = host.biClrUsed;
        if (clrUsed == 0 && bits <= 8)
            clrUsed = 1ull << bits;
        unsigned long long pixelBytes = rowBytes * static_cast<unsigned long long>(host.biHeight);
        valid = clrUsed <= static_cast<unsigned long long>(PaletteSizeOfType(type)) &&
                rowBytes <= 0x7FFFFFFFu && pixelBytes <= 0xFFFFFFFFu &&
                40u + maskBytes + 4u * clrUsed + pixelBytes <= blockBytes;
    }
    if (valid) {
        stride = static_cast<LONG>(rowBytes);
        valid = AllocateHeaderBlock() != FALSE;
    }
    if (!valid) {
        storage.DetachHandle();
        Clear();
        return FALSE;
    }

    *header = host;
    header->biXPelsPerMeter = Magnitude(header->biXPelsPerMeter);
    header->biYPelsPerMeter = Magnitude(header->biYPelsPerMeter);
    NormaliseResolution(header->biXPelsPerMeter, header->biYPelsPerMeter);
    header->biSizeImage = static_cast<DWORD>(stride) * static_cast<DWORD>(header->biHeight);
    header->biClrUsed = static_cast<DWORD>(clrUsed);
    headerSize = static_cast<SHORT>(40 + 4 * header->biClrUsed);
    if (header->biClrUsed != 0) {
        storage.ReadBytes(sizeof(BITMAPINFOHEADER), 4u * header->biClrUsed,
                          reinterpret_cast<BYTE*>(colors));
        BuildPalette(palette, static_cast<SHORT>(header->biClrUsed), colors);
        AnalysePalette();
    }
    MarkRecent(&storage, Balancing::skip);
    return TRUE;
}

HGLOBAL DibImage::DetachDib() {
    if (header == nullptr)
        return nullptr;
    storage.WriteBytes(0, static_cast<DWORD>(headerSize), reinterpret_cast<const BYTE*>(header));
    HGLOBAL block = storage.DetachHandle();
    if (block == nullptr)
        return nullptr;
    Clear();
    return block;
}

void DibImage::SetResolution(LONG xppm, LONG yppm) {
    if (header == nullptr)
        return;
    header->biXPelsPerMeter = xppm;
    header->biYPelsPerMeter = yppm;
}

BOOL DibImage::CopyRowsFrom(DibImage* source) {
    // Both in memory: each row straight across, without the work area.
    MemoryRows from = source->RowsInMemory();
    MemoryRows to = RowsInMemory();
    DWORD rowBytes = RowByteCount();
    if (from && to && source->Height() == Height() && source->RowByteCount() == rowBytes) {
        for (LONG y = header->biHeight - 1; y >= 0; --y)
            std::memcpy(to.Row(y), from.Row(y), rowBytes);
        return TRUE;
    }
    for (LONG y = header->biHeight - 1; y >= 0; --y) {
        source->ReadRow(y, workArea);
        WriteRow(y, workArea);
    }
    return TRUE;
}

BOOL DibImage::IsSameFormat(const DibImage* other) const {
    return header->biPlanes == other->header->biPlanes &&
           header->biBitCount == other->header->biBitCount &&
           header->biCompression == other->header->biCompression;
}
