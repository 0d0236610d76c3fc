// A synthetic scanned page for tests and demos: a light page with rows of
// text-like dark marks, and optionally ruled lines and a photo, turned by a
// known angle, lying on a surround (darker by default; as bright as the paper
// for a scan under a white lid). Rendering is supersampled, so the page's
// borders are anti-aliased the way a scanner's are. The same layout always
// gives the same pixels on a machine.
#pragma once

#include <cstdint>
#include <vector>

struct PageLayout {
    int width = 480; // image size in pixels
    int height = 600;
    int bits = 8;       // 8 (grey levels) or 24 (blue, green, red)
    double angle = 0;   // degrees; positive turns the page clockwise on the screen
    int pageWidth = 0;  // page size in pixels before turning; 0 for 3/4 of the
    int pageHeight = 0; // image size
    int margin = 24;    // blank page border around the text
    bool text = true;   // rows of marks on the page
    unsigned seed = 1;  // lays out the marks
    // Grey levels; for 24 bits the page is tinted slightly warm.
    int pageLevel = 232;
    int surroundLevel = 64;
    int inkLevel = 36;

    // Sizes of the text (line height and spacing, marks, gaps) are multiplied
    // by this: 1 sets about 100 dpi type, 3 about 300 dpi.
    double textScale = 1;
    // Horizontal rules across the text width, spread evenly down the page,
    // each 2 x textScale pixels thick, in ink.
    int rules = 0;
    // A photo (a smooth picture with no straight lines), as fractions of the
    // page's width and height; none while right <= left. Text leaves it free.
    double photoLeft = 0, photoTop = 0, photoRight = 0, photoBottom = 0;
    // Samples per pixel and axis; fewer renders a large page faster.
    int samples = 4;

    // A hatched figure across the text width, from hatchTop to hatchBottom
    // (fractions of the page's height; none while bottom <= top): ink lines
    // textScale thick every hatchPitch x textScale pixels, at hatchAngle
    // degrees to the page's rows. Text leaves it free.
    double hatchTop = 0, hatchBottom = 0;
    double hatchAngle = 10;
    double hatchPitch = 6;
    // The print turned on its sheet by printAngle degrees (positive clockwise,
    // as angle): text, rules, figure and photo, about the sheet's centre.
    double printAngle = 0;
    // A second sheet of the page's size beneath it, turned by underAngle
    // degrees and moved by underShift pixels (x, y) in the image; paper on
    // the surround wherever the page leaves it visible.
    bool underSheet = false;
    double underAngle = 0;
    double underShiftX = 0, underShiftY = 0;
    // For 24 bits: the paper, ink and surround in blue, green, red, where
    // the blue given is not negative (in place of the grey levels above).
    int pageBgr[3] = {-1, 0, 0};
    int inkBgr[3] = {-1, 0, 0};
    int surroundBgr[3] = {-1, 0, 0};
};

// The pixel rows from the top, (bits / 8) x width bytes each, no padding.
std::vector<uint8_t> RenderPage(const PageLayout& layout);
