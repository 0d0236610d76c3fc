// The 3-D frames of the thumbnail windows and the help line, drawn with the
// system's button shadow and highlight colours.
#pragma once

#include "platform/win32.h"

// The two solid brushes of a frame; both are deleted on destruction.
struct FrameBrushes {
    FrameBrushes();
    ~FrameBrushes();
    FrameBrushes(const FrameBrushes&) = delete;
    FrameBrushes& operator=(const FrameBrushes&) = delete;

    HBRUSH shadow;
    HBRUSH highlight;
};

// A frame of the given thickness around (x, y, width, height): topLeft along
// the top and down the left side, bottomRight along the bottom and down the
// right side. Leaves bottomRight selected into dc; returns the brush that was
// selected before, for the caller to put back.
HGDIOBJ DrawFrame(HDC dc, int x, int y, int width, int height, int thickness, HBRUSH topLeft,
                  HBRUSH bottomRight);
