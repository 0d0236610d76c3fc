// The page mask: a binary map of the edge pixels of a page image (pixels
// clearly brighter than their four diagonal neighbours), from which Crop and
// the skew measurement find where the content lies.
//
// One byte per image pixel, width x height bytes without row padding, 0 clear
// and 255 set. The rows keep the bottom-up order of the image's own storage:
// mask row r holds image row height - 1 - r. Functions taking (x, y) use image
// coordinates (x from the left, y = row from the top, as ReadRow counts).
#pragma once

#include <cstddef>

#include "image/dib_image.h"
#include "memory/global_block.h"
#include "ops/progress_function.h"

// A convolution kernel record, kept in a global block of its own: room for a
// kernel of up to 5 x 5 coefficients, row by row.
struct EdgeKernel {
    LONG size;
    LONG divisor;
    LONG coefficients[25];
};

// Grey level below which a mask byte counts as clear after the edge step.
constexpr int kPageMaskThreshold = 20;

// The mask row that holds image row y.
inline BYTE* MaskRow(BYTE* mask, LONG width, LONG height, LONG y) {
    return mask + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width);
}
inline const BYTE* MaskRow(const BYTE* mask, LONG width, LONG height, LONG y) {
    return mask + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width);
}

// Whether pixel (x, y) is set; a pixel outside the mask counts as clear.
inline bool MaskPixelSet(const BYTE* mask, LONG width, LONG height, LONG x, LONG y) {
    return x >= 0 && y >= 0 && x < width && y < height && MaskRow(mask, width, height, y)[x] != 0;
}

// Allocates the zero-filled mask of the image's size into block. Null when
// the image is empty, when width x height does not fit a block's 32-bit size,
// or when the memory cannot be had.
BYTE* AllocPageMask(GlobalBlock& block, const DibImage* image);

// Fills the caller's zero-filled mask of the image's size: grey levels, 3x3
// median, edge kernel, threshold, frame blanking. With a progress function it
// reports 10, 20, 30 and 40 as the steps finish. 0 when the image is neither
// IT_RGB24 nor IT_GRAY256 (mask untouched), or when a work buffer (the
// kernel, a few rows) cannot be had. The first four steps run in one sweep
// (SweepPageMask); BuildPageMaskInSteps runs them one after the other over
// the whole mask, with the same bytes and progress.
int BuildPageMask(DibImage* image, BYTE* mask, ProgressFunction progress);
int BuildPageMaskInSteps(DibImage* image, BYTE* mask, ProgressFunction progress);
// Grey levels, 3x3 median, the 3 x 3 kernel of the given coefficients
// (divisor 1; each of them within -14 ... 14, else 0) and the threshold at
// level, into the caller's mask of the image's size, behind each other row
// by row: the bytes of ConvertToGrey (or the grey rows), MedianFilter3x3,
// Convolve and Threshold one after the other. 0 when the image is neither
// IT_RGB24 nor IT_GRAY256 or its few rows of work memory cannot be had.
int SweepPageMask(DibImage* image, BYTE* mask, const LONG* coefficients, int level);

// Grey levels of a 24-bit image, (38 blue + 76 green + 14 red) >> 7, into the
// mask in its row order. 0, with the mask left as it was, when the row buffer
// cannot be had or the image is not 24-bit.
int ConvertToGrey(DibImage* image, BYTE* mask);
// The grey levels of width blue, green, red pixels into out.
void GreyRow(const BYTE* pixels, size_t width, BYTE* out);
// In-place 3x3 median of the interior: each pixel sees the values already
// replaced in the mask row before it and to its left. Nothing for fewer than
// 3 rows or columns. MedianFilter3x3 is the fast one; the plain one sorts
// each block with MedianOfNine, and both give the same bytes.
void MedianFilter3x3(BYTE* mask, LONG width, LONG height);
void MedianFilter3x3Plain(BYTE* mask, LONG width, LONG height);
// The fifth smallest of nine values; values is reordered.
BYTE MedianOfNine(BYTE* values);
// Convolves the pixels at least size / 2 away from every border, on a copy of
// the mask: sum of copy value x coefficient over the block, divided by the
// divisor toward zero, clamped to 0..255. Border pixels keep their values.
// 0 with the mask unchanged when the copy cannot be had (or for a size outside
// 1..5 or a zero divisor). Convolve takes a fast road for 3 x 3 kernels with
// small coefficients and a divisor of 1 (16-bit sums in vector code);
// ConvolvePlain is the plain road beside it, with the same bytes.
int Convolve(BYTE* mask, LONG width, LONG height, LONG size, LONG divisor,
             const LONG* coefficients);
int ConvolvePlain(BYTE* mask, LONG width, LONG height, LONG size, LONG divisor,
                  const LONG* coefficients);
// Bytes below level become 0, all others 255.
void Threshold(BYTE* mask, int level, LONG width, LONG height);
// Clears the strips along the image border (top 5 rows, bottom 4 rows, left 6
// columns, right 8 columns, in this order) in each column or row where the edge
// does not run on into the image.
void BlankFrame(BYTE* mask, LONG width, LONG height);
