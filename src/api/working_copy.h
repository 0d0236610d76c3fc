// The working copy of a host's page: same type, size and colours, its
// resolution in whole dots per inch, every row copied. The page's type is
// checked before anything is copied, so that a page the corrections do not
// take costs no copy.
#pragma once

#include "api/page_status.h"
#include "image/dib_image.h"

// A new image owned by the caller, or null when it cannot be built.
DibImage* MakeWorkingCopy(DibImage* source);

// Loads the host's block into source, which borrows it (the caller gives it
// back with DetachDib once source is loaded, that is for every status but
// NoBlock and Unreadable), checks its type and only then makes the copy.
// Done with the working copy in copy; otherwise copy is null and the status
// is NoBlock (no block the library can size: null, freed, or of no bytes),
// Unreadable (no packed DIB the library reads), Refused (a type the
// corrections do not take) or StorageFailed (the copy, or its rows' storage,
// could not be had).
PageStatus MakeCheckedCopy(HGLOBAL dib, DibImage& source, DibImage*& copy);
