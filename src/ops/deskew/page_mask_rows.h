// Row kernels of the page mask's edge step and threshold, shared by the
// steps one by one and by the sweep that runs them behind each other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/global_block.h"
#include "ops/row_kernels.h"
#include "platform/win32.h"

// A zero-filled work buffer of the page mask's steps; null when bytes is 0 or
// beyond a block's 32-bit size, or when the memory cannot be had.
BYTE* AllocMaskBuffer(GlobalBlock& block, unsigned long long bytes);

// Whether every sum of a 3 x 3 kernel with these nine coefficients over
// bytes fits 16 bits, the precision of the row kernels.
bool FitsSixteenBitSums(const LONG* coefficients);

// One row of the 3 x 3 convolution (coefficients k, divisor 1) from the rows
// up, at and down (w >= 3 bytes each), clamped to 0 ... 255: columns 1 ...
// w - 2 into out, which is none of the three rows.
void ConvolveRow(const BYTE* up, const BYTE* at, const BYTE* down, const int16_t* k, size_t w,
                 BYTE* out);
// The same row followed by the threshold: each value below level becomes 0,
// every other 255; columns 0 and w - 1 take at's own values through the
// threshold. Compiled for each instruction set of the row kernels, with the
// same bytes.
void ConvolveThresholdRow(const BYTE* up, const BYTE* at, const BYTE* down, const int16_t* k,
                          size_t w, int level, BYTE* out, RowKernelSet set = ChosenRowKernels());
// Each of the w bytes of row below level becomes 0, every other 255, into out
// (which may be row).
void ThresholdRow(const BYTE* row, size_t w, int level, BYTE* out);
