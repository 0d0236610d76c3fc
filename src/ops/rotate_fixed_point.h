// The fixed-point arithmetic that both rotation passes share: a destination
// pixel's source position in 12-bit fixed point (4096 = 1.0), stepped along
// the destination row by (cos, sin) of the angle.
#pragma once

#include <cmath>

#include "ops/angle_units.h"
#include "platform/win32.h"

constexpr int kFractionBits = 12;
constexpr LONG kFixedOne = 1 << kFractionBits;
constexpr LONG kFractionMask = kFixedOne - 1;
// A source y fraction above one half takes the next row into the bounds test.
constexpr LONG kFixedHalf = kFixedOne / 2;
constexpr BYTE kWhite = 0xFF;

// Whether every fixed-point source position of the pass fits 32 bits: each is
// a source centre plus two products of at most 4096 with a destination offset
// of at most half the destination's size (plus one).
inline bool FitsFixedPoint(LONG width, LONG height, LONG newWidth, LONG newHeight) {
    long long centre = (width > height ? width : height) / 2;
    long long reach = centre + newWidth / 2 + 1 + newHeight / 2 + 1;
    return reach * kFixedOne <= 0x7FFFFFFFll;
}

// The turn of one pass: the angle's cosine and sine in fixed point, truncated
// toward zero, and the centres of source and destination.
struct RotationSteps {
    LONG cosQ, sinQ;
    LONG sw2, sh2, dw2, dh2;

    RotationSteps(double angle, LONG width, LONG height, LONG newWidth, LONG newHeight) {
        double theta = angle * kRadiansPerDegree;
        cosQ = static_cast<LONG>(std::cos(theta) * kFixedOne);
        sinQ = static_cast<LONG>(std::sin(theta) * kFixedOne);
        sw2 = width / 2;
        sh2 = height / 2;
        dw2 = newWidth / 2;
        dh2 = newHeight / 2;
    }
    // Source position of column 0 of destination row i; each column adds
    // (cosQ, sinQ).
    LONG RowStartX(LONG i) const { return sw2 * kFixedOne + cosQ * (0 - dw2) - sinQ * (i - dh2); }
    LONG RowStartY(LONG i) const { return sh2 * kFixedOne + sinQ * (0 - dw2) + cosQ * (i - dh2); }
};

// Whether destination column j of a row that starts at (fx, fy) samples
// inside the source: 0 <= xi <= width - 2, yi >= 0 and the rounded row
// yr <= height - 1, that is fy <= (height - 1) x 4096 + 2048. Each bound is
// linear in j, so the columns that pass form one run.
inline bool SamplesInside(long long fx, long long fy, LONG width, LONG height) {
    return fx >= 0 && fx < static_cast<long long>(width - 1) * kFixedOne && fy >= 0 &&
           fy <= static_cast<long long>(height - 1) * kFixedOne + kFixedHalf;
}

// The run of columns of a destination row that sample inside the source,
// from (fx, fy) at column 0; empty when last < first.
struct InsideRun {
    LONG first, last;
    LONG fx, fy;
};

inline InsideRun FindInsideRun(LONG width, LONG height, LONG fx, LONG fy, LONG cosQ, LONG sinQ,
                               LONG newWidth) {
    InsideRun run{0, -1, fx, fy};
    while (run.first < newWidth &&
           !SamplesInside(fx + static_cast<long long>(run.first) * cosQ,
                          fy + static_cast<long long>(run.first) * sinQ, width, height))
        ++run.first;
    if (run.first == newWidth)
        return run;
    run.last = newWidth - 1;
    while (!SamplesInside(fx + static_cast<long long>(run.last) * cosQ,
                          fy + static_cast<long long>(run.last) * sinQ, width, height))
        --run.last;
    return run;
}
