// The working copy of a source image: same type, size and colours, its
// resolution in whole dots per inch, every row copied.
#pragma once

#include "image/dib_image.h"

// A new image owned by the caller, or null when it cannot be built.
DibImage* MakeWorkingCopy(DibImage* source);

// The same working copy, made on the source's own block when the caller owns
// that block and gives it up: a source loaded from it (LoadDib) whose block
// has room for the copy's header region before the rows (the rows move down
// when the copy's region is the larger) becomes the copy without a second
// page, and the source is left empty; any other source is copied as
// MakeWorkingCopy copies it, the block left as it was. The bytes the copy
// hands out are MakeWorkingCopy's either way. Null when it cannot be built.
DibImage* MakeWorkingCopyInPlace(DibImage* source);

// The bytes a host's block needs beyond a packed DIB whose header and colour
// table take dibHeaderBytes, for MakeWorkingCopyInPlace to lay the copy out
// on it: what the copy's header region (a full colour table) takes more.
constexpr DWORD RoomForWorkingCopy(unsigned long long dibHeaderBytes) {
    return dibHeaderBytes < DibImage::kFullHeaderBytes
               ? static_cast<DWORD>(DibImage::kFullHeaderBytes - dibHeaderBytes)
               : 0u;
}
