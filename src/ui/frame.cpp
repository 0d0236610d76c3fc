// The frame brushes and the four bars of a 3-D frame.
#include "ui/frame.h"

FrameBrushes::FrameBrushes()
    : shadow(CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW))),
      highlight(CreateSolidBrush(GetSysColor(COLOR_BTNHIGHLIGHT))) {}

// A brush must no longer be selected into a device context by now, because DeleteObject fails on a
// selected one.
FrameBrushes::~FrameBrushes() {
    if (shadow != nullptr)
        DeleteObject(shadow);
    if (highlight != nullptr)
        DeleteObject(highlight);
}

HGDIOBJ DrawFrame(HDC dc, int x, int y, int width, int height, int thickness, HBRUSH topLeft,
                  HBRUSH bottomRight) {
    int t = thickness;
    HGDIOBJ previous = SelectObject(dc, topLeft);
    // The four bars meet without overlapping: at 10 by 6 and thickness 1 they cover 10, 5, 9 and 4
    // pixels. The top-right and bottom-left corners take topLeft.
    PatBlt(dc, x, y, width, t, PATCOPY);
    PatBlt(dc, x, y + t, t, height - t, PATCOPY);
    SelectObject(dc, bottomRight);
    PatBlt(dc, x + t, y + height - t, width - t, t, PATCOPY);
    PatBlt(dc, x + width - t, y + t, t, height - 2 * t, PATCOPY);
    return previous;
}
