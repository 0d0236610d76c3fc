// Where a pixel of a picture lies in the image RotateImage turned it into,
// and back: the rotation pass's own mapping (each pixel of the turned image
// samples the source position its fixed-point steps give, between two
// pixels of one source row), solved for either side.
#pragma once

#include "platform/win32.h"

// A turn by angle degrees of a picture of sourceWidth x sourceHeight pixels
// into an image of turnedWidth x turnedHeight pixels.
struct TurnSizes {
    double angle;
    LONG sourceWidth, sourceHeight;
    LONG turnedWidth, turnedHeight;
};

// The pixel of the turned image that samples nearest the centre of pixel
// source of the picture. Either point may lie beyond its image.
POINT TurnedPoint(const TurnSizes& turn, POINT source);

// The pixel of the picture that pixel turned of the turned image samples:
// its source row, and the nearer of the two columns it blends.
POINT UnturnedPoint(const TurnSizes& turn, POINT turned);
