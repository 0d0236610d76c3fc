// Finding the extreme points of a page mask's content: the topmost,
// bottommost, leftmost and rightmost solid pixels, which the skew walks start
// from and the crop cuts to.
#include "ops/deskew/page_extremes.h"

#include <cstdint>
#include <cstring>

#include "ops/deskew/page_mask.h"

namespace {

// Set pixels in a 3x3 block, the pixel itself included, that make it solid.
constexpr int kSolidBlockCount = 4;

// Whether the eight bytes at p are all clear.
bool ClearWord(const BYTE* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word == 0;
}

// The first qualifying pixel of row y from column x on (up to last), or -1.
LONG FirstSolid(const BYTE* mask, LONG width, LONG height, LONG y, LONG x, LONG last) {
    const BYTE* row = MaskRow(mask, width, height, y);
    while (x <= last) {
        if (x + 8 <= last + 1 && ClearWord(row + x)) {
            x += 8;
            continue;
        }
        if (row[x] != 0 && IsSolidPixel(mask, width, height, x, y))
            return x;
        ++x;
    }
    return -1;
}

// The last qualifying pixel of row y from column x down to first, or -1.
LONG LastSolid(const BYTE* mask, LONG width, LONG height, LONG y, LONG x, LONG first) {
    const BYTE* row = MaskRow(mask, width, height, y);
    while (x >= first) {
        if (x - 8 >= first - 1 && ClearWord(row + x - 7)) {
            x -= 8;
            continue;
        }
        if (row[x] != 0 && IsSolidPixel(mask, width, height, x, y))
            return x;
        --x;
    }
    return -1;
}

} // namespace

bool IsSolidPixel(const BYTE* mask, LONG width, LONG height, LONG x, LONG y) {
    int count = 0;
    for (LONG dy = -1; dy <= 1; ++dy) {
        const BYTE* row = MaskRow(mask, width, height, y + dy);
        for (LONG dx = -1; dx <= 1; ++dx)
            if (row[x + dx] != 0)
                ++count;
    }
    return count >= kSolidBlockCount;
}

PageExtremes FindPageExtremesPlain(const BYTE* mask, LONG width, LONG height) {
    PageExtremes extremes = {};
    // Rows from the top and columns from the left: the first pixel found in a
    // row or column is the one the ties ask for.
    for (LONG y = 1; y < height - 1; ++y) {
        const BYTE* row = MaskRow(mask, width, height, y);
        for (LONG x = 1; x < width - 1; ++x) {
            if (row[x] == 0 || !IsSolidPixel(mask, width, height, x, y))
                continue;
            POINT p = {x, y};
            if (!extremes.found) {
                extremes.found = true;
                extremes.TopPoint = extremes.BottomPoint = p;
                extremes.LeftPoint = extremes.RightPoint = p;
                continue;
            }
            if (y > extremes.BottomPoint.y)
                extremes.BottomPoint = p;
            if (x < extremes.LeftPoint.x)
                extremes.LeftPoint = p;
            if (x > extremes.RightPoint.x)
                extremes.RightPoint = p;
        }
    }
    if (extremes.found)
        extremes.bounds = {extremes.LeftPoint.x, extremes.TopPoint.y, extremes.RightPoint.x,
                           extremes.BottomPoint.y};
    return extremes;
}

PageExtremes FindPageExtremes(const BYTE* mask, LONG width, LONG height) {
    PageExtremes extremes = {};
    // Of each row only its first and its last qualifying pixel can be an
    // extreme: the first for the top, bottom and left points, the last for
    // the right one; ties go to the row found first, as in the full scan.
    for (LONG y = 1; y < height - 1; ++y) {
        LONG first = FirstSolid(mask, width, height, y, 1, width - 2);
        if (first < 0)
            continue;
        LONG last = LastSolid(mask, width, height, y, width - 2, first);
        POINT left = {first, y};
        POINT right = {last, y};
        if (!extremes.found) {
            extremes.found = true;
            extremes.TopPoint = extremes.BottomPoint = extremes.LeftPoint = left;
            extremes.RightPoint = right;
            continue;
        }
        extremes.BottomPoint = left;
        if (first < extremes.LeftPoint.x)
            extremes.LeftPoint = left;
        if (last > extremes.RightPoint.x)
            extremes.RightPoint = right;
    }
    if (extremes.found)
        extremes.bounds = {extremes.LeftPoint.x, extremes.TopPoint.y, extremes.RightPoint.x,
                           extremes.BottomPoint.y};
    return extremes;
}
