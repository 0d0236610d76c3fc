// The page's ink that lies beyond a rectangle an operation means to keep
// (Crop's rectangle of the page mask, Trim Edges' rectangle of paper). The
// page mask misses strokes too thin or too light for it (light text, fine
// rules, a drawing's outline), and a rectangle of paper can leave out ink on
// a page's edge. Ink is told from what a crop should cut away by
// its shape: the scanner's surround and a binding shadow reach the image
// border over a long stretch or cover much of the image, and the page's own
// edge seen beside it runs as a thin line along the border; the page's strokes
// do neither.
#pragma once

#include "image/dib_image.h"
#include "ops/rotation_fill.h"

// Widens rect (inclusive, image coordinates) to hold every stroke of ink that
// lies outside it; to the whole image for a photograph. Its work memory is
// less than a byte a pixel. False, with rect as it was, when no work memory
// could be had (recorded as the call's storage failure). fill, when given,
// is a rotation's fill in the image: the border of the picture that was
// turned runs along it, so what lies along it is judged as what lies along
// the image border (always on the plain road).
// Reads rows where they lie while the image is in memory; WidenToInkPlain
// reads them row by row through ReadRow, as for an image in its temporary
// file, and gives the same rectangle.
bool WidenToInk(DibImage* image, RECT& rect, const RotationFill* fill = nullptr);
bool WidenToInkPlain(DibImage* image, RECT& rect, const RotationFill* fill = nullptr);
