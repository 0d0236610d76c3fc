// The evidence is probed on the image itself: grey levels a few pixels beyond
// and within the straight line from the walk's start to its end, and the
// other borders' walks on the same mask.
#include "ops/deskew/border_evidence.h"

#include <cmath>

#include "ops/angle_units.h"
#include "ops/grey_level.h"

bool bLastSkewTrusted = false;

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

// The grey level of pixel (x, y); -1 outside the image or when it cannot be
// read.
int GreyAt(DibImage* image, LONG x, LONG y) {
    if (x < 0 || y < 0 || x >= image->Width() || y >= image->Height())
        return -1;
    BYTE pixel[3] = {0, 0, 0};
    if (!image->ReadSpan(x, x, y, pixel))
        return -1;
    if (image->Type() == IT_GRAY256)
        return pixel[0];
    return GreyLevel(pixel);
}

bool SurroundIsDarker(DibImage* image, const BorderWalk& walk) {
    int drops[kProbes];
    int count = 0;
    LONG dx = walk.end.x - walk.start.x;
    LONG dy = walk.end.y - walk.start.y;
    for (int i = 0; i < kProbes; ++i) {
        LONG x = walk.start.x + dx * (2 * i + 1) / (2 * kProbes);
        LONG y = walk.start.y + dy * (2 * i + 1) / (2 * kProbes);
        int beyond = GreyAt(image, x + walk.out.x * kProbeOffset, y + walk.out.y * kProbeOffset);
        int within = GreyAt(image, x - walk.out.x * kProbeOffset, y - walk.out.y * kProbeOffset);
        if (beyond < 0 || within < 0)
            continue;
        // Insertion keeps the drops sorted.
        int drop = within - beyond;
        int j = count++;
        for (; j > 0 && drops[j - 1] > drop; --j)
            drops[j] = drops[j - 1];
        drops[j] = drop;
    }
    return count >= kProbes / 2 && drops[count / 2] >= kMinimumDrop;
}

// What a walk of this travel can resolve, in degrees: the angle of a two-pixel
// step over it (the step over the travel is an upper bound of its arc tangent).
double Resolution(LONG travel) {
    return 2.0 / static_cast<double>(travel > 0 ? travel : 1) * kDegreesPerRadian;
}

bool OtherWalkAgrees(const BYTE* mask, LONG width, LONG height, const PageExtremes& extremes,
                     const BorderWalk& walk) {
    const float traced = LastSkewAngle;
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
    LastSkewAngle = traced;
    return agrees;
}

} // namespace

bool BorderEvidenceHolds(DibImage* image, const BYTE* mask, LONG width, LONG height,
                         const PageExtremes& extremes, const BorderWalk& walk) {
    if (image == nullptr || image->Header() == nullptr)
        return false;
    return SurroundIsDarker(image, walk) && OtherWalkAgrees(mask, width, height, extremes, walk);
}
