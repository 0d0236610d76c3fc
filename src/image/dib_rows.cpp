// Row and span access of DibImage in every bit depth: rows counted from the
// top, stored bottom-up, packed depths shifted into and out of place.
#include "image/dib_image.h"

// Row 0 is stored last. With a header region of 1064 bytes, a stride of 4 and 3 rows, row 0 begins
// at 1064 + 2 * 4 = 1072 and row 2 at 1064. y must already be checked against the height.
DWORD DibImage::RowOffset(LONG y) const {
    return static_cast<DWORD>(headerSize) +
           static_cast<DWORD>(header->biHeight - 1 - y) * static_cast<DWORD>(stride);
}

// Reads x0 to x1 inclusive, given in either order. In the packed depths dst is an input too: bits
// behind the last pixel in its final byte keep the value the caller had there.
BOOL DibImage::ReadSpan(LONG x0, LONG x1, LONG y, BYTE* dst) {
    DWORD width = static_cast<DWORD>(header->biWidth);
    // Taken as unsigned, a negative coordinate becomes huge, so one comparison covers both ends of
    // the range.
    if (static_cast<DWORD>(y) >= static_cast<DWORD>(header->biHeight) ||
        static_cast<DWORD>(x0) >= width || static_cast<DWORD>(x1) >= width)
        return FALSE;
    if (x1 < x0) {
        LONG t = x0;
        x0 = x1;
        x1 = t;
    }
    DWORD row = RowOffset(y);
    int bits = header->biBitCount;
    if (bits >= 8) {
        DWORD bytesPerPixel = BytesPerPixel();
        return storage.ReadBytes(row + static_cast<DWORD>(x0) * bytesPerPixel,
                                 static_cast<DWORD>(x1 - x0 + 1) * bytesPerPixel, dst);
    }
    // 1 and 4 bits: the span is packed from the first bit of dst.
    int perByte = bits == 1 ? 8 : 2;
    int shift = bits == 1 ? x0 % 8 : (x0 % 2) * 4;
    int n = (x1 - x0) / perByte + 1;
    BYTE saved = dst[n - 1];
    if (!storage.ReadBytes(row + static_cast<DWORD>(x0 / perByte), static_cast<DWORD>(n), dst))
        return FALSE;
    if (shift != 0) {
        ShiftBitsLeft(dst, dst, n, shift);
        // n counts the bytes of the packed result, but an unaligned span can touch one stored byte
        // more. For 1 bit, x0 = 5 and x1 = 12 give n = 1 and shift = 5 while two bytes are
        // touched, so the result is byte 0 << 5 joined with byte 1 >> 3.
        if (x1 / perByte - x0 / perByte + 1 > n) {
            DWORD lastByte = row + static_cast<DWORD>(x1 / perByte);
            dst[n - 1] = static_cast<BYTE>((storage.GetByte(lastByte - 1) << shift) |
                                           (storage.GetByte(lastByte) >> (8 - shift)));
        }
    }
    // k is the number of bits used in the final byte: three 4-bit pixels give 12 % 8 = 4, so top
    // is 0xF0 and the low half comes from saved.
    int k = ((x1 - x0 + 1) * bits) % 8;
    if (k != 0) {
        BYTE top = static_cast<BYTE>(0xFF << (8 - k));
        dst[n - 1] = static_cast<BYTE>((dst[n - 1] & top) | (saved & ~top));
    }
    return TRUE;
}

