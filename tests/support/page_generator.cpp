// The text page: marks laid out line by line with a small generator of its
// own, then every pixel sampled kSamples x kSamples times through the turn.
#include "page_generator.h"

#include <algorithm>
#include <cmath>

namespace {

// Renders a page by working backwards from the image: each sample of a pixel is turned into page
// coordinates and classed as surround, under sheet, paper, ink or photo, and the counts are then
// blended into one level per channel. The text is laid out once beforehand as sorted lines of
// sorted marks, which lets InMark find a sample's mark by binary search. Rules, hatching and photo
// have no stored shapes and are computed from the coordinates. The same layout gives the same
// marks, since the only randomness comes from its seed.
constexpr double kPi = 3.141592654;

// A small linear congruential generator: the layout must not depend on the
// standard library's random engines.
struct Lcg {
    // The whole state, advanced modulo 2^32 by unsigned wraparound. Every draw moves it, so
    // adding, dropping or reordering a draw in LayOutText changes all marks after it.
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so only the upper 24 are
        // handed out.
        return state >> 8;
    }
    // Both ends are included: Between(3, 7) adds a remainder of 0 to 4 to 3. hi must not be below
    // lo.
    int Between(int lo, int hi) { return lo + static_cast<int>(Next() % (hi - lo + 1)); }
};

struct Mark {
    double left, right, top, bottom; // page coordinates, exclusive right and bottom
};

struct TextLine {
    double top, bottom;
    // May be empty when not even the first word fits.
    std::vector<Mark> marks; // sorted by left
};

// Places words from left to right and lines from top to bottom, all sizes being multiples of
// textScale. That order leaves both vectors sorted, as InMark needs. textScale must be above 0, or
// neither loop would advance.
std::vector<TextLine> LayOutText(const PageLayout& layout, double pageWidth, double pageHeight) {
    std::vector<TextLine> lines;
    Lcg random{layout.seed * 2654435761u + 12345u};
    const double k = layout.textScale;
    const double lineHeight = 9 * k;
    const double lineSpacing = 17 * k;
    const double rise = 3 * k;
    double y = layout.margin;
    int paragraphLines = random.Between(3, 7);
    while (y + lineHeight + rise <= pageHeight - layout.margin) {
        TextLine line;
        line.top = y;
        line.bottom = y + lineHeight + rise;
        double x = layout.margin;
        // The last line of a paragraph ends early.
        double end = pageWidth - layout.margin;
        if (paragraphLines == 1)
            end = layout.margin + (end - layout.margin) * random.Between(30, 80) / 100.0;
        while (true) {
            int letters = random.Between(1, 8);
            double wordEnd = x;
            // Collected apart from the line so that a word that does not fit is left out whole.
            std::vector<Mark> word;
            for (int i = 0; i < letters; ++i) {
                double w = random.Between(3, 6) * k;
                // Most marks sit on the base line; some rise higher or drop lower.
                int kind = random.Between(0, 9);
                // With textScale 1, an ordinary mark covers y + 3 to y + 9; kinds 0 and 1 start at
                // y, and kind 9 reaches down to y + 12.
                double top = y + (kind < 2 ? 0 : rise);
                double bottom = y + lineHeight + (kind == 9 ? rise : 0);
                word.push_back({wordEnd, wordEnd + w, top, bottom});
                wordEnd += w + 2 * k;
            }
            // wordEnd already includes the gap after the last letter, so a word is also refused
            // when only that gap crosses the end.
            if (wordEnd > end)
                break;
            line.marks.insert(line.marks.end(), word.begin(), word.end());
            x = wordEnd + random.Between(4, 7) * k;
        }
        // A line that touches the figure's band is dropped only after its draws are made and y
        // still moves on, so the other lines stay where they would be without a figure.
        bool inFigure = layout.hatchBottom > layout.hatchTop &&
                        line.bottom > layout.hatchTop * pageHeight &&
                        line.top < layout.hatchBottom * pageHeight;
        if (!inFigure)
            lines.push_back(line);
        y += lineSpacing;
        if (--paragraphLines == 0) {
            y += lineSpacing / 2;
            paragraphLines = random.Between(3, 7);
        }
    }
    return lines;
}

// Lines are laid out top to bottom without overlapping.
bool InMark(const std::vector<TextLine>& lines, double u, double v) {
    // Finds the first line starting below v; the one before it is the only line that can hold v.
    auto below = std::upper_bound(lines.begin(), lines.end(), v,
                                  [](double value, const TextLine& l) { return value < l.top; });
    if (below == lines.begin())
        return false;
    const TextLine& line = *(below - 1);
    if (v >= line.bottom)
        return false;
    // The same search along the line: the last mark starting at or left of u is the only
    // candidate, as marks do not overlap.
    auto after = std::upper_bound(line.marks.begin(), line.marks.end(), u,
                                  [](double value, const Mark& m) { return value < m.left; });
    if (after == line.marks.begin())
        return false;
    const Mark& m = *(after - 1);
    return u < m.right && v >= m.top && v < m.bottom;
}

