// The evidence is probed on the image itself: grey and colour levels a few pixels beyond
// and within the straight line from the walk's start to its end, and the
// other borders' walks on the same mask.
#include "ops/deskew/border_evidence.h"

#include <cmath>

#include "framework/call_context.h"
#include "ops/angle_units.h"
#include "ops/grey_level.h"

namespace {

// Probes lie this far beyond and within the walked border, in pixels.
constexpr LONG kProbeOffset = 4;
constexpr int kProbes = 32;
// The surround must be darker than the page by this many grey levels (the
// median over the probes).
constexpr int kMinimumDrop = 24;
// Two walks agree when their angles differ by at most this many degrees plus
// what each walk can resolve: a two-pixel step over its travel.
constexpr double kAgreement = 1.0;

// The levels seen of a pixel: grey, then for a 24-bit image blue, green and
// red, each a channel the surround may be darker in.
constexpr int kLevels = 4;

// The levels of pixel (x, y) into levels; their count, 0 outside the image or
// when it cannot be read.
int LevelsAt(DibImage* image, LONG x, LONG y, int (&levels)[kLevels]) {
    if (x < 0 || y < 0 || x >= image->Width() || y >= image->Height())
        return 0;
    BYTE pixel[3] = {0, 0, 0};
    if (!image->ReadSpan(x, x, y, pixel))
        return 0;
    if (image->Type() == IT_GRAY256) {
        levels[0] = pixel[0];
        return 1;
    }
    levels[0] = GreyLevel(pixel);
    for (int c = 0; c < 3; ++c)
        levels[1 + c] = pixel[c];
    return kLevels;
}

// Inserts value into the first count values, kept sorted.
void InsertSorted(int* values, int count, int value) {
    int j = count;
    for (; j > 0 && values[j - 1] > value; --j)
        values[j] = values[j - 1];
    values[j] = value;
}

// Whether beyond the walked border the image is darker than within it, in
// grey or in one colour channel (a surround darker only in blue, beside
// yellowed paper): the median drop over the probes of some level.
bool SurroundIsDarker(DibImage* image, const BorderWalk& walk) {
    int drops[kLevels][kProbes];
    int count = 0;
    const int levels = image->Type() == IT_GRAY256 ? 1 : kLevels;
    LONG dx = walk.end.x - walk.start.x;
    LONG dy = walk.end.y - walk.start.y;
    for (int i = 0; i < kProbes; ++i) {
        LONG x = walk.start.x + dx * (2 * i + 1) / (2 * kProbes);
        LONG y = walk.start.y + dy * (2 * i + 1) / (2 * kProbes);
        int beyond[kLevels], within[kLevels];
        if (LevelsAt(image, x + walk.out.x * kProbeOffset, y + walk.out.y * kProbeOffset, beyond) !=
                levels ||
            LevelsAt(image, x - walk.out.x * kProbeOffset, y - walk.out.y * kProbeOffset, within) !=
                levels)
            continue;
        for (int l = 0; l < levels; ++l)
            InsertSorted(drops[l], count, within[l] - beyond[l]);
        ++count;
    }
    if (count < kProbes / 2)
        return false;
    for (int l = 0; l < levels; ++l)
        if (drops[l][count / 2] >= kMinimumDrop)
            return true;
    return false;
}

// What a walk of this travel can resolve, in degrees: the angle of a two-pixel
// step over it (the step over the travel is an upper bound of its arc tangent).
double Resolution(LONG travel) {
    return 2.0 / static_cast<double>(travel > 0 ? travel : 1) * kDegreesPerRadian;
}

bool OtherWalkAgrees(const BYTE* mask, LONG width, LONG height, const PageExtremes& extremes,
                     const BorderWalk& walk) {
    const float traced = CurrentCall().LastSkewAngle;
    bool agrees = false;
    for (BorderSide side :
         {BorderSide::Bottom, BorderSide::Top, BorderSide::Left, BorderSide::Right}) {
        BorderWalk other = {};
        if (side == walk.side || !TraceBorder(mask, width, height, extremes, side, &other))
            continue;
        double difference = std::fabs(static_cast<double>(other.angle) - walk.angle);
        if (difference <= kAgreement + Resolution(walk.travel) + Resolution(other.travel)) {
            agrees = true;
            break;
        }
    }
    CurrentCall().LastSkewAngle = traced;
    return agrees;
}

} // namespace

bool BorderEvidenceHolds(DibImage* image, const BYTE* mask, LONG width, LONG height,
                         const PageExtremes& extremes, const BorderWalk& walk) {
    if (image == nullptr || image->Header() == nullptr)
        return false;
    return SurroundIsDarker(image, walk) && OtherWalkAgrees(mask, width, height, extremes, walk);
}
