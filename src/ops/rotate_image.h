// Rotation about the centre into a new image just large enough for the turned
// picture, the uncovered corners white. Angles below one degree are left alone.
#pragma once

#include "image/dib_image.h"
#include "ops/progress_function.h"

// The smallest angle RotateImage turns by, in degrees.
constexpr double kSmallestRotation = 1.0;

// 1 when turned (the slot then holds the new image) or left alone for a small
// angle; 0 on failure with the slot and the image unchanged.
int RotateImage(DibImage*& image, double angle, ProgressFunction progress);
// The same with a smallest angle of the caller's own (Deskew's content angles
// turn from a tenth of a degree).
int RotateImage(DibImage*& image, double angle, ProgressFunction progress, double smallest);
int RotatePass24(DibImage* source, DibImage* target, double angle, ProgressFunction progress);
int RotatePass8(DibImage* source, DibImage* target, double angle, ProgressFunction progress);

// The two ways of a pass, for bits 24 or 8: the plain one through a cache of
// two source rows read with ReadRow, which serves a source in its temporary
// file, and the one that reads a source in memory in place. Both give the
// same bytes; RotatePass24 and RotatePass8 choose between them.
int RotatePassPlain(DibImage* source, DibImage* target, double angle, ProgressFunction progress,
                    int bits);
int RotatePassInMemory(DibImage* source, DibImage* target, double angle, ProgressFunction progress,
                       int bits);