// Splits the height between the margins into equal pitches with a rule in the middle of each. With
// height 400, margin 50 and 3 rules the pitch is 100 and the centres lie at 100, 200 and 300; each
// rule is two textScale thick.
bool InRule(const PageLayout& layout, double pageWidth, double pageHeight, double u, double v) {
    if (layout.rules <= 0 || u < layout.margin || u >= pageWidth - layout.margin)
        return false;
    double pitch = (pageHeight - 2.0 * layout.margin) / layout.rules;
    double offset = v - layout.margin;
    if (offset < 0)
        return false;
    double inPitch = offset - std::floor(offset / pitch) * pitch;
    double centre = pitch / 2;
    return std::fabs(inPitch - centre) < layout.textScale && offset < pitch * layout.rules;
}

// Whether (u, v) lies on a line of the hatched figure.
bool InHatch(const PageLayout& layout, double pageWidth, double pageHeight, double u, double v) {
    if (layout.hatchBottom <= layout.hatchTop || u < layout.margin ||
        u >= pageWidth - layout.margin || v < layout.hatchTop * pageHeight ||
        v >= layout.hatchBottom * pageHeight)
        return false;
    double t = layout.hatchAngle * kPi / 180.0;
    // Distance across the lines, which run at the hatch angle.
    double across = v * std::cos(t) - u * std::sin(t);
    double pitch = layout.hatchPitch * layout.textScale;
    // floor keeps the remainder within 0 to pitch even where across is negative, as it is for
    // steep angles; fmod would give negative values there and thicken lines.
    double inPitch = across - std::floor(across / pitch) * pitch;
    return inPitch < layout.textScale;
}

// Covers the gaps between the hatch lines too, so that RenderPage keeps rules and marks out of the
// whole figure.
bool InHatchArea(const PageLayout& layout, double pageWidth, double pageHeight, double u,
                 double v) {
    return layout.hatchBottom > layout.hatchTop && u >= layout.margin &&
           u < pageWidth - layout.margin && v >= layout.hatchTop * pageHeight &&
           v < layout.hatchBottom * pageHeight;
}

// A smooth picture: waves and rings, one variant per colour channel.
double PhotoLevel(const PageLayout& layout, double pu, double pv, int channel) {
    // Dividing by textScale makes the waves grow with the text. The result stays within 120 plus
    // or minus 90, that is 30 to 210.
    double u = pu / layout.textScale;
    double v = pv / layout.textScale;
    double c = channel;
    return 120 +
           60 * std::sin(u * 0.021 + 2 * std::sin(v * 0.013 + c)) * std::cos(v * 0.017 - c * 0.7) +
           30 * std::sin(std::hypot(u - 150, v - 100) * 0.04 + c);
}

} // namespace

