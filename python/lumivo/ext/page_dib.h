// Pages as the package hands them around (packed pixels, rows top-down, RGB
// or grey) and as the library exchanges them (a packed DIB in a global block:
// 40-byte header, colour table, BGR rows bottom-up padded to four bytes).
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct PageFormat {
    long width = 0;
    long height = 0;
    int channels = 1; // 1 grey, 3 RGB
    int xDpi = 96;
    int yDpi = 96;
};

// A new packed DIB of the page (height rows of width * channels bytes): 8-bit
// with the grey ramp, or 24-bit without a colour table. Throws LibraryFailure
// when the page is too large for a DIB or memory is short. The caller frees
// the block.
HGLOBAL PackedDibOfPage(const PageFormat& format, const uint8_t* pixels);

// The format of a packed DIB of 8-bit grey or 24-bit colour. Throws
// LibraryFailure for a block that is not one of those.
PageFormat FormatOfPackedDib(HGLOBAL dib);
// Copies its pixels out, top row first, RGB order, rows not padded.
void CopyPixelsOfPackedDib(HGLOBAL dib, uint8_t* out);

// A global block that is freed when it goes out of scope unless released.
class OwnedBlock {
public:
    explicit OwnedBlock(HGLOBAL block = nullptr) : block_(block) {}
    ~OwnedBlock() { Reset(nullptr); }
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;
    HGLOBAL Get() const { return block_; }
    void Reset(HGLOBAL block) {
        if (block_ != nullptr)
            GlobalFree(block_);
        block_ = block;
    }
    HGLOBAL Release() {
        HGLOBAL block = block_;
        block_ = nullptr;
        return block;
    }

private:
    HGLOBAL block_;
};
