// Descreen: an edge-preserving smoothing against moire, then a light unsharp
// mask whose amount follows the resolution.
#pragma once

#include "image/dib_image.h"
#include "ops/progress_function.h"

void BuildDescreenTable(BYTE* table, int centre, int leftWidth, int rightWidth, int n);

// The closing unsharp mask's result (1) on success; 0 when a buffer or the
// weight table cannot be had. The image pointer is never replaced.
int Descreen(DibImage*& image, ProgressFunction progress);
