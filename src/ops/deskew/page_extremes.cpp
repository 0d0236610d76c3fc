// Finding the extreme points of a page mask's content: the topmost,
// bottommost, leftmost and rightmost solid pixels, which the skew walks start
// from and the crop cuts to.
#include "ops/deskew/page_extremes.h"

#include "ops/deskew/page_mask.h"

namespace {

// Set pixels in a 3x3 block, the pixel itself included, that make it solid.
constexpr int kSolidBlockCount = 4;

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

PageExtremes FindPageExtremes(const BYTE* mask, LONG width, LONG height) {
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
