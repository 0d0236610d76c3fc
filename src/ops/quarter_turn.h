// Rotation by whole quarter turns, exact: every pixel moves to its place and
// none is interpolated, so a turn by 90, 180 or 270 degrees and back gives the
// page again, and a full turn leaves it as it is.
#pragma once

#include "image/dib_image.h"
#include "ops/progress_function.h"

// Whether angle (degrees) is a whole number of quarter turns, and which
// (counter-clockwise, the sign RotateImage takes; 0 to 3).
bool IsQuarterTurn(double angle, int& quarters);

// Turns the picture counter-clockwise by quarters quarter turns (0 to 3; 0
// leaves it as it is), replacing the image for a turn that exchanges width
// and height (resolutions exchanged too). 1 when done; 0, with the image
// untouched, when the new image or a row buffer cannot be had.
int QuarterTurn(DibImage*& image, int quarters, ProgressFunction progress);
