// Border evidence: whether the border that a skew walk followed is a real page
// edge. The walk finds an angle on any mask, also where no page edge can be
// seen (a scan under a white lid, where it follows the outline of the text);
// Deskew turns a page by that angle only when the evidence holds.
#pragma once

#include "image/dib_image.h"
#include "ops/deskew/page_extremes.h"
#include "ops/deskew/skew_measure.h"

// Whether the walk is evidence of the page's skew: beyond the walked border
// the image is darker than within it (a surround darker than the page), and
// the walk of at least one other border agrees on the angle within what the
// lengths of both walks can resolve. LastSkewAngle is left as it was.
bool BorderEvidenceHolds(DibImage* image, const BYTE* mask, LONG width, LONG height,
                         const PageExtremes& extremes, const BorderWalk& walk);

// The verdict on the border behind LastSkewAngle as the last Crop traced it
// is the call's bLastSkewTrusted (framework/call_context.h); false when that
// Crop traced nothing.
