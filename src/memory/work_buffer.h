// Work buffers of the operations (line buffers, masks, tables): a locked
// global block, with one balancing pass of the swap registry and one more try
// when memory is short at the first try, so that an operation under memory
// pressure moves images to temporary files instead of giving up.
#pragma once

#include "memory/global_block.h"

// Returns the locked bytes held by block, or null with block empty; a refusal
// at the second try is recorded as the call's storage failure.
BYTE* AllocWorkBuffer(GlobalBlock& block, DWORD flags, DWORD bytes);
