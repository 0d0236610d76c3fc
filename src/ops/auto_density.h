// Auto density: a levels stretch with 1 % tails, one common stretch for the
// three channels of a colour image.
#pragma once

#include "image/dib_image.h"
#include "ops/progress_function.h"

// 1 on success (also when nothing had to change); 0 when the row buffer cannot
// be had, with the image untouched. The image pointer is never replaced.
int AutoDensity(DibImage*& image, ProgressFunction progress);
