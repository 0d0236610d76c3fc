// The page's ink that lies beyond a crop rectangle. The rectangle of the page
// mask holds the page wherever the mask sees it, but strokes too thin or too
// light for the mask (light text, fine rules, a drawing's outline) can lie
// across or beyond its edges. Ink is told from what a crop should cut away by
// its shape: the scanner's surround and a binding shadow reach the image
// border over a long stretch or cover much of the image, and the page's own
// edge seen beside it runs as a thin line along the border; the page's strokes
// do neither.
#pragma once

#include "image/dib_image.h"

// Widens crop (inclusive, image coordinates) to hold every stroke of ink that
// lies outside it; to the whole image for a photograph. Its work memory is
// less than a byte a pixel. False, with crop as it was, when no work memory could be
// had (recorded as the call's storage failure).
bool WidenCropToInk(DibImage* image, RECT& crop);
