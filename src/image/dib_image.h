// DibImage: the library's one image object. The header and colour table live
// in a small locked block of their own; the whole packed DIB (header region,
// then the rows bottom-up) lives in a SwapBuffer, so the image can be handed
// out as one global memory block without copying. Rows are counted from the
// top of the picture (row 0 is the top row).
#pragma once

#include <cstddef>

#include "framework/cgdi_object.h"
#include "framework/cobject.h"
#include "image/image_type.h"
#include "memory/swap_buffer.h"

// Storage mode every image uses: memory first, then a temporary file.
constexpr WORD kStorageMemoryThenFile = 3;

// The largest packed DIB (header, colour table and rows) an image holds: what
// one memory chunk can hand back as a single block. Larger pages are refused.
constexpr unsigned long long kMaxDibBytes = SwapBuffer::kChunkBytes;

// Fills a header for a type (0 to 8), size and resolution in dots per inch.
void BuildHeader(BITMAPINFOHEADER* out, ImageType type, LONG width, LONG height, SHORT xdpi,
                 SHORT ydpi);
// Whole dots per inch from pixels per metre, truncated to 16 bits.
SHORT DpiOfPelsPerMeter(LONG pelsPerMeter);
// Pixels per metre from whole dots per inch.
LONG PelsPerMeterOfDpi(LONG dpi);

// Fills PaletteSizeOfType(type) entries with the default palette of a type.
BOOL DefaultPalette(ImageType type, RGBQUAD* out);

void ShiftBitsLeft(BYTE* dst, const BYTE* src, int n, int s);
void ShiftBitsLeftCarry(BYTE* dst, const BYTE* src, int n, int s);

// The rows of an image whose content lies in memory: row y (0 = top row)
// begins at top + y * step, the step being minus the stride of the bottom-up
// storage. Empty (top null) when the rows must go through ReadRow/WriteRow.
struct MemoryRows {
    BYTE* top = nullptr;
    ptrdiff_t step = 0;
    explicit operator bool() const { return top != nullptr; }
    BYTE* Row(LONG y) const { return top + static_cast<ptrdiff_t>(y) * step; }
};

class DibImage : public CObject {
public:
    // The header and a full colour table of 256 entries: the header region
    // of an empty image, and where the work area starts in the header block.
    static constexpr SHORT kFullHeaderBytes = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
    // The work area's least size, beyond one row plus 4 bytes: room for the
    // LOGPALETTE of a full colour table (1028 bytes) that BuildPalette makes.
    static constexpr DWORD kMinWorkAreaBytes = 1040;

    DibImage();
    ~DibImage() override;

    void Clear();
    // Builds a blank image in an empty one. An image that already holds one
    // is refused (FALSE) and left exactly as it was; Clear it first.
    BOOL Create(ImageType type, LONG width, LONG height, SHORT colorCount, const RGBQUAD* source,
                LONG xppm, LONG yppm, WORD mode);
    BOOL CreateFromHeader(const BITMAPINFOHEADER* hdr, WORD mode);
    // Builds an empty image as CreateFromHeader does, on the block of owner's
    // storage where owner can give it up: in memory, in one piece, holding at
    // least this image's header region and rows. The block then becomes this
    // image's storage, its bytes as they were, for the caller to lay the rows
    // out in, and owner's storage is empty (its header stays). Otherwise the
    // image gets new storage and owner keeps its block. Whether owner may give
    // its block up at all (a host's lent block) is the caller's to say.
    BOOL CreateOnStorageOf(const BITMAPINFOHEADER* hdr, DibImage* owner, WORD mode);
    // Borrows a host's packed DIB as the storage, without copying the pixels.
    // Refuses, leaving the block untouched, anything it cannot hold safely:
    // rows that are compressed (anything but BI_RGB, or BI_BITFIELDS with the
    // standard masks of 16 and 32 bits) or that the block does not hold. A
    // negative resolution is read as its absolute value.
    BOOL LoadDib(HGLOBAL block);
    // Hands the image out as one packed DIB; the image is then empty.
    HGLOBAL DetachDib();
    BOOL CopyRowsFrom(DibImage* source);
    BOOL IsSameFormat(const DibImage* other) const;
    BOOL SetPalette(HPALETTE palette);
    BOOL BuildPalette(CPalette& target, SHORT count, const RGBQUAD* entries);
    void AnalysePalette();

