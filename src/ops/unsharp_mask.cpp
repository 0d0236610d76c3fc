// Unsharp mask: every sample gets amount / 400 of a high-pass value added,
// h = 4 s - 2 r - l - u (up -1, left -1, centre +4, right -2; the row below
// does not enter). Each byte is a sample of its own; its neighbours are the
// same channel in the neighbouring pixels. The image is walked top to bottom
// with a window of three padded rows (above, current, below) whose margin of
// one pixel repeats the row's first and last pixel, so that the edge pixels
// are their own outer neighbours and the top row its own upper neighbour.
#include "ops/unsharp_mask.h"

#include "memory/work_buffer.h"

namespace {

// The amount is counted in 400ths of the high-pass value.
constexpr int kAmountDivisor = 400;
// Every non-zero high-pass value already drives a sample past 0 or 255 at
// this amount: |h| >= 1 gives |amount * h| / 400 >= 256. Amounts beyond it
// are held here, which keeps the product within 32 bits without changing
// any output byte.
constexpr int kSaturatingAmount = kAmountDivisor * 256;

BYTE ClampByte(int v) {
    return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

void LoadPaddedRow(DibImage*& image, LONG row, BYTE* buffer, int p) {
    DWORD g = image->BytesPerPixel();
    DWORD w = image->RowByteCount();
    DWORD margin = static_cast<DWORD>(p) * g;
    BYTE* pixels = buffer + margin;
    image->ReadRow(row, pixels);
    const BYTE* first = pixels;
    const BYTE* last = pixels + w - g;
    for (DWORD k = 0; k < margin; ++k) {
        buffer[k] = first[k % g];
        pixels[w + k] = last[k % g];
    }
}

int UnsharpMaskPlain(DibImage*& image, int amount, ProgressFunction progress, int report) {
    DWORD g = image->BytesPerPixel();
    DWORD w = image->RowByteCount();
    DWORD lineBytes = w + 2u * g + 1u;
    LONG height = image->Height();

    GlobalBlock blocks[4];
    BYTE* top = AllocWorkBuffer(blocks[0], GMEM_MOVEABLE, lineBytes);
    BYTE* middle = top != nullptr ? AllocWorkBuffer(blocks[1], GMEM_MOVEABLE, lineBytes) : nullptr;
    BYTE* bottom =
        middle != nullptr ? AllocWorkBuffer(blocks[2], GMEM_MOVEABLE, lineBytes) : nullptr;
    BYTE* output =
        bottom != nullptr ? AllocWorkBuffer(blocks[3], GMEM_MOVEABLE, lineBytes) : nullptr;

    int result = 0;
    if (output != nullptr) {
        if (amount > kSaturatingAmount)
            amount = kSaturatingAmount;
        if (amount < -kSaturatingAmount)
            amount = -kSaturatingAmount;

        LoadPaddedRow(image, 0, bottom, 1);
        for (DWORD k = 0; k < lineBytes; ++k)
            middle[k] = top[k] = bottom[k];

        for (LONG j = 0; j < height; ++j) {
            if (report != 0)
                progress(static_cast<LONG>(100LL * j / height));
            BYTE* leaving = top;
            top = middle;
            middle = bottom;
            bottom = leaving;
            if (j + 1 < height)
                LoadPaddedRow(image, j + 1, bottom, 1);

            const BYTE* up = top + g;
            const BYTE* left = middle;
            const BYTE* centre = middle + g;
            const BYTE* right = middle + 2u * g;
            for (DWORD k = 0; k < w; ++k) {
                int s = centre[k];
                int h = 4 * s - 2 * right[k] - left[k] - up[k];
                output[k] = ClampByte(s + amount * h / kAmountDivisor);
            }
            image->WriteRow(j, output);
        }
        result = 1;
    }

    for (GlobalBlock& block : blocks)
        block.Free();
    if (report != 0)
        progress(100);
    return result;
}
