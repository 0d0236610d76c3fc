// Descreen: an edge-preserving smoothing against moire, then a light unsharp
// mask whose amount follows the resolution.
#pragma once

#include "image/dib_image.h"
#include "ops/progress_function.h"

void BuildDescreenTable(BYTE* table, int centre, int leftWidth, int rightWidth, int n);

// The closing unsharp mask's result (1) on success; 0 when a buffer or the
// weight table cannot be had. The image pointer is never replaced.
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

// Descreen takes the fast road for an image in memory: the window is filled
// straight from the rows, the row filter runs in wide vector code, and the
// closing unsharp mask follows each row at once instead of in a second sweep.
// DescreenPlain is the plain row-by-row way, which serves images in their
// temporary files and gives the same bytes and progress.
int DescreenPlain(DibImage*& image, ProgressFunction progress);
