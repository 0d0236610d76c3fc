// The working copy of a source image: same type, size and colours, its
// resolution in whole dots per inch, every row copied.
#pragma once

#include "image/dib_image.h"

// A new image owned by the caller, or null when it cannot be built.
DibImage* MakeWorkingCopy(DibImage* source);
