// The new image of an operation that changes the image's size (Crop,
// Rotate): built like every image from a header, and put in the place of the
// old one when the operation succeeds.
#pragma once

#include "image/dib_image.h"

// A new image of the source's type in the given size, with the source's
// resolution passed through whole dots per inch and the source's palette lent
// to it (the source keeps its palette object; the new image copies the
// entries). Null when the object or its storage cannot be had.
// With a blockOwner, the new image is made on its block where it can give it
// up (DibImage::CreateOnStorageOf): the block's bytes are then the caller's
// to lay out, and the owner's storage is empty.
DibImage* MakeReplacementImage(DibImage* source, LONG width, LONG height,
                               DibImage* blockOwner = nullptr);

// The bytes of the header region (header and colour table) of the images
// MakeReplacementImage makes of the source's type.
SHORT ReplacementHeaderBytes(const DibImage* source);

// Destroys the image in the slot, storage included, and stores the new one.
void ReplaceImage(DibImage*& slot, DibImage* replacement);
