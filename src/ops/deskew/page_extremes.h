// The extreme points of a page's content in its page mask, and their
// bounding rectangle. Content is the qualifying pixels: set interior pixels
// with at least three set neighbours, so that single specks and thin lines do
// not count. Coordinates are image coordinates (y = row from the top).
#pragma once

#include "platform/win32.h"

struct PageExtremes {
    // False when no pixel qualifies; the points and bounds are then all zero.
    bool found;
    // In the smallest row, the leftmost; in the largest row, the leftmost.
    POINT TopPoint;
    POINT BottomPoint;
    // In the smallest column, the topmost; in the largest column, the topmost.
    POINT LeftPoint;
    POINT RightPoint;
    // Inclusive: left = LeftPoint.x, top = TopPoint.y, right = RightPoint.x,
    // bottom = BottomPoint.y.
    RECT bounds;
};

// Whether the content spans more than one row and more than one column; all
// else counts as degenerate and is neither cropped nor measured.
inline bool HasPageContent(const PageExtremes& extremes) {
    return extremes.found && extremes.BottomPoint.y > extremes.TopPoint.y &&
           extremes.RightPoint.x > extremes.LeftPoint.x;
}

PageExtremes FindPageExtremes(const BYTE* mask, LONG width, LONG height);
// The same points from a full scan of every set pixel, the plain way beside
// the fast one, which looks only for each row's first and last solid pixel
// and steps over clear bytes eight at a time.
PageExtremes FindPageExtremesPlain(const BYTE* mask, LONG width, LONG height);
// Whether at least 4 of the 9 pixels of the 3x3 block around (x, y), the pixel
// itself included, are set. Asked only for interior pixels.
bool IsSolidPixel(const BYTE* mask, LONG width, LONG height, LONG x, LONG y);
