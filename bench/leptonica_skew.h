// The peer's skew search on a grey page, for comparison (built only when
// libleptonica-dev is installed).
#pragma once

#include <cstdint>

// Binarises the grey rows (width bytes each, top row first) and runs the
// peer's sweep-and-search. False when it finds no angle. seconds: the whole
// of it, binarisation included.
bool PeerSkew(const uint8_t* grey, int width, int height, double* angle, double* confidence,
              double* seconds);

// The reference skew of a page for judging Deskew: the peer's sweep and search
// over +-range degrees on the grey rows binarised at threshold (ink below it;
// 0 takes Otsu's threshold of the page). The angle is signed as ours (positive
// when lines fall toward the right). False when the peer finds no angle.
bool ReferenceSkew(const uint8_t* grey, int width, int height, double range, int threshold,
                   double* angle, double* confidence);
