#include "ops/quarter_turn.h"

#include <cmath>
#include <cstring>

#include "memory/work_buffer.h"
#include "ops/replacement_image.h"

bool IsQuarterTurn(double angle, int& quarters) {
    double turns = angle / 90.0;
    if (!std::isfinite(turns) || turns != std::floor(turns))
        return false;
    long whole = static_cast<long>(turns);
    quarters = static_cast<int>(((whole % 4) + 4) % 4);
    return true;
}

namespace {

// The source pixel (x, y) that lands on (dx, dy) of the turned picture of a
// width x height source.
void SourceOf(int quarters, LONG dx, LONG dy, LONG width, LONG height, LONG& x, LONG& y) {
    switch (quarters) {
    case 1: // counter-clockwise: the right column becomes the top row
        x = width - 1 - dy;
        y = dx;
        break;
    case 2:
        x = width - 1 - dx;
        y = height - 1 - dy;
        break;
    default: // 3, clockwise: the left column becomes the top row
        x = dy;
        y = height - 1 - dx;
        break;
    }
}

} // namespace

int QuarterTurn(DibImage*& image, int quarters, ProgressFunction progress) {
    if (quarters == 0) {
        progress(100);
        return 1;
    }
    const LONG width = image->Width(), height = image->Height();
    const bool across = quarters != 2;
    const LONG newWidth = across ? height : width, newHeight = across ? width : height;
    const DWORD pixel = image->BytesPerPixel();
    DibImage* turned = MakeReplacementImage(image, newWidth, newHeight);
    if (turned == nullptr)
        return 0;
    if (across)
        turned->SetResolution(image->Header()->biYPelsPerMeter, image->Header()->biXPelsPerMeter);
    MemoryRows from = image->RowsInMemory();
    MemoryRows to = turned->RowsInMemory();
    // Rows that go through their files: one row buffer of each image, the
    // source row read for every pixel it gives.
    GlobalBlock sourceBlock, targetBlock;
    BYTE* sourceRow = nullptr;
    BYTE* targetRow = nullptr;
    if (!from || !to) {
        sourceRow = AllocWorkBuffer(sourceBlock, GMEM_MOVEABLE, image->RowByteCount());
        targetRow = AllocWorkBuffer(targetBlock, GMEM_MOVEABLE, turned->RowByteCount());
        if (sourceRow == nullptr || targetRow == nullptr) {
            delete turned;
            return 0;
        }
    }
    for (LONG dy = 0; dy < newHeight; ++dy) {
        BYTE* out = to ? to.Row(dy) : targetRow;
        LONG loaded = -1;
        for (LONG dx = 0; dx < newWidth; ++dx) {
            LONG x = 0, y = 0;
            SourceOf(quarters, dx, dy, width, height, x, y);
            const BYTE* in = nullptr;
            if (from) {
                in = from.Row(y);
            } else {
                if (y != loaded && !image->ReadRow(y, sourceRow)) {
                    delete turned;
                    return 0;
                }
                loaded = y;
                in = sourceRow;
            }
            std::memcpy(out + static_cast<size_t>(dx) * pixel, in + static_cast<size_t>(x) * pixel,
                        pixel);
        }
        if (!to && !turned->WriteRow(dy, targetRow)) {
            delete turned;
            return 0;
        }
        progress(static_cast<LONG>((100LL * (dy + 1)) / newHeight));
    }
    ReplaceImage(image, turned);
    return 1;
}
