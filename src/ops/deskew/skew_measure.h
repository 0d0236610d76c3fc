// Skew measurement: walks along one straight border of the page mask from an
// extreme point; the slope of the walk is the angle in degrees.
//
// Sign: a positive angle means the content's horizontal borders fall toward
// the right (the page is turned clockwise as seen on the screen), a negative
// one that they rise toward the right. The size is the border's deviation from
// the horizontal (top and bottom borders) or the vertical (left and right).
#pragma once

#include "image/dib_image.h"
#include "ops/deskew/page_extremes.h"

// The angle the last successful edge tracing found is the call's
// LastSkewAngle (framework/call_context.h), 0 when the call starts. Crop
// resets it when it traced nothing.

// The angle in degrees (0 when nothing can be measured); also left in the
// last skew angle when a tracing succeeded. Reports no progress and leaves
// the image as it is.
double MeasureSkew(DibImage* image);
// The same, saying in trusted whether the border walked is real evidence of
// the page's skew (see border_evidence.h); false whenever nothing was traced.
double MeasureSkew(DibImage* image, bool* trusted);
double GetLastSkewAngle();

// Runs the tracers in the order bottom, top, left, right, each walking from
// its extreme point toward the neighbouring extreme point closer across the
// walk. 1 when one succeeded (its angle is then in LastSkewAngle); 0 when all
// failed, with LastSkewAngle set to 0.
int TraceSkewAngle(const BYTE* mask, LONG width, LONG height, const PageExtremes& extremes);

// The borders in the order the tracing tries them.
enum class BorderSide { Bottom, Top, Left, Right };

// A successful walk: its border, its start and end, its step away from the
// page, its travel along the border and the angle it stored.
struct BorderWalk {
    BorderSide side;
    POINT start;
    POINT end;
    POINT out;
    LONG travel;
    float angle;
};

// The tracing as above, also describing the walk that succeeded in walk.
int TraceSkewAngle(const BYTE* mask, LONG width, LONG height, const PageExtremes& extremes,
                   BorderWalk* walk);
// The one tracer of a border, started and directed as the tracing does it; on
// success it stores its angle in LastSkewAngle and describes its walk.
int TraceBorder(const BYTE* mask, LONG width, LONG height, const PageExtremes& extremes,
                BorderSide side, BorderWalk* walk);

// One walk from start: d = 1 walks right (top, bottom), up (left) or down
// (right); d = 0 the other way. 1 with the signed angle in LastSkewAngle when
// the walk travelled at least 20 pixels; 0 otherwise, LastSkewAngle untouched.
int TraceTopEdge(const BYTE* mask, LONG width, LONG height, POINT start, int d);
int TraceBottomEdge(const BYTE* mask, LONG width, LONG height, POINT start, int d);
int TraceLeftEdge(const BYTE* mask, LONG width, LONG height, POINT start, int d);
int TraceRightEdge(const BYTE* mask, LONG width, LONG height, POINT start, int d);
