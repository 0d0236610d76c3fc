// How a page's call of the library ended: the one status that the entry
// points and every host word their outcome from. The entry points give it to
// their host as a GetLastError code (Win32CodeOf); a host that called them
// reads the status back from that code (StatusOfWin32Code); the command line
// words a status as an exit code and a line, Python as an exception class.
#pragma once

#include "platform/win32.h"

enum class PageStatus {
    Done,          // a page comes back
    Declined,      // the single operation left the page as it was (Deskew without evidence,
                   // Crop or Trim with nothing to cut): the page comes back unchanged
    Refused,       // a type the library does not correct
    Unreadable,    // a block the library cannot read as a packed DIB
    NoBlock,       // no block at all: null, or a handle the library cannot size
    StorageFailed, // memory or the temporary files failed; the call's storage failure says which
    NoResult,      // the library handed nothing back for another reason
};

// The GetLastError code of a status: ERROR_SUCCESS for a page, the call's
// storage failure (ERROR_NOT_ENOUGH_MEMORY when none is recorded) for
// StorageFailed, ERROR_INTERNAL_ERROR for NoResult.
DWORD Win32CodeOf(PageStatus status);
// The status an entry point's GetLastError code stands for; NoResult for a
// code of no status of its own (no saved selection, a cancelled dialog, the
// window system's codes).
PageStatus StatusOfWin32Code(DWORD code);
