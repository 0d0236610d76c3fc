// The working copy of a host's page: same type, size and colours, its
// resolution in whole dots per inch, every row copied. The page's type is
// checked before anything is copied, so that a page the corrections do not
// take costs no copy.
#pragma once

#include "image/dib_image.h"

// A new image owned by the caller, or null when it cannot be built.
DibImage* MakeWorkingCopy(DibImage* source);

// How a host's block fared on its way to a working copy.
enum class CopyResult {
    Made,       // copy holds the working copy
    NoBlock,    // no block the library can size: null, freed, or of no bytes
    Unreadable, // a block that holds no packed DIB the library reads
    Refused,    // a packed DIB of a type the corrections do not take
    Failed,     // the copy, or its rows' storage, could not be had
};

// Loads the host's block into source, which borrows it (the caller gives it
// back with DetachDib once source is loaded, that is for every result but
// NoBlock and Unreadable), checks its type and only then makes the copy.
// copy is null for every result but Made.
CopyResult MakeCheckedCopy(HGLOBAL dib, DibImage& source, DibImage*& copy);
