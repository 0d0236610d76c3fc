// Painting an image 1:1 into a device context.
#pragma once

#include "image/dib_image.h"
#include "platform/win32.h"

// Paints image with its top-left pixel at (destination->left, destination->top),
// copying the destination's width and height without scaling; the caller
// passes the image's own size. The image's palette is selected into target
// with forceBackground and the previous one put back. An empty image, or one
// whose pixels cannot be had in memory, paints nothing.
void Draw(DibImage* image, HDC target, const RECT* destination, BOOL forceBackground);
