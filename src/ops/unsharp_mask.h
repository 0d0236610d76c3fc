// Unsharp mask.
#pragma once

#include "image/dib_image.h"
#include "ops/progress_function.h"

// 1 on success, 0 when a line buffer cannot be had, or for the packed depths
// (1 and 4 bits), which it does not sharpen. The same bytes and progress in
// memory and in the temporary file. With report 0 no progress is reported.
// The image pointer is never replaced.
int UnsharpMask(DibImage*& image, int amount, ProgressFunction progress, int report);
