// Work buffers of the operations (line buffers, masks, tables): a locked
// global block, with one balancing pass of the swap registry and one more try
// when memory is short at the first try, so that an operation under memory
// pressure moves images to temporary files instead of giving up.
#pragma once

#include "memory/global_block.h"

// Returns the locked bytes held by block, or null with block empty; a refusal
// at the second try is recorded as the call's storage failure.
BYTE* AllocWorkBuffer(GlobalBlock& block, DWORD flags, DWORD bytes);

// A buffer that only a fast path wants, which takes the plain way without it:
// one try, no balancing pass (which would move images to their files) and no
// failure of the call when it cannot be had. Null with block empty then.
BYTE* AllocOptionalBuffer(GlobalBlock& block, DWORD flags, DWORD bytes);
