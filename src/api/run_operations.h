// The operation pipeline: runs an ordered list of operations on an image, from
// the dialog's selected list or from the settings file.
#pragma once

#include "image/dib_image.h"

constexpr int kOperationNameBytes = 256;
extern char szCurrentOperation[kOperationNameBytes];

// img is the address of the image pointer, since Crop and Deskew replace the
// image. FALSE when there is nothing to run, or when storage failed under an
// operation (the run stops there, memory/storage_failure.h); TRUE otherwise,
// whatever the operations' own results: an operation that declines by its
// own rules leaves the image as it was and the next one runs.
BOOL RunOperations(DibImage** img, BOOL preview, BOOL fromDialog);

// Runs one operation by id; unknown ids run nothing and give 0.
int DispatchOperation(int operationId, DibImage** img, bool cropped);