BOOL DibImage::WriteSpan(LONG x0, LONG x1, LONG y, const BYTE* src) {
    // Callers pass 0 <= x0 <= x1 < width and a row inside the image; anything
    // else would write outside the row, so it is refused.
    DWORD width = static_cast<DWORD>(header->biWidth);
    if (static_cast<DWORD>(y) >= static_cast<DWORD>(header->biHeight) ||
        static_cast<DWORD>(x0) >= width || static_cast<DWORD>(x1) >= width || x1 < x0)
        return FALSE;
    DWORD row = RowOffset(y);
    int bits = header->biBitCount;
    if (bits >= 8) {
        DWORD bytesPerPixel = BytesPerPixel();
        return storage.WriteBytes(row + static_cast<DWORD>(x0) * bytesPerPixel,
                                  static_cast<DWORD>(x1 - x0 + 1) * bytesPerPixel, src)
                   ? TRUE
                   : FALSE;
    }
    if (bits == 1) {
        int b = x0 % 8;
        DWORD first = row + static_cast<DWORD>(x0 / 8);
        DWORD last = row + static_cast<DWORD>(x1 / 8);
        BYTE keep = static_cast<BYTE>(0xFF >> ((x1 + 1) % 8));
        // Read before anything is written: if the span starts and ends in one byte, writing the
        // first byte also overwrites the pixels right of x1. For x0 = 2 and x1 = 4, keep is 0x07,
        // and those three pixels are put back at the end.
        BYTE saved = static_cast<BYTE>(storage.GetByte(last) & keep);
        LONG next = x0;
        if (b != 0) {
            storage.PutByte(first, static_cast<BYTE>((storage.GetByte(first) & (0xFF << (8 - b))) |
                                                     (src[0] >> b)));
            ++first;
            next = x0 - b + 8;
            if (next <= x1) {
                int m = (x1 - next) / 8 + 1;
                // The carry variant also reads src[m], so it is used only if src, which holds (x1
                // - x0) / 8 + 1 bytes, reaches that far. With x0 = 5 and x1 = 12, m is 1 and src
                // has one byte, so the plain shift is taken.
                if ((x1 - x0) / 8 >= m)
                    ShiftBitsLeftCarry(workArea, src, m, 8 - b);
                else
                    ShiftBitsLeft(workArea, src, m, 8 - b);
                src = workArea;
            }
        }
        if (next <= x1)
            storage.WriteBytes(first, static_cast<DWORD>((x1 - next) / 8 + 1), src);
        if (keep != 0xFF)
            storage.PutByte(last, static_cast<BYTE>(saved | (storage.GetByte(last) & ~keep)));
        return TRUE;
    }
    if (bits == 4) {
        DWORD first = row + static_cast<DWORD>(x0 / 2);
        if (x0 % 2 != 0) {
            storage.PutByte(first,
                            static_cast<BYTE>((storage.GetByte(first) & 0xF0) | (src[0] >> 4)));
            ++x0;
            ++first;
            if (x0 <= x1) {
                int m = (x1 - x0) / 2 + 1;
                // One source pixel is already used, so an even number of remaining pixels means
                // that src has m + 1 bytes and the last shifted byte needs the high half of
                // src[m].
                if ((x1 - x0) % 2 != 0)
                    ShiftBitsLeftCarry(workArea, src, m, 4);
                else
                    ShiftBitsLeft(workArea, src, m, 4);
                src = workArea;
            }
        }
        if (x0 > x1)
            return TRUE;
        DWORD whole = static_cast<DWORD>(x1 - x0 + 1) / 2u;
        if (whole > 0)
            storage.WriteBytes(first, whole, src);
        // An even x1 is the left pixel of its byte, so only the high half is replaced and the
        // right neighbour stays.
        if (x1 % 2 == 0) {
            DWORD lastByte = first + whole;
            storage.PutByte(lastByte, static_cast<BYTE>((src[whole] & 0xF0) |
                                                        (storage.GetByte(lastByte) & 0x0F)));
        }
        return TRUE;
    }
    return FALSE;
}

BOOL DibImage::ReadRow(LONG y, BYTE* dst) {
    return ReadSpan(0, header->biWidth - 1, y, dst);
}

BOOL DibImage::WriteRow(LONG y, const BYTE* src) {
    return WriteSpan(0, header->biWidth - 1, y, src);
}

SHORT DibImage::SpanByteCount(SHORT x0, SHORT x1) const {
    if (x1 < x0) {
        SHORT t = x0;
        x0 = x1;
        x1 = t;
    }
    LONG width = header->biWidth;
    // Through WORD a negative x0 becomes 32768 or more, which lies outside an image of up to 32768
    // columns. An x1 beyond the image is instead cut to the last column.
    if (static_cast<DWORD>(static_cast<WORD>(x0)) >= static_cast<DWORD>(width))
        return 0;
    LONG last = x1 < width - 1 ? x1 : width - 1;
    LONG n = last - x0 + 1;
    switch (header->biBitCount) {
    case 1:
        return static_cast<SHORT>((n + 7) / 8);
    case 4:
        return static_cast<SHORT>((4 * n + 7) / 8);
    case 8:
        return static_cast<SHORT>(n);
    case 24:
        return static_cast<SHORT>(3 * n);
    default:
        return 0;
    }
}

MemoryRows DibImage::RowsInMemory() {
    MemoryRows rows;
    if (header == nullptr || BitCount() < 8 || Height() <= 0 ||
        stride < static_cast<LONG>(RowByteCount()))
        return rows;
    // Every row must lie in the one block, as ReadRow would find it.
    unsigned long long end = static_cast<unsigned long long>(static_cast<DWORD>(headerSize)) +
                             static_cast<unsigned long long>(Height()) * static_cast<DWORD>(stride);
    // The end is summed in 64 bits, so a size that does not fit a DWORD gives empty rows instead
    // of wrapping round to a small number.
    BYTE* content = end <= 0xFFFFFFFFull ? storage.MemoryBytes(static_cast<DWORD>(end)) : nullptr;
    if (content == nullptr)
        return rows;
    rows.top = content + RowOffset(0);
    rows.step = -static_cast<ptrdiff_t>(stride);
    return rows;
}
