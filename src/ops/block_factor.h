// The side of the square blocks a page analysis sees an image in: at least
// minimum pixels and the shorter side divided by share, and large enough
// that no more than maxBlocks blocks cover the image.
#pragma once

#include "platform/win32.h"

inline LONG BlockFactor(LONG width, LONG height, LONG minimum, LONG share,
                        unsigned long maxBlocks) {
    LONG factor = (width < height ? width : height) / share;
    if (factor < minimum)
        factor = minimum;
    while (static_cast<unsigned long long>((width + factor - 1) / factor) *
               static_cast<unsigned long long>((height + factor - 1) / factor) >
           maxBlocks)
        ++factor;
    return factor;
}
