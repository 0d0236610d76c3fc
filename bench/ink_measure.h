// The judge's measure of a page's ink, kept apart from what the operations
// themselves see: the dark pixels of the grey page at or below Otsu's
// threshold, without the scanner surround. The surround is the solid dark
// regions (that a square of a sixtieth of the shorter side fits in) which
// touch the image border (or a rotation's white fill reaching it), and the dark pixels right beside
// them (strokes, hatching and text are not solid), and the bands along the image border (or the
// fill) of lines
// that are mostly dark (page edges, lid stripes, shadows), and thin lines running along the border
// within its outer strip (a page's edge, a scanner's line). Text in a shadow dark enough to be
// solid is counted as surround, and ink lighter than the threshold is not counted: look at such
// pages.
#pragma once

#include <cstdint>
#include <vector>

struct InkBox {
    long left, top, right, bottom; // inclusive
};

struct InkMeasure {
    int width = 0;
    int height = 0;
    int threshold = 0;      // ink is grey <= threshold, outside the surround
    long long ink = 0;      // ink pixels
    long long surround = 0; // pixels set aside as surround
    std::vector<uint8_t> isInk;
    std::vector<uint8_t> isSurround;

    // Ink pixels that lie outside box (the rectangle an operation kept).
    long long InkOutside(const InkBox& box) const;
    // The ink outside box by side: left of it, then above, right of it and
    // below (beside the box's columns).
    void OutsideBySide(const InkBox& box, long long out[4]) const;
    // The share of the ink inside box in percent (100 without ink).
    double KeptPercent(const InkBox& box) const;
};

// grey: height rows of width levels, top row first; white (or null): 1 where
// the pixel is pure white in every channel, the white a rotation fills the
// corners with, which counts as border for the surround beside it.
InkMeasure MeasureInk(const uint8_t* grey, const uint8_t* white, int width, int height);

// Otsu's threshold of a histogram: the last level of the dark class.
int OtsuThreshold(const long long histogram[256]);
