// Unsharp mask, and the padded row loader it shares with descreening.
#pragma once

#include "image/dib_image.h"
#include "ops/progress_function.h"

// Reads the row into buffer + p pixels and repeats its first and last pixel p
// times on either side. A row at or past the height reads nothing.
void LoadPaddedRow(DibImage*& image, LONG row, BYTE* buffer, int p);

// 1 on success, 0 when a line buffer cannot be had. With report 0 no progress
// is reported. The image pointer is never replaced.
int UnsharpMask(DibImage*& image, int amount, ProgressFunction progress, int report);

// The plain row-by-row unsharp mask, which serves images in their temporary
// files; UnsharpMask takes a fast road for images in memory, with the same
// bytes and progress.
int UnsharpMaskPlain(DibImage*& image, int amount, ProgressFunction progress, int report);
