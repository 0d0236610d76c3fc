// Unsharp mask, and the padded row loader it shares with descreening.
#pragma once

#include "image/dib_image.h"
#include "ops/progress_function.h"

// Reads the row into buffer + p pixels and repeats its first and last pixel p
// times on either side. A row at or past the height reads nothing.
void LoadPaddedRow(DibImage*& image, LONG row, BYTE* buffer, int p);

// 1 on success, 0 when a line buffer cannot be had, or for the packed depths
// (1 and 4 bits), which it does not sharpen. The same bytes and progress in
// memory and in the temporary file. With report 0 no progress is reported.
// The image pointer is never replaced.
int UnsharpMask(DibImage*& image, int amount, ProgressFunction progress, int report);
