// The rotation's row kernel for a source in memory: a run of destination
// pixels that all sample inside the source, each the value interpolated
// between two neighbouring pixels of one source row,
// (p0 x (4096 - xf) + p1 x xf) >> 12 for every byte.
#pragma once

#include "image/dib_image.h"
#include "ops/row_kernels.h"

// count destination pixels of bytesPerPixel (1 or 3) bytes into out, the
// first sampling the source at fixed-point (fx, fy), each next one
// (cosQ, sinQ) further; every one of them samples inside the source of
// width pixels. The baseline goes pixel by pixel; AVX2 takes groups of four
// pixels that share a source row in the lanes of a vector. Both give the
// same bytes.
void RotateInsideRun(const MemoryRows& source, LONG width, int bytesPerPixel, LONG fx, LONG fy,
                     LONG cosQ, LONG sinQ, LONG count, BYTE* out,
                     RowKernelSet set = ChosenRowKernels());
