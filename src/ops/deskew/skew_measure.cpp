// Skew from the page mask. A walk starts at an extreme point of the content
// and follows the outermost set pixels of one border: it steps outward (away
// from the page) when it can, else sideways in its direction, trying the
// pixel diagonally outward, then the level one, then the one diagonally
// inward. The angle is the arc tangent of the displacement across the walk
// over the travel along it, so a border parallel to its image edge gives 0.
#include "ops/deskew/skew_measure.h"

#include <cmath>
#include <cstdlib>

#include "framework/call_context.h"
#include "ops/angle_units.h"
#include "ops/deskew/border_evidence.h"
#include "ops/deskew/page_mask.h"

namespace {

// A walk shorter than this along its border measures nothing.
constexpr LONG kMinimumTravel = 20;

struct EdgeWalk {
    // The step away from the page.
    POINT out;
    // Sideways steps for d = 0 and d = 1: diagonal-out, level, diagonal-in.
    POINT sideways[2][3];
    // Top and bottom borders travel along x; left and right along y.
    bool horizontal;
    // Whether the angle is stored negated, for d = 0 and d = 1.
    bool negated[2];
};

const EdgeWalk kTopWalk = {
    {0, -1}, {{{-1, -1}, {-1, 0}, {-1, 1}}, {{1, -1}, {1, 0}, {1, 1}}}, true, {true, false}};
const EdgeWalk kBottomWalk = {
    {0, 1}, {{{-1, 1}, {-1, 0}, {-1, -1}}, {{1, 1}, {1, 0}, {1, -1}}}, true, {false, true}};
const EdgeWalk kLeftWalk = {
    {-1, 0}, {{{-1, 1}, {0, 1}, {1, 1}}, {{-1, -1}, {0, -1}, {1, -1}}}, false, {true, false}};
const EdgeWalk kRightWalk = {
    {1, 0}, {{{1, -1}, {0, -1}, {-1, -1}}, {{1, 1}, {0, 1}, {-1, 1}}}, false, {true, false}};

// Whether the walk has reached the image edge it steps toward.
bool AtEdge(const EdgeWalk& walk, LONG width, LONG height, LONG x, LONG y) {
    if (walk.out.y < 0)
        return y <= 1;
    if (walk.out.y > 0)
        return y >= height - 1;
    if (walk.out.x < 0)
        return x <= 1;
    return x >= width - 1;
}

int TraceEdge(const BYTE* mask, LONG width, LONG height, POINT start, int d, const EdgeWalk& walk,
              BorderWalk* record = nullptr) {
    d = d != 0 ? 1 : 0;
    LONG x = start.x;
    LONG y = start.y;
    while (!AtEdge(walk, width, height, x, y)) {
        const POINT candidates[4] = {walk.out, walk.sideways[d][0], walk.sideways[d][1],
                                     walk.sideways[d][2]};
        bool moved = false;
        for (const POINT& step : candidates) {
            if (MaskPixelSet(mask, width, height, x + step.x, y + step.y)) {
                x += step.x;
                y += step.y;
                moved = true;
                break;
            }
        }
        if (!moved)
            break;
    }
    LONG dx = std::labs(x - start.x);
    LONG dy = std::labs(y - start.y);
    LONG along = walk.horizontal ? dx : dy;
    LONG across = walk.horizontal ? dy : dx;
    if (along < kMinimumTravel)
        return 0;
    double angle =
        std::atan2(static_cast<double>(across), static_cast<double>(along)) * kDegreesPerRadian;
    CurrentCall().LastSkewAngle = static_cast<float>(walk.negated[d] ? -angle : angle);
    if (record != nullptr) {
        record->start = start;
        record->end = {x, y};
        record->out = walk.out;
        record->travel = along;
    }
    return 1;
}

LONG Distance(LONG a, LONG b) {
    return std::labs(a - b);
}

const BorderSide kTracingOrder[4] = {BorderSide::Bottom, BorderSide::Top, BorderSide::Left,
                                     BorderSide::Right};

} // namespace

