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

// The angle the last successful edge tracing found, in degrees; 0 when the
// library is loaded. Kept in single precision on purpose: what Deskew turns by
// is this float widened to double. Crop resets it when it traced nothing.
extern float LastSkewAngle;

// The angle in degrees (0 when nothing can be measured); also left in the
// last skew angle when a tracing succeeded. Reports no progress and leaves
// the image as it is.
double MeasureSkew(DibImage* image);
double GetLastSkewAngle();

// Runs the tracers in the order bottom, top, left, right, each walking from
// its extreme point toward the neighbouring extreme point closer across the
// walk. 1 when one succeeded (its angle is then in LastSkewAngle); 0 when all
// failed, with LastSkewAngle set to 0.
int TraceSkewAngle(const BYTE* mask, LONG width, LONG height, const PageExtremes& extremes);

// One walk from start: d = 1 walks right (top, bottom), up (left) or down
// (right); d = 0 the other way. 1 with the signed angle in LastSkewAngle when
// the walk travelled at least 20 pixels; 0 otherwise, LastSkewAngle untouched.
int TraceTopEdge(const BYTE* mask, LONG width, LONG height, POINT start, int d);
int TraceBottomEdge(const BYTE* mask, LONG width, LONG height, POINT start, int d);
int TraceLeftEdge(const BYTE* mask, LONG width, LONG height, POINT start, int d);
int TraceRightEdge(const BYTE* mask, LONG width, LONG height, POINT start, int d);
