// Descreen: an edge-preserving smoothing against moire, then a light unsharp
// mask whose amount follows the resolution.
#pragma once

#include "image/dib_image.h"
#include "ops/progress_function.h"

void BuildDescreenTable(BYTE* table, int centre, int leftWidth, int rightWidth, int n);

// 1 on success; 0 when a buffer or the weight table cannot be had, the image
// then as it was, or for the packed depths (1 and 4 bits), which it does not
// filter. The same bytes and progress in memory and in the temporary file.
// The image pointer is never replaced.
int Descreen(DibImage*& image, ProgressFunction progress);

// The window of padded rows: two above the current row, the row, two below,
// each with a margin of two pixels.
constexpr int kDescreenWindowRows = 5;
constexpr int kDescreenMargin = 2;
constexpr int kDescreenTableEntries = 512;

// Resolution in whole dots per inch, 300 when the header gives none.
int DescreenResolution(const DibImage* image);
int DescreenAmplitude(int resolution);
// The closing unsharp mask's amount: 45000 / (resolution + 300).
int DescreenUnsharpAmount(int resolution);
// The weight table of a resolution: BuildDescreenTable with centre 45, widths
// 30 and 67 and the resolution's amplitude.
void BuildDescreenWeights(BYTE* table, int resolution);
