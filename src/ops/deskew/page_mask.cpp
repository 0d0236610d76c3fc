// Building the page mask: grey levels, a 3x3 median against specks, an edge
// kernel that lights up bright pixels on a darker diagonal surround, a
// threshold, and the blanking of the strips along the image border, where the
// image's own edge would otherwise pass for content.
#include "ops/deskew/page_mask.h"

#include <cstdint>
#include <cstring>

#include "memory/work_buffer.h"
#include "ops/deskew/page_mask_rows.h"
#include "ops/row_bands.h"

namespace {

constexpr DWORD kZeroFilled = GMEM_MOVEABLE | GMEM_ZEROINIT;

// The edge kernel: four times the centre less the four diagonal neighbours.
constexpr LONG kEdgeKernelSize = 3;
constexpr LONG kEdgeKernelDivisor = 1;
constexpr LONG kEdgeKernelCoefficients[9] = {-1, 0, -1, 0, 4, 0, -1, 0, -1};

// Widths of the strips that BlankFrame clears along each border.
constexpr LONG kTopStripRows = 5;
constexpr LONG kBottomStripRows = 4;
constexpr LONG kLeftStripColumns = 6;
constexpr LONG kRightStripColumns = 8;

size_t MaskBytes(LONG width, LONG height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

void Report(ProgressFunction progress, LONG percent) {
    if (progress != nullptr)
        progress(percent);
}

void ClearPixel(BYTE* mask, LONG width, LONG height, LONG x, LONG y) {
    if (x >= 0 && y >= 0 && x < width && y < height)
        MaskRow(mask, width, height, y)[x] = 0;
}

// The edge kernel in its own zero-filled block; null when that cannot be had.
EdgeKernel* MakeEdgeKernel(GlobalBlock& block) {
    BYTE* bytes = AllocWorkBuffer(block, kZeroFilled, sizeof(EdgeKernel));
    if (bytes == nullptr)
        return nullptr;
    EdgeKernel* kernel = reinterpret_cast<EdgeKernel*>(bytes);
    kernel->size = kEdgeKernelSize;
    kernel->divisor = kEdgeKernelDivisor;
    std::memcpy(kernel->coefficients, kEdgeKernelCoefficients, sizeof kEdgeKernelCoefficients);
    return kernel;
}

bool AllSet(const BYTE* mask, LONG width, LONG height, const LONG (&xs)[3], const LONG (&ys)[3]) {
    for (int i = 0; i < 3; ++i)
        if (!MaskPixelSet(mask, width, height, xs[i], ys[i]))
            return false;
    return true;
}

} // namespace

BYTE* AllocMaskBuffer(GlobalBlock& block, unsigned long long bytes) {
    if (bytes == 0 || bytes > 0xFFFFFFFFull || bytes > static_cast<unsigned long long>(SIZE_MAX))
        return nullptr;
    return AllocWorkBuffer(block, kZeroFilled, static_cast<DWORD>(bytes));
}

BYTE* AllocPageMask(GlobalBlock& block, const DibImage* image) {
    if (image == nullptr || image->Header() == nullptr)
        return nullptr;
    return AllocMaskBuffer(block, static_cast<unsigned long long>(image->Width()) *
                                      static_cast<unsigned long long>(image->Height()));
}

int BuildPageMask(DibImage* image, BYTE* mask, ProgressFunction progress) {
    if (image->Type() != IT_RGB24 && image->Type() != IT_GRAY256)
        return 0;
    GlobalBlock kernelBlock;
    EdgeKernel* kernel = MakeEdgeKernel(kernelBlock);
    if (kernel == nullptr)
        return 0;
    int swept = SweepPageMask(image, mask, kernel->coefficients, kPageMaskThreshold);
    kernelBlock.Free();
    if (!swept)
        return 0;
    Report(progress, 10);
    Report(progress, 20);
    Report(progress, 30);
    BlankFrame(mask, image->Width(), image->Height());
    Report(progress, 40);
    return 1;
}

int BuildPageMaskInSteps(DibImage* image, BYTE* mask, ProgressFunction progress) {
    LONG width = image->Width();
    LONG height = image->Height();
    if (image->Type() == IT_RGB24) {
        if (!ConvertToGrey(image, mask))
            return 0;
    } else if (image->Type() == IT_GRAY256) {
        for (LONG y = height - 1; y >= 0; --y)
            image->ReadRow(y, MaskRow(mask, width, height, y));
    } else {
        return 0;
    }

    MedianFilter3x3(mask, width, height);
    Report(progress, 10);

    GlobalBlock kernelBlock;
    EdgeKernel* kernel = MakeEdgeKernel(kernelBlock);
    if (kernel == nullptr)
        return 0;
    // Without its copy the edge step cannot run, and a mask of the grey
    // levels would misplace the page: no mask then.
    int convolved =
        Convolve(mask, width, height, kernel->size, kernel->divisor, kernel->coefficients);
    kernelBlock.Free();
    if (!convolved)
        return 0;
    Report(progress, 20);

    Threshold(mask, kPageMaskThreshold, width, height);
    Report(progress, 30);

    BlankFrame(mask, width, height);
    Report(progress, 40);
    return 1;
}

int ConvertToGrey(DibImage* image, BYTE* mask) {
    if (image->Type() != IT_RGB24)
        return 0;
    LONG width = image->Width();
    LONG height = image->Height();
    GlobalBlock rowBlock;
    BYTE* row = AllocWorkBuffer(rowBlock, kZeroFilled, 3u * static_cast<DWORD>(width));
    if (row == nullptr)
        return 0;
    // An image in memory is read where it lies (taken after the row buffer,
    // whose allocation may have moved it out).
    MemoryRows inMemory = image->RowsInMemory();
    if (inMemory) {
        // Each mask row comes from its image row alone: bands of rows.
        ForEachRowBand(
            height,
            [&](LONG first, LONG end, RowBandTally&) {
                for (LONG y = end - 1; y >= first; --y)
                    GreyRow(inMemory.Row(y), static_cast<size_t>(width),
                            MaskRow(mask, width, height, y));
            },
            nullptr);
        return 1;
    }
    for (LONG y = height - 1; y >= 0; --y) {
        image->ReadRow(y, row);
        GreyRow(row, static_cast<size_t>(width), MaskRow(mask, width, height, y));
    }
    return 1;
}

BYTE MedianOfNine(BYTE* values) {
    for (int i = 0; i < 5; ++i)
        for (int j = i; j < 9; ++j)
            if (values[j] < values[i]) {
                BYTE t = values[i];
                values[i] = values[j];
                values[j] = t;
            }
    return values[4];
}

void MedianFilter3x3Plain(BYTE* mask, LONG width, LONG height) {
    if (width < 3 || height < 3)
        return;
    size_t w = static_cast<size_t>(width);
    BYTE block[9];
    // Mask rows 1 to height - 2 in their own order: image rows height - 2 up
    // to 1. The row before (below in the picture) already holds new values.
    for (LONG r = 1; r < height - 1; ++r) {
        const BYTE* before = mask + static_cast<size_t>(r - 1) * w;
        BYTE* row = mask + static_cast<size_t>(r) * w;
        const BYTE* after = row + w;
        for (LONG c = 1; c < width - 1; ++c) {
            block[0] = before[c - 1];
            block[1] = before[c];
            block[2] = before[c + 1];
            block[3] = row[c - 1];
            block[4] = row[c];
            block[5] = row[c + 1];
            block[6] = after[c - 1];
            block[7] = after[c];
            block[8] = after[c + 1];
            row[c] = MedianOfNine(block);
        }
    }
}

int ConvolvePlain(BYTE* mask, LONG width, LONG height, LONG size, LONG divisor,
                  const LONG* coefficients) {
    if (size < 1 || size > 5 || divisor == 0)
        return 0;
    GlobalBlock copyBlock;
    BYTE* copy =
        AllocWorkBuffer(copyBlock, kZeroFilled, static_cast<DWORD>(MaskBytes(width, height)));
    if (copy == nullptr)
        return 0;
    std::memcpy(copy, mask, MaskBytes(width, height));

    size_t w = static_cast<size_t>(width);
    LONG b = size / 2;
    for (LONG r = b; r < height - b; ++r) {
        for (LONG c = b; c < width - b; ++c) {
            long long sum = 0;
            const LONG* k = coefficients;
            for (LONG i = 0; i < size; ++i) {
                const BYTE* source = copy + static_cast<size_t>(r - b + i) * w + (c - b);
                for (LONG j = 0; j < size; ++j)
                    sum += static_cast<long long>(source[j]) * *k++;
            }
            long long value = sum / divisor;
            mask[static_cast<size_t>(r) * w + static_cast<size_t>(c)] =
                value >= 255 ? 255
                : value <= 0 ? 0
                             : static_cast<BYTE>(value);
        }
    }
    return 1;
}

void Threshold(BYTE* mask, int level, LONG width, LONG height) {
    size_t w = static_cast<size_t>(width);
    ForEachRowBand(
        height,
        [&](LONG first, LONG end, RowBandTally&) {
            BYTE* from = mask + static_cast<size_t>(first) * w;
            size_t bytes = static_cast<size_t>(end - first) * w;
            ThresholdRow(from, bytes, level, from);
        },
        nullptr);
}

void BlankFrame(BYTE* mask, LONG width, LONG height) {
    // Each strip is tested and cleared one column or row at a time, over the
    // whole length of its border, before the next strip starts. Tested pixels
    // outside a small mask count as clear. A column or row is kept where the
    // three pixels tested for it are set: for the top strip the row just
    // below it and the two rows inside it above that, for the other strips
    // the three rows or columns just beyond it.
    for (LONG x = 0; x < width; ++x) {
        if (AllSet(mask, width, height, {x, x, x},
                   {kTopStripRows, kTopStripRows - 1, kTopStripRows - 2}))
            continue;
        for (LONG y = 0; y < kTopStripRows; ++y)
            ClearPixel(mask, width, height, x, y);
    }
    for (LONG x = 0; x < width; ++x) {
        if (AllSet(mask, width, height, {x, x, x},
                   {height - kBottomStripRows - 1, height - kBottomStripRows - 2,
                    height - kBottomStripRows - 3}))
            continue;
        for (LONG y = height - kBottomStripRows; y <= height - 1; ++y)
            ClearPixel(mask, width, height, x, y);
    }
    for (LONG y = 0; y < height; ++y) {
        if (AllSet(mask, width, height,
                   {kLeftStripColumns, kLeftStripColumns + 1, kLeftStripColumns + 2}, {y, y, y}))
            continue;
        for (LONG x = 0; x < kLeftStripColumns; ++x)
            ClearPixel(mask, width, height, x, y);
    }
    for (LONG y = 0; y < height; ++y) {
        if (AllSet(mask, width, height,
                   {width - kRightStripColumns - 1, width - kRightStripColumns - 2,
                    width - kRightStripColumns - 3},
                   {y, y, y}))
            continue;
        for (LONG x = width - kRightStripColumns; x <= width - 1; ++x)
            ClearPixel(mask, width, height, x, y);
    }
}