int TraceTopEdge(const BYTE* mask, LONG width, LONG height, POINT start, int d) {
    return TraceEdge(mask, width, height, start, d, kTopWalk);
}

int TraceBottomEdge(const BYTE* mask, LONG width, LONG height, POINT start, int d) {
    return TraceEdge(mask, width, height, start, d, kBottomWalk);
}

int TraceLeftEdge(const BYTE* mask, LONG width, LONG height, POINT start, int d) {
    return TraceEdge(mask, width, height, start, d, kLeftWalk);
}

int TraceRightEdge(const BYTE* mask, LONG width, LONG height, POINT start, int d) {
    return TraceEdge(mask, width, height, start, d, kRightWalk);
}

int TraceSkewAngle(const BYTE* mask, LONG width, LONG height, const PageExtremes& extremes) {
    return TraceSkewAngle(mask, width, height, extremes, nullptr);
}

int TraceSkewAngle(const BYTE* mask, LONG width, LONG height, const PageExtremes& extremes,
                   BorderWalk* walk) {
    // Each walk heads for the neighbouring extreme point that is closer across
    // it, so it follows the border running nearly along its direction. Ties go
    // right for the horizontal borders, up for the left and down for the right.
    for (BorderSide side : kTracingOrder) {
        BorderWalk trial = {};
        if (TraceBorder(mask, width, height, extremes, side, &trial)) {
            if (walk != nullptr)
                *walk = trial;
            return 1;
        }
    }
    CurrentCall().LastSkewAngle = 0.0f;
    return 0;
}

int TraceBorder(const BYTE* mask, LONG width, LONG height, const PageExtremes& extremes,
                BorderSide side, BorderWalk* walk) {
    const POINT& top = extremes.TopPoint;
    const POINT& bottom = extremes.BottomPoint;
    const POINT& left = extremes.LeftPoint;
    const POINT& right = extremes.RightPoint;
    int traced = 0;
    switch (side) {
    case BorderSide::Bottom:
        traced =
            TraceEdge(mask, width, height, bottom,
                      Distance(bottom.y, left.y) >= Distance(bottom.y, right.y), kBottomWalk, walk);
        break;
    case BorderSide::Top:
        traced = TraceEdge(mask, width, height, top,
                           Distance(top.y, left.y) >= Distance(top.y, right.y), kTopWalk, walk);
        break;
    case BorderSide::Left:
        traced = TraceEdge(mask, width, height, left,
                           Distance(bottom.x, left.x) >= Distance(top.x, left.x), kLeftWalk, walk);
        break;
    case BorderSide::Right:
        traced =
            TraceEdge(mask, width, height, right,
                      Distance(bottom.x, right.x) <= Distance(top.x, right.x), kRightWalk, walk);
        break;
    }
    if (traced && walk != nullptr) {
        walk->side = side;
        walk->angle = CurrentCall().LastSkewAngle;
    }
    return traced;
}

double GetLastSkewAngle() {
    return static_cast<double>(CurrentCall().LastSkewAngle);
}

double MeasureSkew(DibImage* image) {
    return MeasureSkew(image, nullptr);
}

double MeasureSkew(DibImage* image, bool* trusted) {
    if (trusted != nullptr)
        *trusted = false;
    if (image == nullptr || image->Header() == nullptr)
        return 0.0;
    GlobalBlock maskBlock;
    BYTE* mask = AllocPageMask(maskBlock, image);
    if (mask == nullptr)
        return 0.0;
    if (!BuildPageMask(image, mask, nullptr))
        return 0.0;
    LONG width = image->Width();
    LONG height = image->Height();
    PageExtremes extremes = FindPageExtremes(mask, width, height);
    if (!HasPageContent(extremes))
        return 0.0;
    BorderWalk walk;
    if (!TraceSkewAngle(mask, width, height, extremes, &walk))
        return 0.0;
    double angle = static_cast<double>(CurrentCall().LastSkewAngle);
    if (trusted != nullptr)
        *trusted = BorderEvidenceHolds(image, mask, width, height, extremes, walk);
    return angle;
}
