// The working copy of a host's page: same type, size and colours, its
// resolution in whole dots per inch, every row copied. The page's type is
// checked before anything is copied, so that a page the corrections do not
// take costs no copy.
#pragma once

#include "api/page_status.h"
#include "image/dib_image.h"

// A new image owned by the caller, or null when it cannot be built.
DibImage* MakeWorkingCopy(DibImage* source);

// The same working copy, made on the source's own block when the caller owns
// that block and gives it up: a source loaded from it (LoadDib) whose block
// has room for the copy's header region before the rows (the rows move down
// when the copy's region is the larger) becomes the copy without a second
// page, and the source is left empty (cleared); any other source is copied as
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

// Loads the host's block into source, which borrows it (the caller gives it
// back with DetachDib once source is loaded, that is for every status but
// NoBlock and Unreadable), checks its type and only then makes the copy.
// Done with the working copy in copy; otherwise copy is null and the status
// is NoBlock (no block the library can size: null, freed, or of no bytes),
// Unreadable (no packed DIB the library reads), Refused (a type the
// corrections do not take) or StorageFailed (the copy, or its rows' storage,
// could not be had). place says where the copy is made.
enum class CopyPlace {
    New,        // in new storage (MakeWorkingCopy)
    OnTheBlock, // the caller gives the block up: on it where it can
                // (MakeWorkingCopyInPlace; a loaded source left cleared then
                // says the block went to the copy, which frees it with itself
                // when the status is StorageFailed)
    Deferred,   // not yet: copy is a second image lent the host's block,
                // which the operations that only read it (and replace the
                // image) work on until TakeOwnCopy makes the copy; New where
                // the resolution would not pass through whole dots per inch
                // unchanged, so that every figure is the copy's
};
PageStatus MakeCheckedCopy(HGLOBAL dib, DibImage& source, DibImage*& copy,
                           CopyPlace place = CopyPlace::New);

// A working image still lent the host's block (CopyPlace::Deferred) is
// replaced by its working copy; any other is left as it is. False, with the
// storage failure recorded and the image as it was, when the copy cannot be
// had.
bool TakeOwnCopy(DibImage*& image);
