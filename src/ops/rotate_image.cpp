// Rotation by inverse mapping: every pixel of the new image is traced back to
// a source position in 12-bit fixed point (4096 = 1.0) and takes the value
// interpolated between the two neighbouring pixels of one source row. The
// row is the integer part of the source y; rows are not blended. A positive
// angle turns the picture counter-clockwise as seen on the screen, which
// straightens content whose horizontal lines fall toward the right.
#include "ops/rotate_image.h"

#include <cmath>
#include <cstring>

#include "memory/work_buffer.h"
#include "ops/angle_units.h"
#include "ops/replacement_image.h"
#include "ops/rotate_fixed_point.h"
#include "ops/rotate_row_cache.h"

namespace {

// The bounding box of the turned picture, rounded to the nearest integer.
// False when it is no usable image size.
bool RotatedSize(LONG width, LONG height, double angle, LONG& newWidth, LONG& newHeight) {
    double w = static_cast<double>(width);
    double h = static_cast<double>(height);
    double across = angle * kRadiansPerDegree;
    double along = (90.0 - angle) * kRadiansPerDegree;
    double x = w * std::cos(across) + h * std::cos(along) + 0.5;
    double y = w * std::sin(across) + h * std::sin(along) + 0.5;
    // Sizes below one pixel make no image; truncating a size beyond 32 bits
    // would be undefined.
    if (!(x >= 1.0 && x < 2147483648.0 && y >= 1.0 && y < 2147483648.0))
        return false;
    newWidth = static_cast<LONG>(x);
    newHeight = static_cast<LONG>(y);
    return true;
}

} // namespace

int RotatePassPlain(DibImage* source, DibImage* target, double angle, ProgressFunction progress,
                    int bits) {
    if (source->BitCount() != bits || target->BitCount() != bits)
        return 0;
    LONG width = source->Width();
    LONG height = source->Height();
    LONG newWidth = target->Width();
    LONG newHeight = target->Height();
    if (!FitsFixedPoint(width, height, newWidth, newHeight))
        return 0;
    DWORD sourceRowBytes = source->RowByteCount();
    DWORD targetRowBytes = target->RowByteCount();

    GlobalBlock cacheBlock;
    GlobalBlock rowBlock;
    BYTE* cache = AllocWorkBuffer(cacheBlock, GMEM_MOVEABLE | GMEM_ZEROINIT, 2u * sourceRowBytes);
    if (cache == nullptr)
        return 0;
    BYTE* out = AllocWorkBuffer(rowBlock, GMEM_MOVEABLE | GMEM_ZEROINIT, targetRowBytes);
    if (out == nullptr)
        return 0;

    RotationRowCache rows(source, cache);
    RotationSteps steps(angle, width, height, newWidth, newHeight);
    const LONG cosQ = steps.cosQ;
    const LONG sinQ = steps.sinQ;
    const int bytesPerPixel = bits / 8;
    rows.TakeWindow(newWidth, sinQ);

    for (LONG i = 0; i < newHeight; ++i) {
        progress(static_cast<LONG>(100ull * static_cast<unsigned long long>(i) /
                                   static_cast<unsigned long long>(newHeight)));
        std::memset(out, kWhite, targetRowBytes);
        LONG fx = steps.RowStartX(i);
        LONG fy = steps.RowStartY(i);
        BYTE* pixel = out;
        for (LONG j = 0; j < newWidth; ++j, fx += cosQ, fy += sinQ, pixel += bytesPerPixel) {
            LONG xi = fx >> kFractionBits;
            LONG yi = fy >> kFractionBits;
            LONG xf = fx & kFractionMask;
            LONG yf = fy & kFractionMask;
            LONG yr = yf > kFixedHalf ? yi + 1 : yi;
            if (xi < 0 || xi > width - 2 || yi < 0 || yr > height - 1)
                continue;
            const BYTE* p0 = rows.Row(yi) + static_cast<size_t>(xi) * bytesPerPixel;
            const BYTE* p1 = p0 + bytesPerPixel;
            for (int b = 0; b < bytesPerPixel; ++b)
                pixel[b] =
                    static_cast<BYTE>((p0[b] * (kFixedOne - xf) + p1[b] * xf) >> kFractionBits);
        }
        target->WriteRow(i, out);
    }
    progress(100);
    return 1;
}

int RotatePass24(DibImage* source, DibImage* target, double angle, ProgressFunction progress) {
    if (source->RowsInMemory())
        return RotatePassInMemory(source, target, angle, progress, 24);
    return RotatePassPlain(source, target, angle, progress, 24);
}

int RotatePass8(DibImage* source, DibImage* target, double angle, ProgressFunction progress) {
    if (source->RowsInMemory())
        return RotatePassInMemory(source, target, angle, progress, 8);
    return RotatePassPlain(source, target, angle, progress, 8);
}

int RotateImage(DibImage*& image, double angle, ProgressFunction progress) {
    return RotateImage(image, angle, progress, kSmallestRotation);
}

int RotateImage(DibImage*& image, double angle, ProgressFunction progress, double smallest) {
    double size = std::fabs(angle);
    if (!(size >= smallest)) {
        // Too small to turn (or not a number): full progress, nothing changed.
        for (LONG percent = 0; percent < 100; ++percent)
            progress(percent);
        progress(100);
        return 1;
    }
    if (image == nullptr || image->Header() == nullptr)
        return 0;
    LONG newWidth = 0;
    LONG newHeight = 0;
    if (!RotatedSize(image->Width(), image->Height(), size, newWidth, newHeight) ||
        !FitsFixedPoint(image->Width(), image->Height(), newWidth, newHeight))
        return 0;
    DibImage* rotated = MakeReplacementImage(image, newWidth, newHeight);
    if (rotated == nullptr)
        return 0;
    int done = 0;
    try {
        done = image->Type() == IT_RGB24 ? RotatePass24(image, rotated, angle, progress)
                                         : RotatePass8(image, rotated, angle, progress);
    } catch (...) {
        // A progress function that throws (a run the user stops) takes the
        // half-turned image with it.
        delete rotated;
        throw;
    }
    if (!done) {
        delete rotated;
        return 0;
    }
    ReplaceImage(image, rotated);
    return 1;
}
