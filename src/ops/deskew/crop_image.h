// Crop: cuts the image to the bounding box of its content and leaves the
// page's skew, traced on the same mask, for a following Deskew.
#pragma once

#include "image/dib_image.h"
#include "ops/progress_function.h"

// 1 when cropped (the slot then holds the new image); 0 when left as it was.
int CropImage(DibImage*& image, ProgressFunction progress);
// The same, telling which rectangle of the source it kept (the whole image
// when it left the image as it was) and, in decline when given, why it left
// the image as it was (one of the texts below; left alone when it cropped).
int CropImage(DibImage*& image, ProgressFunction progress, RECT& kept,
              const char** decline = nullptr);

// Why Crop left a page as it was.
extern const char* const kCropNoImage;
extern const char* const kCropNoContent;
extern const char* const kCropInkEverywhere;
extern const char* const kCropNoMemory;
extern const char* const kCropNoNewImage;