    BOOL ReadSpan(LONG x0, LONG x1, LONG y, BYTE* dst);
    BOOL WriteSpan(LONG x0, LONG x1, LONG y, const BYTE* src);
    BOOL ReadRow(LONG y, BYTE* dst);
    BOOL WriteRow(LONG y, const BYTE* src);
    SHORT SpanByteCount(SHORT x0, SHORT x1) const;
    // Direct access to the rows of a byte-sized depth while the content is in
    // memory, for the operations' fast paths; empty otherwise. Good until the
    // storage next moves (an allocation may move it to its temporary file).
    MemoryRows RowsInMemory();

    // Copies a rectangle (inclusive, source coordinates; null for the whole
    // image) into another image of the same format at (x, y), clipped to both.
    BOOL CopyRectTo(DibImage* destination, SHORT x, SHORT y, const RECT* rect);
    // Whether this image's own block (in memory, not lent) can become an
    // image of the same format holding the rectangle (inclusive, within the
    // image) whose header region takes headerBytes: each row of it lies at or
    // before where it now lies, so that MoveRectInto can move them in turn.
    bool CanMoveRectInPlace(const RECT& rect, SHORT headerBytes);
    // Moves the rectangle into destination, an image of its size and of this
    // image's format that took this image's block (CreateOnStorageOf, after
    // CanMoveRectInPlace said yes): row by row from the bottom, each to where
    // destination keeps it, its padding cleared, so that destination's rows
    // are the bytes CopyRectTo gives a new image.
    void MoveRectInto(DibImage* destination, const RECT& rect);

    LONG Width() const { return header ? header->biWidth : 0; }
    LONG Height() const { return header ? header->biHeight : 0; }
    int BitCount() const { return header ? header->biBitCount : 0; }
    // Bytes of one pixel of the byte-sized depths (1 for 8 bits, 3 for 24);
    // 0 for the depths that pack several pixels into a byte.
    DWORD BytesPerPixel() const {
        return BitCount() >= 8 ? static_cast<DWORD>(BitCount() + 1) / 8u : 0u;
    }
    // Bytes of one row as ReadRow delivers it, without padding, counted in
    // 32 bits (also for rows wider than SpanByteCount can count).
    DWORD RowByteCount() const {
        return static_cast<DWORD>(
            (static_cast<unsigned long long>(BitCount()) * static_cast<DWORD>(Width()) + 7u) / 8u);
    }

    ImageType Type() const { return type; }
    // Bytes of the header and colour table at the start of the storage.
    SHORT HeaderSize() const { return headerSize; }
    // Bytes of one stored row, padded to 32 bits.
    LONG Stride() const { return stride; }
    // The image's header and colour table; null for an empty image.
    HGLOBAL HeaderBlock() const { return headerBlock; }
    const BITMAPINFOHEADER* Header() const { return header; }
    const RGBQUAD* Colors() const { return colors; }
    // The display palette; lent to other images by detaching and re-attaching.
    CPalette& Palette() { return palette; }
    const CPalette& Palette() const { return palette; }
    // The whole packed DIB: the header region, then the rows bottom-up.
    SwapBuffer& Storage() { return storage; }
    const SwapBuffer& Storage() const { return storage; }
    // Sets both resolutions in pixels per metre.
    void SetResolution(LONG xppm, LONG yppm);

private:
    BOOL AllocateHeaderBlock();
    // Create without the storage: the header block and the header's figures.
    BOOL CreateHeader(ImageType newType, LONG width, LONG height, SHORT colorCount, LONG xppm,
                      LONG yppm);
    // The colour table from source (null: the type's default) and the palette.
    void TakeColours(const RGBQUAD* source);
    DWORD RowOffset(LONG y) const;

    ImageType type = IT_GRAY256;
    SHORT headerSize = kFullHeaderBytes;
    CPalette palette;
    SwapBuffer storage;
    LONG stride = 0;
    HGLOBAL headerBlock = nullptr;
    BITMAPINFOHEADER* header = nullptr;
    RGBQUAD* colors = nullptr;
    BYTE* workArea = nullptr;
};
