// The block of the last page that crossed out of the library (or into it,
// where the library only read it), kept for the next page of its size. A
// page's packed DIB is tens of megabytes: freed, its
// memory goes back to the system, and the next page's fresh block is faulted
// in again page by page as it is filled. A kept block is filled where it
// lies. One block at most, and none while a memory budget holds the
// library's memory (the package's pages count against it). Used under the
// interpreter's lock.
#pragma once

#include "platform/win32.h"

// The kept block when it is exactly bytes long (the caller's from then on);
// otherwise null, and a kept block of another size is freed.
HGLOBAL TakeSpareBlock(unsigned long long bytes);

// Keeps block (a movable block, unlocked, the caller's until now) for the
// next page, in place of any kept before; frees it while a budget is set.
void KeepSpareBlock(HGLOBAL block);

// Frees the kept block, if any.
void DropSpareBlock();
