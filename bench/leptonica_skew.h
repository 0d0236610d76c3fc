// The peer's skew search on a grey page, for comparison (built only when
// libleptonica-dev is installed).
#pragma once

#include <cstdint>

// Binarises the grey rows (width bytes each, top row first) and runs the
// peer's sweep-and-search. False when it finds no angle. seconds: the whole
// of it, binarisation included.
bool PeerSkew(const uint8_t* grey, int width, int height, double* angle, double* confidence,
              double* seconds);
