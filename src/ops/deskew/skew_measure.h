// Skew measurement: walks along one straight border of the page mask from an
// extreme point; the slope of the walk is the angle in degrees.
#pragma once

#include "image/dib_image.h"

// The angle in degrees (0 when nothing can be measured); also left in the
// last skew angle when a tracing succeeded.
double MeasureSkew(DibImage* image);
double GetLastSkewAngle();
