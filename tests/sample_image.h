// Images with given pixel bytes for the tests of the row filters, and a
// recorder of the percentages an operation reports.
#pragma once

#include <vector>

#include "image/dib_image.h"

// The unpadded pixel bytes of an image, top row first; byte k of row y is at
// y * width * bytesPerPixel + k.
using SampleBytes = std::vector<BYTE>;

inline int BytesPerPixel(ImageType type) {
    return type == IT_RGB24 ? 3 : 1;
}

// An image of the type holding bytes, top row first. xppm 0 is written into
// the header after creation, which would otherwise take the screen's.
inline DibImage* ImageFromBytes(ImageType type, int width, int height, const SampleBytes& bytes,
                                LONG xppm = 11811) {
    DibImage* image = new DibImage;
    image->Create(type, width, height, 0, nullptr, xppm == 0 ? 11811 : xppm, 11811,
                  kStorageMemoryThenFile);
    image->SetResolution(xppm, 11811);
    size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(BytesPerPixel(type));
    for (int y = 0; y < height; ++y)
        image->WriteRow(y, bytes.data() + static_cast<size_t>(y) * rowBytes);
    return image;
}

// Bytes that vary in small and large steps, so that a filter meets flat
// areas, soft slopes and hard edges.
inline SampleBytes NoisyBytes(size_t count, unsigned seed) {
    SampleBytes out(count);
    unsigned state = seed * 2654435761u + 12345u;
    BYTE level = static_cast<BYTE>(seed * 37u);
    for (size_t k = 0; k < count; ++k) {
        state = state * 1103515245u + 12345u;
        unsigned r = state >> 16;
        if (r % 5 == 0)
            level = static_cast<BYTE>(r >> 3); // a jump
        else
            level = static_cast<BYTE>(level + static_cast<int>(r % 21) - 10);
        out[k] = level;
    }
    return out;
}

// Percentages reported to RecordPercent since the last clear.
inline std::vector<LONG>& RecordedPercents() {
    static std::vector<LONG> percents;
    return percents;
}
inline void RecordPercent(LONG percent) {
    RecordedPercents().push_back(percent);
}

// 100 * row / height for every row, then one final 100.
inline std::vector<LONG> RowProgress(LONG height) {
    std::vector<LONG> out;
    for (LONG j = 0; j < height; ++j)
        out.push_back(static_cast<LONG>(100LL * j / height));
    out.push_back(100);
    return out;
}

#ifndef _WIN32
#include "memory/storage_failure.h"
#include "platform/memory_budget.h"
#include "test_support.h"

// What an operation did on a page when no global block could be had, and
// the storage failure it left recorded.
struct StarvedRun {
    int result;
    std::vector<LONG> percents;
    bool imageUnchanged;
    DWORD failure;
};
template <typename Op> StarvedRun RunStarved(ImageType type, Op op) {
    DibImage* image = MakeImage(type, 31, 5);
    SampleBytes before = ImageRows(image);
    RecordedPercents().clear();
    ClearStorageFailure();
    SetGlobalMemoryBudget(1);
    int result = op(image);
    SetGlobalMemoryBudget(0);
    DWORD failure = StorageFailure();
    ClearStorageFailure();
    StarvedRun run{result, RecordedPercents(), ImageRows(image) == before, failure};
    delete image;
    return run;
}

// Global bytes still taken after an operation succeeded on a page.
template <typename Op> long long BytesLeftTaken(ImageType type, Op op) {
    DibImage* image = MakeImage(type, 31, 5);
    unsigned long long before = GlobalMemoryInUse();
    int result = op(image);
    long long left = static_cast<long long>(GlobalMemoryInUse() - before);
    delete image;
    return result == 1 ? left : -1;
}
#endif