// Returns rows from the top down without padding, one byte per pixel or three in the order blue,
// green, red.
std::vector<uint8_t> RenderPage(const PageLayout& layout) {
    int bytesPerPixel = layout.bits == 24 ? 3 : 1;
    std::vector<uint8_t> pixels(static_cast<size_t>(layout.width) * layout.height * bytesPerPixel);
    double pageWidth = layout.pageWidth > 0 ? layout.pageWidth : layout.width * 0.75;
    double pageHeight = layout.pageHeight > 0 ? layout.pageHeight : layout.height * 0.75;
    std::vector<TextLine> lines;
    if (layout.text)
        lines = LayOutText(layout, pageWidth, pageHeight);
    const bool photo = layout.photoRight > layout.photoLeft && layout.photoBottom > layout.photoTop;
    const double photoLeft = layout.photoLeft * pageWidth;
    const double photoRight = layout.photoRight * pageWidth;
    const double photoTop = layout.photoTop * pageHeight;
    const double photoBottom = layout.photoBottom * pageHeight;
    const int samples = std::max(1, layout.samples);

    // Each sample is taken back into the page's own coordinates: turning the
    // page clockwise by the angle means turning the sample counter-clockwise.
    double theta = layout.angle * kPi / 180.0;
    double c = std::cos(theta);
    double s = std::sin(theta);
    double cx = layout.width / 2.0;
    double cy = layout.height / 2.0;
    const double tints[3] = {0.96, 1.0, 1.03}; // blue, green, red of the page
    // The print on its sheet, and the sheet beneath.
    const double printTheta = layout.printAngle * kPi / 180.0;
    const double pc = std::cos(printTheta);
    const double ps = std::sin(printTheta);
    const bool turnedPrint = layout.printAngle != 0;
    const double underTheta = layout.underAngle * kPi / 180.0;
    const double uc = std::cos(underTheta);
    const double us = std::sin(underTheta);
    for (int py = 0; py < layout.height; ++py) {
        for (int px = 0; px < layout.width; ++px) {
            int onPage = 0;
            int onUnder = 0;
            int onInk = 0;
            int onPhoto = 0;
            double photoSum[3] = {0, 0, 0};
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    // Samples sit at the centres of their cells: with 4 per side, at 0.125, 0.375,
                    // 0.625 and 0.875 of the pixel. Coordinates count from the image's centre,
                    // where the page's centre also lies.
                    double x = px + (sx + 0.5) / samples - cx;
                    double y = py + (sy + 0.5) / samples - cy;
                    double u = x * c + y * s + pageWidth / 2;
                    double v = -x * s + y * c + pageHeight / 2;
                    if (u < 0 || v < 0 || u >= pageWidth || v >= pageHeight) {
                        // The under sheet has the page's size but its own shift and angle, and
                        // shows only where the page does not cover it.
                        if (layout.underSheet) {
                            double ux = x - layout.underShiftX;
                            double uy = y - layout.underShiftY;
                            double uu = ux * uc + uy * us + pageWidth / 2;
                            double uv = -ux * us + uy * uc + pageHeight / 2;
                            if (uu >= 0 && uv >= 0 && uu < pageWidth && uv < pageHeight)
                                ++onUnder;
                        }
                        continue;
                    }
                    ++onPage;
                    // The print turns about the page's centre after the page test above, so its
                    // angle moves the contents but never the paper's edges.
                    if (turnedPrint) {
                        double du = u - pageWidth / 2;
                        double dv = v - pageHeight / 2;
                        u = du * pc + dv * ps + pageWidth / 2;
                        v = -du * ps + dv * pc + pageHeight / 2;
                    }
                    // The order decides what hides what: the photo covers the figure, and both
                    // cover marks and rules. Each sample counts once at most, which the blend
                    // below relies on.
                    if (photo && u >= photoLeft && u < photoRight && v >= photoTop &&
                        v < photoBottom) {
                        ++onPhoto;
                        for (int b = 0; b < bytesPerPixel; ++b)
                            photoSum[b] += PhotoLevel(layout, u - photoLeft, v - photoTop,
                                                      bytesPerPixel == 3 ? b : 1);
                    } else if (InHatchArea(layout, pageWidth, pageHeight, u, v)) {
                        onInk += InHatch(layout, pageWidth, pageHeight, u, v);
                    } else if (InMark(lines, u, v) || InRule(layout, pageWidth, pageHeight, u, v)) {
                        ++onInk;
                    }
                }
            }
            const int total = samples * samples;
            // A sample is on the page or on the under sheet, never both, so this cannot go
            // negative.
            int surround = total - onPage - onUnder;
            uint8_t* out = &pixels[(static_cast<size_t>(py) * layout.width + px) * bytesPerPixel];
            const bool colours = bytesPerPixel == 3;
            for (int b = 0; b < bytesPerPixel; ++b) {
                // A negative first entry of a colour triple selects the plain level instead; grey
                // pages use the plain levels throughout.
                double pageLevel = colours && layout.pageBgr[0] >= 0
                                       ? layout.pageBgr[b]
                                       : layout.pageLevel * (colours ? tints[b] : 1.0);
                double inkLevel =
                    colours && layout.inkBgr[0] >= 0 ? layout.inkBgr[b] : layout.inkLevel;
                double surroundLevel = colours && layout.surroundBgr[0] >= 0 ? layout.surroundBgr[b]
                                                                             : layout.surroundLevel;
                // The under sheet counts as blank paper. Of 16 samples, 4 on a surround of 0, 8 on
                // paper of 240 and 4 on ink of 40 give 2080 / 16 = 130.
                double sum = surround * surroundLevel +
                             (onPage + onUnder - onInk - onPhoto) * pageLevel + onInk * inkLevel +
                             photoSum[b];
                int value = static_cast<int>(sum / total + 0.5);
                // Clamping matters for tinted paper: a level of 250 times 1.03 is 257.5, which
                // would wrap to a dark value in a byte.
                out[b] = static_cast<uint8_t>(std::min(255, std::max(0, value)));
            }
        }
    }
    return pixels;
}
